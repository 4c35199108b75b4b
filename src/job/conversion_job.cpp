#include "job/conversion_job.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include "angles/sexagesimal.hpp"
#include "datum/datum_shift.hpp"
#include "files/blanks.hpp"
#include "files/cuts.hpp"
#include "files/number_text.hpp"
#include "files/output_file.hpp"
#include "files/point_table.hpp"
#include "geodesy/domain.hpp"
#include "geodesy/ellipsoid.hpp"
#include "geodesy/krueger_series.hpp"
#include "geodesy/transverse_mercator.hpp"
#include "job/file_pipeline.hpp"
#include "job/workers.hpp"
#include "posix/room.hpp"
#include "texts/datum_texts.hpp"
#include "texts/job_failure.hpp"
#include "texts/messages.hpp"
#include "texts/report_texts.hpp"
#include "texts/shown_text.hpp"

namespace norvex {

namespace {

// The stack a job needs, in the thread that runs it and in every worker: a
// zone change without the limit needs about 64 KiB in the main thread; four
// times that leaves room for the datum module and PROJ.
constexpr std::size_t kJobStack = std::size_t{256} << 10;

// The zone a zone text selects, when it passes its check: a number from 1
// to 60, a fraction inside the range included.
std::optional<int> AcceptedZone(const std::string& text) {
  const std::optional<double> value = ParseZoneValue(text);
  if (!value || *value < 1.0 || *value > 60.0) return std::nullopt;
  return ZoneNumber(*value);
}

std::string Concat(std::string_view a, std::string_view b, std::string_view c = {},
                   std::string_view d = {}) {
  std::string s;
  s.reserve(a.size() + b.size() + c.size() + d.size());
  s.append(a).append(b).append(c).append(d);
  return s;
}

// The constants of one job: the zone table, the classical series of the
// International ellipsoid (ED50), and Krueger's series on GRS80 (ETRS89,
// REGCAN95) and on the International ellipsoid (the factors of ED50 points).
struct JobConstants {
  ZoneMeridianTable zones;
  EllipsoidConstants ellipsoid;
  KruegerConstants hayford;
  KruegerConstants grs80;
};

// The points of a conversion within one datum are on GRS80 (ETRS89 or
// REGCAN95), or on the International ellipsoid (ED50).
bool OnGrs80(const ConversionJob& job) { return job.request.datum != Datum::Ed50; }

// The bound of the northings of a datum's grid.
NorthingDomain NorthingsOf(bool grs80, const JobConstants& constants) {
  return grs80 ? NorthingDomain::UpToThePoles(PoleNorthing(constants.grs80))
               : NorthingDomain(constants.ellipsoid);
}

// The output zone as the grid header and the messages name it: as typed,
// without the blanks the zone list accepts around it.
std::string_view ResultZone(const ConversionJob& job) {
  return TrimBlanks(job.request.output_zone);
}

OutputNames GridNames(const ConversionJob& job) {
  return {text::GridEastingName(ResultZone(job)),
          text::GridNorthingName(ResultZone(job))};
}

OutputNames GeographicNames() {
  return {std::string(text::kLongitudeName), std::string(text::kLatitudeName)};
}

// The output's name as the report shows it: never raw (a line break or an
// escape sequence in it would reach the terminal or the window), whole.
std::string ShownOutput(const ConversionJob& job) {
  return text::ShownName(job.request.output_file);
}

// Grid values, easting first (geodesy/domain.hpp).
DomainCheck CheckGrid(const NorthingDomain& north, double x, double y) {
  if (!EastingInDomain(x)) return OutsideDomain{text::Coordinate::Easting, x};
  if (!north.Contains(y)) return OutsideDomain{text::Coordinate::Northing, y};
  return std::nullopt;
}

// Geographic values in degrees, longitude first; `shown` are the same two as
// the file holds them (packed or decimal).
DomainCheck CheckGeographic(double lon, double lat, std::pair<double, double> shown) {
  if (!LongitudeInDomain(lon))
    return OutsideDomain{text::Coordinate::Longitude, shown.first};
  if (!LatitudeInDomain(lat))
    return OutsideDomain{text::Coordinate::Latitude, shown.second};
  return std::nullopt;
}

// How many points went through: the last line of norvex-cli's report, not
// in the window's.
std::optional<long> ShownPointCount(const ConversionJob& job, long points) {
  if (job.request.front == text::Front::CommandLine) return points;
  return std::nullopt;
}

// A report in the results box (or on norvex-cli's standard output): its
// first line in place of what the box held, then the rest.
void ShowReport(JobView& view, const text::ReportLines& lines) {
  view.ClearReport();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 0) {
      view.SetReport(lines[i]);
    } else {
      view.AppendReport(lines[i]);
    }
  }
}

void AppendToReport(JobView& view, const text::ReportLines& lines) {
  for (const std::string& line : lines) view.AppendReport(line);
}

// A grid result from the series' uncut values: its two numbers as cut, and
// whether they are a position.
Result GridResult(const NorthingDomain& north, double x_uncut, double y_uncut) {
  const OutputNumber x = CutTenthMillimetre(x_uncut);
  const OutputNumber y = CutTenthMillimetre(y_uncut);
  return {x, y, CheckGrid(north, x.value, y.value)};
}

std::string_view FormatName(AngleFormat format) {
  return format == AngleFormat::PackedSexagesimal ? "GGMMSS.S" : "GG.GGG";
}

double ToDegrees(double angle, AngleFormat format) {
  return format == AngleFormat::PackedSexagesimal ? UnpackSexagesimal(angle) : angle;
}

// Geographic input: a packed angle must be one, and the bounds apply to the
// angles in degrees; the message shows the value as the file holds it, so
// that it can be found there.
DomainCheck GeographicDomain(double lon, double lat, AngleFormat format) {
  if (format == AngleFormat::PackedSexagesimal) {
    if (!IsPackedAngle(lon)) return OutsideDomain{text::Coordinate::Longitude, lon, true};
    if (!IsPackedAngle(lat)) return OutsideDomain{text::Coordinate::Latitude, lat, true};
  }
  return CheckGeographic(ToDegrees(lon, format), ToDegrees(lat, format), {lon, lat});
}

// A geographic result from uncut degrees: cut, written in `format`, bounded
// in degrees.
Result GeographicResult(double lon_uncut, double lat_uncut, AngleFormat format) {
  const OutputNumber lon = CutDegrees(lon_uncut);
  const OutputNumber lat = CutDegrees(lat_uncut);
  if (format == AngleFormat::PackedSexagesimal) {
    const OutputNumber plon{.value = PackSexagesimal(lon.value)};
    const OutputNumber plat{.value = PackSexagesimal(lat.value)};
    return {plon, plat, CheckGeographic(lon.value, lat.value, {plon.value, plat.value})};
  }
  return {lon, lat, CheckGeographic(lon.value, lat.value, {lon.value, lat.value})};
}

// What a point's extras need from its conversion: the convergence and scale
// of its UTM side, the latitude there on that side's ellipsoid (for the
// mean radius of curvature), and its position on GRS80 (for the geoid).
struct PointSides {
  PointFactors factors{0, 1};
  double phi = 0;  // radians, of `ellipsoid`'s pi
  Ellipsoid ellipsoid = Hayford1924();
  double lon = 0;  // degrees, ETRS89 or REGCAN95
  double lat = 0;
};

// The sides of a point of the classical series (ED50), at its position in
// their radians, in `zone`.
PointSides Ed50Sides(const JobConstants& constants, GeographicRadians point, int zone) {
  return {
      .factors = FactorsOfClassicalPoint(constants.hayford, constants.zones, point, zone),
      .phi = point.phi,
      .ellipsoid = Hayford1924()};
}

// The sides of a point on GRS80 at `lon`, `lat` (degrees), with the
// factors Krueger's series gave for its UTM side.
PointSides Grs80Sides(double lon, double lat, double gamma, double scale) {
  return {.factors = {gamma, scale},
          .phi = DegreesToRadians(Grs80(), lat),
          .ellipsoid = Grs80(),
          .lon = lon,
          .lat = lat};
}

// One for each of the job's workers: a datum shift or a geoid is used from
// one thread at a time (datum/), each over its own PROJ context, all over the
// one grid read and checked for the first.
template <typename Opened>
std::vector<std::unique_ptr<Opened>> ForEveryWorker(std::unique_ptr<Opened> first,
                                                    int workers) {
  std::vector<std::unique_ptr<Opened>> all;
  all.push_back(std::move(first));
  for (int w = 1; w < workers; ++w) all.push_back(all.front()->Another());
  return all;
}

// What norvex-cli adds to a point: its height on the geoid (--alturas), and
// the convergence, the scale factor and, with a height, the elevation and
// combined factors (--factores).
class PointExtras {
 public:
  PointExtras(const ConversionJob& job, int workers)
      : factors_(job.request.factors),
        heights_(job.request.heights),
        height_column_(HasHeightColumn(job.request.columns)) {
    // The geoid is opened before the input is read, for every worker: a
    // missing or damaged grid is found before any file is touched.
    if (heights_ != HeightConversion::None) {
      geoids_ = ForEveryWorker(std::make_unique<Geoid>(job.request.geoid_files), workers);
    }
  }

  // Whether a point needs its sides at all.
  bool wanted() const { return factors_ || heights_ != HeightConversion::None; }
  // Whether it needs its factors.
  bool factors() const { return factors_; }
  // Whether each point asks PROJ for its geoid height.
  bool costly() const { return !geoids_.empty(); }

  // The names appended to the header.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    if (!factors_) return names;
    names.emplace_back(text::kConvergenceName);
    names.emplace_back(text::kScaleName);
    if (height_column_) {
      names.emplace_back(text::kElevationFactorName);
      names.emplace_back(text::kCombinedFactorName);
    }
    return names;
  }

  // `worker`: the worker converting the point, whose geoid it takes.
  void Apply(const RecordBlock& block, const InputRecord& r, const PointSides& sides,
             Result& result, int worker) const {
    if (!wanted()) return;
    // The ellipsoidal height of the point, for the elevation factor: the
    // height the job takes as ellipsoidal, or the one it makes; a height
    // given as it stands is taken as ellipsoidal.
    double ellipsoidal = 0;
    if (heights_ != HeightConversion::None || (factors_ && height_column_)) {
      if (!r.height_value) {
        throw JobFailure(text::HeightNotANumber(
            r.point, r.line,
            r.height ? block.LineOf(r).substr(r.height->begin, r.height->size)
                     : std::string_view()));
      }
      ellipsoidal = *r.height_value;
    }
    if (heights_ != HeightConversion::None) {
      const Geoid& geoid = *geoids_[static_cast<std::size_t>(worker)];
      const GeoidHeight n = geoid.Height(sides.lon, sides.lat);
      if (n.status != DatumStatus::Ok)
        throw JobFailure(geoid.PointFailure(n.status, r.point, r.line));
      // The grid holds N in single precision, 2 um apart at most: at 0.01 mm
      // the node of a published N gives that very N (51.113, not
      // 51.112999625), and the height's floor to 1 mm its published digits.
      const double geoid_n = std::nearbyint(n.n * 1e5) / 1e5;
      const double converted = heights_ == HeightConversion::ToOrthometric
                                   ? *r.height_value - geoid_n
                                   : *r.height_value + geoid_n;
      if (heights_ == HeightConversion::ToEllipsoidal) ellipsoidal = converted;
      result.height = CutMillimetre(converted);
    }
    if (!factors_) return;
    std::array<OutputNumber, 4>& extra = result.extra;
    extra[0] = CutDegrees(sides.factors.gamma);
    extra[1] = CutFactor(sides.factors.k);
    result.extra_count = 2;
    if (height_column_) {
      const double R = MeanRadiusOfCurvature(sides.ellipsoid, sides.phi);
      extra[2] = CutFactor(ElevationFactor(R, ellipsoidal));
      extra[3] = CutFactor(CombinedFactor(sides.factors.k, R, ellipsoidal));
      result.extra_count = 4;
    }
  }

 private:
  bool factors_;
  HeightConversion heights_;
  bool height_column_;
  std::vector<std::unique_ptr<Geoid>> geoids_;
};

// A run's file conversion on `workers`: its results named by `names` with
// the extras' names after them, in pieces as small as a point's cost asks
// (fewer points where each asks PROJ, for its datum shift or its geoid).
FileConversion ConversionOf(const ConversionJob& job, OutputNames names,
                            std::optional<std::string_view> result_zone,
                            const PointExtras& extras, int workers) {
  names.extra = extras.Names();
  const bool costly = Described(job.request.mode).shifts_datum || extras.costly();
  return {.job = job,
          .names = std::move(names),
          .result_zone = result_zone,
          .workers = workers,
          .piece_bytes = costly ? kCostlyPieceBytes : kPieceBytes};
}

// The datum a projection run's report names in its title.
text::ReportDatum ReportDatumOf(const ConversionJob& job) {
  switch (job.request.datum) {
    case Datum::Ed50:
      break;
    case Datum::Etrs89:
      return text::ReportDatum::Etrs89;
    case Datum::Regcan95:
      return text::ReportDatum::Regcan95;
  }
  return text::ReportDatum::Ed50;
}

// What ends a projection run's report: its heights' line and its count.
text::ReportEnd ReportEndOf(const ConversionJob& job, long points) {
  text::ReportEnd end{.points = ShownPointCount(job, points)};
  if (job.request.heights == HeightConversion::ToOrthometric)
    end.heights = text::ReportHeights::ToOrthometric;
  if (job.request.heights == HeightConversion::ToEllipsoidal)
    end.heights = text::ReportHeights::ToEllipsoidal;
  return end;
}

// The classical series' grid-to-geographic run of a job in ED50.
struct Ed50ToGeographic {
  using In = GridPoint;
  using Out = GeographicRadians;
  const ConversionJob& job;
  const JobConstants& constants;
  const NorthingDomain& north;
  const PointExtras& extras;
  AngleFormat format;

  DomainCheck Check(const InputRecord& r) const {
    return CheckGrid(north, r.first, r.second);
  }
  In Input(const InputRecord& r) const { return {r.first, r.second}; }
  Out Series(const In& p) const {
    return GridToGeographic(constants.ellipsoid, constants.zones, p.x, p.y,
                            job.input_zone);
  }
  void Series(std::span<const In> in, std::span<Out> out) const {
    GridToGeographic(constants.ellipsoid, constants.zones, in, job.input_zone, out);
  }
  Result Finish(const RecordBlock& block, const InputRecord& r, const Out& g,
                int worker) const {
    Result result = GeographicResult(LongitudeWithinOneTurn(RadiansToDegrees(g.lambda)),
                                     RadiansToDegrees(g.phi), format);
    if (extras.wanted()) {
      extras.Apply(block, r, Ed50Sides(constants, g, job.input_zone), result, worker);
    }
    return result;
  }
};

void RunUtmToGeographic(const ConversionJob& job, const JobConstants& constants,
                        JobView& view, WrittenLines& written) {
  const bool packed = job.request.output_format == AngleFormat::PackedSexagesimal;
  const bool grs80 = OnGrs80(job);
  const NorthingDomain north = NorthingsOf(grs80, constants);
  const AngleFormat format = *job.request.output_format;
  const int workers = JobWorkers();
  const PointExtras extras(job, workers);
  const FileConversion conversion =
      ConversionOf(job, GeographicNames(), std::nullopt, extras, workers);
  long points = 0;
  if (grs80) {
    const auto point = [&](const RecordBlock& block, const InputRecord& r, int worker) {
      RequireInDomain(CheckGrid(north, r.first, r.second), r);
      const UtmGeographic u =
          UtmInverse(constants.grs80, constants.zones, r.first, r.second, job.input_zone);
      Result result = GeographicResult(u.lon, u.lat, format);
      extras.Apply(block, r, Grs80Sides(u.lon, u.lat, u.gamma, u.k), result, worker);
      return result;
    };
    points = ConvertFile(conversion, PointByPoint<decltype(point)>{point}, written, view);
  } else {
    const Batched<Ed50ToGeographic> batched{{job, constants, north, extras, format}};
    points = ConvertFile(conversion, batched, written, view);
  }

  ShowReport(view, text::UtmToGeographicReport(ReportDatumOf(job), packed,
                                               job.request.input_zone, ShownOutput(job),
                                               ReportEndOf(job, points)));
}

// The classical series' geographic-to-grid run of a job in ED50.
struct Ed50ToGrid {
  using In = GeographicRadians;
  using Out = GridPoint;
  const ConversionJob& job;
  const JobConstants& constants;
  const NorthingDomain& north;
  const PointExtras& extras;
  AngleFormat format;

  DomainCheck Check(const InputRecord& r) const {
    return GeographicDomain(r.first, r.second, format);
  }
  In Input(const InputRecord& r) const {
    return {DegreesToRadians(ToDegrees(r.first, format)),
            DegreesToRadians(ToDegrees(r.second, format))};
  }
  Out Series(const In& g) const {
    return GeographicToGrid(constants.ellipsoid, constants.zones, g, job.output_zone);
  }
  void Series(std::span<const In> in, std::span<Out> out) const {
    GeographicToGrid(constants.ellipsoid, constants.zones, in, job.output_zone, out);
  }
  Result Finish(const RecordBlock& block, const InputRecord& r, const Out& p,
                int worker) const {
    Result result = GridResult(north, p.x, p.y);
    if (extras.wanted()) {
      const double lon = ToDegrees(r.first, format);
      const double lat = ToDegrees(r.second, format);
      extras.Apply(block, r,
                   Ed50Sides(constants, {DegreesToRadians(lon), DegreesToRadians(lat)},
                             job.output_zone),
                   result, worker);
    }
    return result;
  }
};

void RunGeographicToUtm(const ConversionJob& job, const JobConstants& constants,
                        JobView& view, WrittenLines& written) {
  const bool packed = job.request.input_format == AngleFormat::PackedSexagesimal;
  // This run opens its report before it touches a file.
  ShowReport(view, text::GeographicToUtmReportOpening(ReportDatumOf(job), packed,
                                                      job.request.output_zone));

  const bool grs80 = OnGrs80(job);
  const NorthingDomain north = NorthingsOf(grs80, constants);
  const AngleFormat format = *job.request.input_format;
  const int workers = JobWorkers();
  const PointExtras extras(job, workers);
  const FileConversion conversion =
      ConversionOf(job, GridNames(job), ResultZone(job), extras, workers);
  long points = 0;
  if (grs80) {
    const auto point = [&](const RecordBlock& block, const InputRecord& r, int worker) {
      RequireInDomain(GeographicDomain(r.first, r.second, format), r);
      const double lon = ToDegrees(r.first, format);
      const double lat = ToDegrees(r.second, format);
      const UtmGrid u =
          UtmForward(constants.grs80, constants.zones, lon, lat, job.output_zone);
      Result result = GridResult(north, u.x, u.y);
      extras.Apply(block, r, Grs80Sides(lon, lat, u.gamma, u.k), result, worker);
      return result;
    };
    points = ConvertFile(conversion, PointByPoint<decltype(point)>{point}, written, view);
  } else {
    const Batched<Ed50ToGrid> batched{{job, constants, north, extras, format}};
    points = ConvertFile(conversion, batched, written, view);
  }

  AppendToReport(view, text::GeographicToUtmReportClosing(ShownOutput(job),
                                                          ReportEndOf(job, points)));
}

// The classical series' change of zone of a job in ED50.
struct Ed50ZoneChange {
  using In = GridPoint;
  using Out = GridPoint;
  const ConversionJob& job;
  const JobConstants& constants;
  const NorthingDomain& north;
  const PointExtras& extras;

  DomainCheck Check(const InputRecord& r) const {
    return CheckGrid(north, r.first, r.second);
  }
  In Input(const InputRecord& r) const { return {r.first, r.second}; }
  Out Series(const In& p) const {
    return ChangeZone(constants.ellipsoid, constants.zones, p.x, p.y, job.input_zone,
                      job.output_zone);
  }
  void Series(std::span<const In> in, std::span<Out> out) const {
    ChangeZone(constants.ellipsoid, constants.zones, in, job.input_zone, job.output_zone,
               out);
  }
  Result Finish(const RecordBlock& block, const InputRecord& r, const Out& p,
                int worker) const {
    Result result = GridResult(north, p.x, p.y);
    if (extras.wanted()) {
      extras.Apply(block, r,
                   Ed50Sides(constants,
                             GridToGeographic(constants.ellipsoid, constants.zones,
                                              r.first, r.second, job.input_zone),
                             job.output_zone),
                   result, worker);
    }
    return result;
  }
};

void RunZoneChange(const ConversionJob& job, const JobConstants& constants, JobView& view,
                   WrittenLines& written) {
  const bool grs80 = OnGrs80(job);
  const NorthingDomain north = NorthingsOf(grs80, constants);
  const int workers = JobWorkers();
  const PointExtras extras(job, workers);
  const FileConversion conversion =
      ConversionOf(job, GridNames(job), ResultZone(job), extras, workers);
  long points = 0;
  if (grs80) {
    const auto point = [&](const RecordBlock& block, const InputRecord& r, int worker) {
      RequireInDomain(CheckGrid(north, r.first, r.second), r);
      const UtmGrid u = UtmChangeZone(constants.grs80, constants.zones, r.first, r.second,
                                      job.input_zone, job.output_zone);
      Result result = GridResult(north, u.x, u.y);
      if (extras.wanted()) {
        // The position is the inverse's, which the change does not form.
        const UtmGeographic g = UtmInverse(constants.grs80, constants.zones, r.first,
                                           r.second, job.input_zone);
        extras.Apply(block, r, Grs80Sides(g.lon, g.lat, u.gamma, u.k), result, worker);
      }
      return result;
    };
    points = ConvertFile(conversion, PointByPoint<decltype(point)>{point}, written, view);
  } else {
    const Batched<Ed50ZoneChange> batched{{job, constants, north, extras}};
    points = ConvertFile(conversion, batched, written, view);
  }

  ShowReport(view, text::ZoneChangeReport(ReportDatumOf(job), job.request.input_zone,
                                          job.request.output_zone, ShownOutput(job),
                                          ReportEndOf(job, points)));
}

// A point the datum grid does not cover ends the job: never a result of
// another method, never the point passed through unshifted.
void RequireShifted(const DatumShift& shift, const ShiftResult& s, const InputRecord& r) {
  if (s.status != DatumStatus::Ok)
    throw JobFailure(shift.PointFailure(s.status, r.point, r.line));
}

// A side's geographic position in degrees and, for a UTM side, its
// factors.
struct SidePosition {
  double lon;
  double lat;
  PointSides sides;
};

// ED50 <-> ETRS89 on the chosen grid, each side UTM in its zone or, with an
// angle format, geographic.  The grid shift alone is the datum module's, from
// geographic to geographic; a UTM ED50 side goes through this program's
// classical series on the International ellipsoid (the inverse uncut, the
// forward with its cut), so that coordinates computed with them come back to
// the same position, and a UTM ETRS89 side through Krueger's series on
// GRS80, the program's one ETRS89 projection.  The shift is opened before
// the input is read: a missing or damaged grid is found before any file is
// touched.  How each side is read and written is chosen once, before the
// points.
void RunDatumShift(const ConversionJob& job, const JobConstants& constants, JobView& view,
                   WrittenLines& written) {
  const bool to_etrs89 = job.request.mode == ConversionMode::Ed50ToEtrs89;
  const std::optional<AngleFormat> in_geo = job.request.input_format;
  const std::optional<AngleFormat> out_geo = job.request.output_format;
  // The shift is opened for every worker, each over its own PROJ context.
  const int workers = JobWorkers();
  const std::vector<std::unique_ptr<DatumShift>> shifts =
      ForEveryWorker(std::make_unique<DatumShift>(job.request.datum_files), workers);
  const shipped::Grid& grid_used = shipped::GridOf(job.request.datum_files.which);
  // The input's datum is GRS80's when it is ETRS89, the output's when the
  // shift goes to ETRS89.
  const NorthingDomain input_north = NorthingsOf(!to_etrs89, constants);
  const NorthingDomain output_north = NorthingsOf(to_etrs89, constants);
  const PointExtras extras(job, workers);

  // The input side to its geographic position (degrees, its own datum).
  using ReadSide = std::function<SidePosition(const InputRecord&)>;
  ReadSide read_side;
  if (in_geo) {
    read_side = [&](const InputRecord& r) {
      return SidePosition{ToDegrees(r.first, *in_geo), ToDegrees(r.second, *in_geo), {}};
    };
  } else if (to_etrs89) {
    read_side = [&](const InputRecord& r) {
      const GeographicRadians g = GridToGeographic(constants.ellipsoid, constants.zones,
                                                   r.first, r.second, job.input_zone);
      return SidePosition{
          RadiansToDegrees(g.lambda), RadiansToDegrees(g.phi),
          extras.factors() ? Ed50Sides(constants, g, job.input_zone) : PointSides{}};
    };
  } else {
    read_side = [&](const InputRecord& r) {
      const UtmGeographic u =
          UtmInverse(constants.grs80, constants.zones, r.first, r.second, job.input_zone);
      return SidePosition{u.lon, u.lat, Grs80Sides(u.lon, u.lat, u.gamma, u.k)};
    };
  }
  // The shifted position (degrees, the other datum) to the output; a UTM
  // output gives the factors, a geographic one leaves the input's.
  using WriteSide = std::function<Result(double, double, PointSides&)>;
  WriteSide write_side;
  if (out_geo) {
    write_side = [&](double lon, double lat, PointSides&) {
      return GeographicResult(lon, lat, *out_geo);
    };
  } else if (to_etrs89) {
    write_side = [&](double lon, double lat, PointSides& sides) {
      const UtmGrid u =
          UtmForward(constants.grs80, constants.zones, lon, lat, job.output_zone);
      sides = Grs80Sides(lon, lat, u.gamma, u.k);
      return GridResult(output_north, u.x, u.y);
    };
  } else {
    write_side = [&](double lon, double lat, PointSides& sides) {
      const GridPoint g = GeographicDegreesToGrid(constants.ellipsoid, constants.zones,
                                                  lon, lat, job.output_zone);
      if (extras.factors()) {
        sides = Ed50Sides(constants, {DegreesToRadians(lon), DegreesToRadians(lat)},
                          job.output_zone);
      }
      return GridResult(output_north, g.x, g.y);
    };
  }
  const auto point = [&](const RecordBlock& block, const InputRecord& r,
                         int worker) -> Result {
    RequireInDomain(in_geo ? GeographicDomain(r.first, r.second, *in_geo)
                           : CheckGrid(input_north, r.first, r.second),
                    r);
    SidePosition in = read_side(r);
    const DatumShift& shift = *shifts[static_cast<std::size_t>(worker)];
    const ShiftResult s =
        to_etrs89 ? shift.Forward(in.lon, in.lat) : shift.Inverse(in.lon, in.lat);
    RequireShifted(shift, s, r);
    Result result = write_side(s.first, s.second, in.sides);
    extras.Apply(block, r, in.sides, result, worker);
    return result;
  };
  const FileConversion conversion =
      out_geo ? ConversionOf(job, GeographicNames(), std::nullopt, extras, workers)
              : ConversionOf(job, GridNames(job), ResultZone(job), extras, workers);
  const long points =
      ConvertFile(conversion, PointByPoint<decltype(point)>{point}, written, view);

  const auto side = [](std::optional<AngleFormat> geographic, std::string_view zone) {
    return text::ReportShiftSide{
        .geographic_format =
            geographic ? std::optional(FormatName(*geographic)) : std::nullopt,
        .zone = zone};
  };
  ShowReport(
      view, text::DatumShiftReport(to_etrs89, side(in_geo, job.request.input_zone),
                                   side(out_geo, job.request.output_zone), grid_used.name,
                                   grid_used.file_name, ShownOutput(job),
                                   ShownPointCount(job, points)));
}

// The failure and what it left: the output file as it was (or, rarely, in
// a folder others may write, another file in its place), or on the standard
// output the records written before it.
JobOutcome Failed(JobView& view, std::string_view text, const JobRequest& request,
                  const WrittenLines& lines, OutputLeft file = OutputLeft::Unchanged) {
  // In the window's format the records follow the header line; a column
  // file's lines are those of the input, one for one.
  std::string left(file == OutputLeft::TakenByAnother ? text::kOutputTakenByAnother
                                                      : text::kOutputUnchanged);
  if (request.output_is_stdout) {
    left = request.columns
               ? text::StandardOutputHoldsLines(lines.complete, lines.cut)
               : text::StandardOutputHolds(std::max(0L, lines.complete - 1), lines.cut);
  }
  view.ShowMessage(MessageKind::Failure, Concat(text, "\n", left));
  return JobOutcome::Failed;
}

// The run of the job's mode.  Never inlined into RunConversionJob: its
// frame (the reader's buffer among it) would be taken before the stack is
// known to have room for it.
[[gnu::noinline]] void RunMode(const ConversionJob& job, JobView& view,
                               WrittenLines& written) {
  JobConstants constants;
  constants.zones = BuildZoneMeridianTable();
  constants.ellipsoid = BuildEllipsoidConstants();
  constants.hayford = BuildKruegerConstants(Hayford1924());
  constants.grs80 = BuildKruegerConstants(Grs80());

  switch (job.request.mode) {
    case ConversionMode::UtmToGeographic:
      RunUtmToGeographic(job, constants, view, written);
      break;
    case ConversionMode::GeographicToUtm:
      RunGeographicToUtm(job, constants, view, written);
      break;
    case ConversionMode::ZoneChange:
      RunZoneChange(job, constants, view, written);
      break;
    case ConversionMode::Ed50ToEtrs89:
    case ConversionMode::Etrs89ToEd50:
      RunDatumShift(job, constants, view, written);
      break;
  }
}

}  // namespace

Acceptance AcceptRequest(const JobRequest& request) {
  const std::optional<int> input_zone = AcceptedZone(request.input_zone);
  if (!input_zone) return Rejection{text::kBadInputZone, FocusTarget::InputZone};
  const std::optional<int> output_zone = AcceptedZone(request.output_zone);
  if (!output_zone) return Rejection{text::kBadOutputZone, FocusTarget::OutputZone};
  if (request.input_file.empty()) {
    return Rejection{text::kNoInputFile, FocusTarget::OutputZone};
  }
  if (request.output_file.empty()) {
    return Rejection{text::kNoOutputFile, FocusTarget::OutputZone};
  }
  const ModeDescription& mode = Described(request.mode);
  if (mode.output == Side::Geographic && !request.output_format) {
    return Rejection{text::kNoOutputFormat, FocusTarget::Window};
  }
  if (mode.input == Side::Geographic && !request.input_format) {
    return Rejection{text::kNoInputFormat, FocusTarget::Window};
  }
  return ConversionJob{
      .request = request, .input_zone = *input_zone, .output_zone = *output_zone};
}

JobOutcome RunConversionJob(const JobRequest& request, JobView& view) {
  // The failure path: every failure from here on (a JobFailure, or memory
  // running out) ends the job below, with the output file as it was, or
  // with what the standard output has taken.
  WrittenLines written;
  try {
    // Nothing is touched before every check has passed.
    const Acceptance accepted = AcceptRequest(request);
    if (const Rejection* rejection = std::get_if<Rejection>(&accepted)) {
      view.ShowMessage(MessageKind::Warning, std::string(rejection->message));
      view.MoveFocus(rejection->focus);
      return JobOutcome::Rejected;
    }
    // A stack too small for the job would end it with a fault half way, in
    // the main thread or in a worker.
    if (!RoomOnStack(kJobStack)) throw JobFailure(std::string(text::kNoMemory));
    RunMode(std::get<ConversionJob>(accepted), view, written);
  } catch (const JobFailure& failure) {
    return Failed(view, failure.what(), request, written, failure.left());
  } catch (const std::bad_alloc&) {
    // Memory running out is one more failure of the job, with its own text
    // and the same ending.
    return Failed(view, text::kNoMemory, request, written);
  }
  view.ShowMessage(MessageKind::Completion, std::string(text::kCompleted));
  return JobOutcome::Completed;
}

}  // namespace norvex
