// The ED50 <-> ETRS89 shift through the real module norvex-datum.so, loaded
// as the programs load it, on the shipped IGN grid.  The ED50 side of every
// point goes through NORVEX's own series exactly as the job will run it.
//
// Independent oracle: PROJ's own cs2cs between the EPSG systems ED50 / UTM
// (23029-23031) and ETRS89 / UTM (25829-25831), given the grid in a folder
// of its own.  Its ED50 side is the exact transverse Mercator, so the two
// differ by the distance of the classical series from the exact one.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "angles/sexagesimal.hpp"
#include "datum/datum_shift.hpp"
#include "datum/geoid.hpp"
#include "files/cuts.hpp"
#include "geodesy/ellipsoid.hpp"
#include "geodesy/krueger_series.hpp"
#include "geodesy/transverse_mercator.hpp"
#include "support/failing_allocation.hpp"
#include "support/random_bits.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "texts/datum_texts.hpp"
#include "texts/job_failure.hpp"

namespace norvex {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The files as the build tree holds them: beside norvex-cli.
DatumFiles BuiltFiles() { return FindDatumFiles(NORVEX_CLI_DIR); }

// The IGN grid's file, and what the job says when the module or the grid is
// missing or the grid damaged.
constexpr char kGridFile[] = "es_ign_SPED2ETV2.tif";
const std::string kModuleMissing =
    "No se encuentra el módulo de cambio de datum ED50-ETRS89 (norvex-datum.so) junto al "
    "programa ni en su carpeta de instalación. Vuelva a instalar NORVEX.";
const std::string kGridMissing =
    "No se encuentra la rejilla ED50-ETRS89 del IGN (es_ign_SPED2ETV2.tif) junto al "
    "programa ni en su carpeta de instalación. Vuelva a instalar NORVEX.";
std::string GridDamaged(const std::string& path) {
  return "La rejilla ED50-ETRS89 del IGN está dañada (no es la que acompaña a NORVEX): " +
         path + ". Vuelva a instalar NORVEX.";
}

// The shift with an ETRS89 side in UTM, as the job makes it: the module's
// geographic shift, and Krueger's series on GRS80 in the zone.
class UtmShift {
 public:
  UtmShift(const DatumFiles& files, int zone) : shift_(files), zone_(zone) {}
  // ED50 degrees to ETRS89 UTM, uncut.
  ShiftResult Forward(double lon, double lat) const {
    const ShiftResult g = shift_.Forward(lon, lat);
    if (g.status != DatumStatus::Ok) return g;
    const UtmGrid u = UtmForward(grs80_, zones_, g.first, g.second, zone_);
    return {DatumStatus::Ok, u.x, u.y};
  }
  // ETRS89 UTM to ED50 degrees.
  ShiftResult Inverse(double x, double y) const {
    const UtmGeographic u = UtmInverse(grs80_, zones_, x, y, zone_);
    return shift_.Inverse(u.lon, u.lat);
  }

 private:
  DatumShift shift_;
  int zone_;
  KruegerConstants grs80_ = BuildKruegerConstants(Grs80());
  ZoneMeridianTable zones_ = BuildZoneMeridianTable();
};

// The ED50 side of the two conversions, as the job does it: the inverse
// series uncut, to degrees; and the forward series with its floor.
struct Ed50Series {
  EllipsoidConstants k = BuildEllipsoidConstants();
  ZoneMeridianTable zones = BuildZoneMeridianTable();

  ShiftResult ToEtrs89(const UtmShift& shift, double x, double y, int zone) const {
    const GeographicRadians g = GridToGeographic(k, zones, x, y, zone);
    return shift.Forward(RadiansToDegrees(g.lambda), RadiansToDegrees(g.phi));
  }
  GridPoint ToEd50(const UtmShift& shift, double x, double y, int zone) const {
    const ShiftResult g = shift.Inverse(x, y);
    EXPECT_EQ(g.status, DatumStatus::Ok) << x << " " << y;
    return Cut(GeographicDegreesToGrid(k, zones, g.first, g.second, zone));
  }
  GridPoint Grid(double lon, double lat, int zone) const {
    return Cut(GeographicDegreesToGrid(k, zones, lon, lat, zone));
  }
  // A grid result as the files cut it.
  static GridPoint Cut(GridPoint g) {
    return {FloorTenthMillimetre(g.x), FloorTenthMillimetre(g.y)};
  }
};

int Meridian(int zone) { return -183 + 6 * zone; }

// ED50 positions across the grid's cover, each in the zone it lies in and in
// the zone the ETRS89 result goes to (a neighbour for the points on an edge).
struct Place {
  const char* name;
  double lon, lat;  // ED50, degrees
  int zone_in, zone_out;
};

const Place kPlaces[] = {
    {"Galicia, A Coruña", -8.41, 43.37, 29, 29},
    {"Galicia, Fisterra", -9.26, 42.91, 29, 29},
    {"Galicia, Ourense", -7.86, 42.34, 29, 29},
    {"Andalucía, Huelva", -6.95, 37.26, 29, 29},
    {"Andalucía, Sevilla", -5.98, 37.39, 30, 30},
    {"Andalucía, Tarifa", -5.60, 36.02, 30, 30},
    {"Andalucía, Almería", -2.46, 36.84, 30, 30},
    {"Madrid", -3.70, 40.42, 30, 30},
    {"Castilla y León, León", -5.57, 42.60, 30, 30},
    {"Cataluña, Barcelona", 2.17, 41.39, 31, 31},
    {"Cataluña, Lleida", 0.62, 41.62, 31, 31},
    {"Cataluña, Cap de Creus", 3.30, 42.32, 31, 31},
    {"Mallorca, Palma", 2.65, 39.57, 31, 31},
    {"Mallorca, Formentor", 3.21, 39.96, 31, 31},
    {"Menorca, Maó", 4.26, 39.89, 31, 31},
    {"Menorca, Ciutadella", 3.84, 40.00, 31, 31},
    {"Ibiza", 1.43, 38.91, 31, 31},
    {"edge 29/30, Zamora, in 29", -6.00, 41.80, 29, 29},
    {"edge 29/30, Zamora, in 30", -6.00, 41.80, 30, 30},
    {"edge 29/30, 29 to 30", -6.05, 39.40, 29, 30},
    {"edge 29/30, 30 to 29", -5.95, 38.00, 30, 29},
    {"edge 30/31, Aragón, in 30", 0.00, 41.50, 30, 30},
    {"edge 30/31, Aragón, in 31", 0.00, 41.50, 31, 31},
    {"edge 30/31, 30 to 31", -0.05, 42.50, 30, 31},
    {"edge 30/31, 31 to 30", 0.05, 38.80, 31, 30},
};

// Through ed50-etrs89 and back through etrs89-ed50, every grid value cut to
// 0.1 mm on the way as the files hold it: the point comes back within 1 mm.
TEST(DatumShift, RoundTripAcrossSpainReturnsWithinOneMillimetre) {
  const Ed50Series ed50;
  double worst = 0;
  for (const Place& p : kPlaces) {
    SCOPED_TRACE(p.name);
    const UtmShift to_etrs89(BuiltFiles(), p.zone_out);
    const GridPoint start = ed50.Grid(p.lon, p.lat, p.zone_in);
    const ShiftResult etrs89 = ed50.ToEtrs89(to_etrs89, start.x, start.y, p.zone_in);
    ASSERT_EQ(etrs89.status, DatumStatus::Ok);
    // The datums differ by 100-200 m in Spain: a point passed through
    // unshifted would be caught here.
    const GridPoint same_datum = ed50.Grid(p.lon, p.lat, p.zone_out);
    EXPECT_GT(std::hypot(etrs89.first - same_datum.x, etrs89.second - same_datum.y),
              100.0);
    EXPECT_LT(std::hypot(etrs89.first - same_datum.x, etrs89.second - same_datum.y),
              250.0);

    const UtmShift back(BuiltFiles(), p.zone_out);
    const GridPoint end = ed50.ToEd50(back, etrs89.first, etrs89.second, p.zone_in);
    EXPECT_NEAR(end.x, start.x, 0.001);
    EXPECT_NEAR(end.y, start.y, 0.001);
    worst = std::max({worst, std::abs(end.x - start.x), std::abs(end.y - start.y)});
  }
  std::printf("[ round trip ] worst difference %.4f m over %zu points\n", worst,
              std::size(kPlaces));
}

// The sub-grids of the shipped grids, their nodes' extents in ED50 degrees
// as the GeoTIFF files give them (tie point and pixel size of each).
struct SubGrid {
  const char* name;
  shipped::GridId grid;
  double west, east, south, north;
};
const SubGrid kSubGrids[] = {
    {"IGN, Baleares", shipped::GridId::Ign, 0.8333333333, 4.6666666667, 38.0,
     40.7916666667},
    {"IGN, peninsula", shipped::GridId::Ign, -10.1833333333, 4.15, 35.5555555556,
     44.4444444444},
    {"ICGC, Catalonia", shipped::GridId::Icgc, 0.0, 3.5, 40.0, 43.0},
};

int ZoneOf(double lon) { return static_cast<int>(std::floor((lon + 180.0) / 6.0)) + 1; }

// Along every edge of every sub-grid, and across it by up to 2 km either
// side, a point taken by ed50-etrs89 and back by etrs89-ed50 (through the
// job's series and its cut files) is refused by one of the two, or comes
// back within 1 mm: never moved with a result in both directions.
TEST(DatumShift, BothDirectionsAgreeAtEveryEdgeOfEverySubGrid) {
  const Ed50Series ed50;
  for (const SubGrid& g : kSubGrids) {
    SCOPED_TRACE(g.name);
    int back = 0, refused_there = 0, refused_back = 0;
    double worst = 0;
    std::map<int, std::unique_ptr<UtmShift>> shifts;
    const auto shift_for = [&](int zone) -> const UtmShift& {
      auto& s = shifts[zone];
      if (!s)
        s = std::make_unique<UtmShift>(FindDatumFiles(NORVEX_CLI_DIR, g.grid), zone);
      return *s;
    };
    const auto round_trip = [&](double lon, double lat) {
      const int zone = ZoneOf(lon);
      const UtmShift& shift = shift_for(zone);
      const GridPoint start = ed50.Grid(lon, lat, zone);
      const ShiftResult there = ed50.ToEtrs89(shift, start.x, start.y, zone);
      if (there.status != DatumStatus::Ok) {
        EXPECT_NE(there.status, DatumStatus::NotConverted) << lon << " " << lat;
        ++refused_there;
        return;
      }
      const ShiftResult home = shift.Inverse(there.first, there.second);
      if (home.status != DatumStatus::Ok) {
        EXPECT_NE(home.status, DatumStatus::NotConverted) << lon << " " << lat;
        ++refused_back;
        return;
      }
      const GridPoint end = ed50.Grid(home.first, home.second, zone);
      const double d = std::hypot(end.x - start.x, end.y - start.y);
      EXPECT_LT(d, 0.001) << lon << " " << lat;
      worst = std::max(worst, d);
      ++back;
    };
    constexpr double kAcross = 0.02;  // degrees, about 2 km
    constexpr double kStep = 0.001;   // about 100 m
    for (double along = 0; along <= 1.0; along += 1.0 / 64) {
      const double lon = g.west + along * (g.east - g.west);
      const double lat = g.south + along * (g.north - g.south);
      for (double d = -kAcross; d <= kAcross; d += kStep) {
        round_trip(g.west + d, lat);
        round_trip(g.east + d, lat);
        round_trip(lon, g.south + d);
        round_trip(lon, g.north + d);
      }
    }
    EXPECT_GT(back, 0);
    std::printf("[ edges      ] %s: %d back (worst %.4f m), %d refused there, %d back\n",
                g.name, back, worst, refused_there, refused_back);
  }
}

// A program run with its argument vector and environment, stdin and stdout
// on files, through the tests' one helper.  Returns the exit status.
int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& in, const std::string& out, const std::string& err) {
  testing::ProgramRun run{
      .program = args[0].find('/') == std::string::npos ? "/usr/bin/" + args[0] : args[0],
      .args = std::vector<std::string>(args.begin() + 1, args.end())};
  if (!env.empty()) run.environment = env;
  run.stdin_file = in;
  const testing::ProgramResult result = testing::RunProgram(run);
  WriteFile(out, result.out);
  WriteFile(err, result.err);
  return result.status;
}

// PROJ's cs2cs and projinfo with a data folder of the test's own: the grid
// (when `with_grid`) and the system's proj.db, nothing else; no network, and
// a home folder of its own so that no user's grids are found.
class ProjTools {
 public:
  explicit ProjTools(bool with_grid, shipped::GridId grid = shipped::GridId::Ign) {
    fs::create_directory(dir_.path() / "proj");
    fs::create_symlink("/usr/share/proj/proj.db", dir_.path() / "proj" / "proj.db");
    if (with_grid) {
      fs::copy_file(FindDatumFiles(NORVEX_CLI_DIR, grid).grid,
                    dir_.path() / "proj" / shipped::GridOf(grid).file_name);
    }
    env_ = {"PROJ_DATA=" + (dir_ / "proj"),
            "PROJ_LIB=" + (dir_ / "proj"),
            "PROJ_NETWORK=OFF",
            "HOME=" + dir_.path().string(),
            "XDG_DATA_HOME=" + (dir_ / "xdg"),
            "LC_ALL=C"};
  }

  // The points through cs2cs from `source` to `target`, eastings first.
  std::vector<GridPoint> Cs2cs(const std::string& source, const std::string& target,
                               const std::vector<GridPoint>& points) const {
    std::ostringstream text;
    text.precision(17);
    for (const GridPoint& p : points) text << p.x << ' ' << p.y << '\n';
    WriteFile(dir_ / "in.xy", text.str());
    const int status = RunProgram({"cs2cs", "-f", "%.10f", source, target}, env_,
                                  dir_ / "in.xy", dir_ / "out.xy", dir_ / "err");
    EXPECT_EQ(status, 0) << ReadFile(dir_ / "err");
    std::istringstream lines(ReadFile(dir_ / "out.xy"));
    std::vector<GridPoint> result;
    std::string x, y, z;
    while (lines >> x >> y >> z) result.push_back({std::stod(x), std::stod(y)});
    EXPECT_EQ(result.size(), points.size());
    return result;
  }

  // projinfo's first choice of operation from `source` to `target` inside
  // the box, with operations whose grids are missing left out.
  std::string BestOperation(const std::string& source, const std::string& target,
                            const std::string& bbox) const {
    const int status = RunProgram(
        {"projinfo", "-s", source, "-t", target, "--bbox", bbox, "--spatial-test",
         "contains", "--grid-check", "discard_missing", "-o", "PROJ", "--single-line"},
        env_, "/dev/null", dir_ / "info", dir_ / "err");
    EXPECT_EQ(status, 0) << ReadFile(dir_ / "err");
    const std::string info = ReadFile(dir_ / "info");
    const std::size_t first = info.find("Operation No. 1:");
    const std::size_t second = info.find("Operation No. 2:");
    return info.substr(first, second == std::string::npos ? second : second - first);
  }

 private:
  TempDir dir_;
  std::vector<std::string> env_;
};

// ED50 grid points of one zone: the places of the table in it, and a lattice
// every 0.5 degrees over the zone's part of the mainland and the Baleares,
// off the edges of the Baleares sub-grid (38 N among them), where a point
// may be refused as at the grid's edge.
std::vector<GridPoint> ZonePoints(const Ed50Series& ed50, int zone) {
  std::vector<GridPoint> points;
  for (const Place& p : kPlaces) {
    if (p.zone_in == zone && p.zone_out == zone)
      points.push_back(ed50.Grid(p.lon, p.lat, zone));
  }
  const double west = std::max(-9.0, Meridian(zone) - 3.0);
  const double east = std::min(4.0, Meridian(zone) + 3.0);
  for (double lat = 36.55; lat <= 43.55; lat += 0.5) {
    for (double lon = west; lon <= east; lon += 0.5)
      points.push_back(ed50.Grid(lon, lat, zone));
  }
  return points;
}

// Within a zone, NORVEX and cs2cs agree to the distance of the classical
// series from the exact transverse Mercator, in both directions; cs2cs is
// shown to use the grid (its chosen operation, and a result far from the
// Helmert shift it falls back to without the grid).
TEST(DatumShift, AgreesWithCs2csOnTheSameGrid) {
  const Ed50Series ed50;
  const ProjTools with_grid(true);
  const ProjTools without_grid(false);
  double worst_forward = 0, worst_inverse = 0;
  for (const int zone : {29, 30, 31}) {
    SCOPED_TRACE(zone);
    const std::string ed50_crs = "EPSG:230" + std::to_string(zone);
    const std::string etrs89_crs = "EPSG:258" + std::to_string(zone);
    const std::string op = with_grid.BestOperation(ed50_crs, etrs89_crs, "-4,40,-3,41");
    EXPECT_NE(op.find("+proj=hgridshift +grids=es_ign_SPED2ETV2.tif"), std::string::npos)
        << op;
    EXPECT_EQ(without_grid.BestOperation(ed50_crs, etrs89_crs, "-4,40,-3,41")
                  .find("hgridshift"),
              std::string::npos);

    const UtmShift shift(BuiltFiles(), zone);
    const std::vector<GridPoint> ed50_points = ZonePoints(ed50, zone);
    std::vector<GridPoint> ours;
    for (const GridPoint& p : ed50_points) {
      const ShiftResult r = ed50.ToEtrs89(shift, p.x, p.y, zone);
      ASSERT_EQ(r.status, DatumStatus::Ok) << p.x << " " << p.y;
      ours.push_back({r.first, r.second});
    }
    const std::vector<GridPoint> theirs =
        with_grid.Cs2cs(ed50_crs, etrs89_crs, ed50_points);
    const std::vector<GridPoint> helmert =
        without_grid.Cs2cs(ed50_crs, etrs89_crs, ed50_points);
    ASSERT_EQ(theirs.size(), ours.size());
    ASSERT_EQ(helmert.size(), ours.size());
    double farthest_from_helmert = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      const double d = std::hypot(ours[i].x - theirs[i].x, ours[i].y - theirs[i].y);
      EXPECT_LT(d, 0.0025) << ed50_points[i].x << " " << ed50_points[i].y;
      worst_forward = std::max(worst_forward, d);
      farthest_from_helmert =
          std::max(farthest_from_helmert,
                   std::hypot(theirs[i].x - helmert[i].x, theirs[i].y - helmert[i].y));
    }
    // The grid departs from the best Helmert shift by decimetres over Spain.
    EXPECT_GT(farthest_from_helmert, 0.5);

    // Back from ETRS89: cs2cs's ED50 and ours, through NORVEX's forward series.
    const std::vector<GridPoint> back_theirs =
        with_grid.Cs2cs(etrs89_crs, ed50_crs, ours);
    ASSERT_EQ(back_theirs.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      const GridPoint back = ed50.ToEd50(shift, ours[i].x, ours[i].y, zone);
      const double d = std::hypot(back.x - back_theirs[i].x, back.y - back_theirs[i].y);
      EXPECT_LT(d, 0.0025) << ours[i].x << " " << ours[i].y;
      worst_inverse = std::max(worst_inverse, d);
    }
  }
  std::printf("[ cs2cs      ] worst difference ed50-etrs89 %.4f m, etrs89-ed50 %.4f m\n",
              worst_forward, worst_inverse);
}

// No result outside the grid, in either direction: never a Helmert shift,
// never the point unshifted.
TEST(DatumShift, PointsOutsideTheGridHaveNoResult) {
  struct Outside {
    const char* name;
    double lon, lat;
    int zone;
  };
  const Outside cases[] = {
      {"Canarias, Tenerife", -16.50, 28.30, 28},
      {"Canarias, Gran Canaria", -15.60, 27.95, 28},
      {"Atlantic, west of Galicia", -12.50, 42.50, 29},
      {"Mediterranean, east of Menorca", 6.00, 39.90, 31},
      {"France, north of the Pyrenees", 1.50, 45.50, 31},
      {"Africa, south of the Strait", -5.00, 33.00, 30},
  };
  const Ed50Series ed50;
  for (const Outside& c : cases) {
    SCOPED_TRACE(c.name);
    const UtmShift shift(BuiltFiles(), c.zone);
    const ShiftResult forward = shift.Forward(c.lon, c.lat);
    EXPECT_EQ(forward.status, DatumStatus::OutsideGrid);
    const GridPoint there = ed50.Grid(c.lon, c.lat, c.zone);
    EXPECT_EQ(ed50.ToEtrs89(shift, there.x, there.y, c.zone).status,
              DatumStatus::OutsideGrid);
    // ETRS89 and ED50 grid values of one place differ by 200 m at most: the
    // same numbers stand for a place outside the grid in ETRS89 too.
    EXPECT_EQ(shift.Inverse(there.x, there.y).status, DatumStatus::OutsideGrid);
  }
  EXPECT_EQ(DatumShift(BuiltFiles()).PointFailure(DatumStatus::OutsideGrid, 3, 5),
            "El punto 3 (línea 5 del fichero de entrada) está fuera de la rejilla "
            "ED50-ETRS89 del IGN (península y Baleares)");
}

// A copy of the shipped grid with `change` applied, in a folder of its own.
std::string ChangedGrid(const TempDir& dir, std::string (*change)(std::string)) {
  const std::string path = dir / kGridFile;
  WriteFile(path, change(ReadFile(BuiltFiles().grid)));
  return path;
}

// The job cannot start without its module or a sound grid; each cause is
// told in Spanish, before any point is converted.
TEST(DatumShift, MissingOrDamagedFilesFailWithTheirCause) {
  const TempDir dir;
  const std::string module = BuiltFiles().module;
  const std::string grid = BuiltFiles().grid;
  WriteFile(dir / "not-a-module.so", "garbage, not an ELF file\n");
  WriteFile(dir / "empty.so", "");
  // The module itself, marked as built for 64-bit ARM (e_machine, at byte 18).
  std::string other = ReadFile(module);
  other[18] = static_cast<char>(183);
  other[19] = 0;
  WriteFile(dir / "aarch64.so", other);
  fs::create_directory(dir / "folder.tif");
  const TempDir truncated, garbage, one_byte;
  const std::string truncated_grid =
      ChangedGrid(truncated, [](std::string b) { return b.substr(0, b.size() / 2); });
  const std::string garbage_grid = ChangedGrid(garbage, [](std::string b) {
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 7919 % 251);
    return b;
  });
  // One changed byte in the mainland sub-grid's compressed data: PROJ opens
  // the file and then reports most of the mainland as outside the grid.
  const std::string one_byte_grid = ChangedGrid(one_byte, [](std::string b) {
    b[b.size() - 4000] = static_cast<char>(b[b.size() - 4000] ^ 0x10);
    return b;
  });

  struct Case {
    const char* what;
    DatumFiles files;
    std::string message;  // the whole text, or its start when it ends in "..."
  };
  const Case cases[] = {
      {.what = "no module found",
       .files = {.module = "", .grid = grid},
       .message = kModuleMissing},
      {.what = "module named but absent",
       .files = {.module = dir / "norvex-datum.so", .grid = grid},
       .message = kModuleMissing},
      {.what = "module that is no library",
       .files = {.module = dir / "not-a-module.so", .grid = grid},
       .message = "No se puede cargar el módulo de cambio de datum ED50-ETRS89: " +
                  (dir / "not-a-module.so") +
                  " (no es un programa: le falta la cabecera ELF de una biblioteca "
                  "compartida). Vuelva a instalar NORVEX."},
      {.what = "an empty module",
       .files = {.module = dir / "empty.so", .grid = grid},
       .message = "No se puede cargar el módulo de cambio de datum ED50-ETRS89: " +
                  (dir / "empty.so") +
                  " (no es un programa: le falta la cabecera ELF de una biblioteca "
                  "compartida). Vuelva a instalar NORVEX."},
      {.what = "a module for another processor",
       .files = {.module = dir / "aarch64.so", .grid = grid},
       .message = "No se puede cargar el módulo de cambio de datum ED50-ETRS89: " +
                  (dir / "aarch64.so") +
                  " (es un programa para otro tipo de procesador o de sistema). Vuelva a "
                  "instalar NORVEX."},
      {.what = "a library that is no datum module",
       .files = {.module = NORVEX_FOREIGN_MODULE, .grid = grid},
       .message = "No se puede cargar el módulo de cambio de datum ED50-ETRS89: " +
                  std::string(NORVEX_FOREIGN_MODULE) +
                  " (no es un módulo de esta versión de NORVEX). Vuelva a instalar "
                  "NORVEX."},
      {.what = "no grid found",
       .files = {.module = module, .grid = ""},
       .message = kGridMissing},
      {.what = "grid named but absent",
       .files = {.module = module, .grid = dir / kGridFile},
       .message = kGridMissing},
      {.what = "grid that is a folder",
       .files = {.module = module, .grid = dir / "folder.tif"},
       .message =
           "No se puede leer la rejilla ED50-ETRS89 del IGN: " + (dir / "folder.tif")},
      {.what = "grid cut short",
       .files = {.module = module, .grid = truncated_grid},
       .message = GridDamaged(truncated_grid)},
      {.what = "grid of garbage",
       .files = {.module = module, .grid = garbage_grid},
       .message = GridDamaged(garbage_grid)},
      {.what = "grid with one byte changed",
       .files = {.module = module, .grid = one_byte_grid},
       .message = GridDamaged(one_byte_grid)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const DatumShift shift(c.files);
      ADD_FAILURE() << "opened";
    } catch (const JobFailure& failure) {
      const std::string what = failure.what();
      if (c.message.ends_with("...")) {
        EXPECT_EQ(what.substr(0, c.message.size() - 3),
                  c.message.substr(0, c.message.size() - 3));
        EXPECT_TRUE(what.ends_with("). Vuelva a instalar NORVEX.")) << what;
      } else {
        EXPECT_EQ(what, c.message);
      }
    }
  }
  EXPECT_EQ(
      text::DatumGridDamaged(text::kIgnGrid, "/g.tif"),
      "La rejilla ED50-ETRS89 del IGN está dañada (no es la que acompaña a NORVEX): "
      "/g.tif. Vuelva a instalar NORVEX.");
}

// Memory running out while a point is shifted, in the module or inside
// PROJ (which opens the grid at the first point and reports a grid it could
// not open, or a tile it could not decode, as a point outside the grid), is
// told as memory: never as a point outside the grid, never as a wrong
// result.  Each allocation of the first point of a fresh shift is made to
// fail in turn.
TEST(DatumShift, MemoryRunningOutAtAPointIsToldAsMemory) {
  const ShiftResult expected = DatumShift(BuiltFiles()).Forward(-3.5, 40.5);
  ASSERT_EQ(expected.status, DatumStatus::Ok);
  long allocations = 0;
  {
    const DatumShift shift(BuiltFiles());
    testing::FailAllocation(std::numeric_limits<long>::max());
    shift.Forward(-3.5, 40.5);
    allocations = testing::AllocationsCounted();
    testing::FailAllocation(0);
  }
  ASSERT_GT(allocations, 10);
  int told = 0;
  for (long n = 1; n <= allocations; ++n) {
    SCOPED_TRACE(n);
    const DatumShift shift(BuiltFiles());
    testing::FailAllocation(n);
    const ShiftResult r = shift.Forward(-3.5, 40.5);
    testing::FailAllocation(0);
    if (r.status == DatumStatus::Ok) {
      EXPECT_EQ(r.first, expected.first);
      EXPECT_EQ(r.second, expected.second);
    } else {
      EXPECT_EQ(r.status, DatumStatus::NoMemory);
      ++told;
    }
  }
  std::printf("[ memory     ] %ld allocations, %d failures told as memory\n", allocations,
              told);
}

// The loader's own rules on the answers of a module (datum_standin_module,
// whose shift moves no point and whose directions answer as the test sets
// them): every result is taken through the other direction, and it stands
// when that brings the point back within 0.1 mm; a return trip that misses
// by more, or fails otherwise, puts the point at the grid's edge; memory
// running out in either trip is told as memory, never as the grid's edge.
TEST(DatumShift, TheReturnTripDecidesAndMemoryIsToldAsMemory) {
  // The stand-in loaded here is the one the shift loads (the same file):
  // its answers are set through it.
  void* standin = ::dlopen(NORVEX_STANDIN_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(standin, nullptr) << ::dlerror();
  const auto answer = reinterpret_cast<void (*)(int, double, int, double)>(
      ::dlsym(standin, "norvex_standin_answer"));
  ASSERT_NE(answer, nullptr);
  const DatumShift shift(DatumFiles{NORVEX_STANDIN_MODULE, BuiltFiles().grid});

  // Millimetres north as degrees of latitude, at 111 km a degree (110.6 to
  // 111.7 km, from the equator to the pole: 0.09 and 0.11 mm stay on their
  // sides of 0.1 mm).
  const auto north = [](double mm) { return mm / 1000 / 111000; };
  constexpr int kOk = static_cast<int>(DatumStatus::Ok);
  constexpr int kNoMemory = static_cast<int>(DatumStatus::NoMemory);
  constexpr int kOutside = static_cast<int>(DatumStatus::OutsideGrid);
  enum class Way { Forward, Inverse };
  const struct {
    const char* what;
    Way way;
    int first;        // the asked direction's status
    int back;         // the return trip's
    double miss = 0;  // mm north (south when negative) the return trip misses by
    DatumStatus told;
  } cases[] = {
      {"no memory in the return trip of ED50 -> ETRS89", Way::Forward, kOk, kNoMemory, 0,
       DatumStatus::NoMemory},
      {"no memory in the return trip of ETRS89 -> ED50", Way::Inverse, kOk, kNoMemory, 0,
       DatumStatus::NoMemory},
      {"no memory in the shift itself", Way::Forward, kNoMemory, kOk, 0,
       DatumStatus::NoMemory},
      {"back within 0.09 mm, ED50 -> ETRS89", Way::Forward, kOk, kOk, 0.09,
       DatumStatus::Ok},
      {"back within 0.09 mm, ETRS89 -> ED50", Way::Inverse, kOk, kOk, -0.09,
       DatumStatus::Ok},
      {"missed by 0.11 mm, ED50 -> ETRS89", Way::Forward, kOk, kOk, 0.11,
       DatumStatus::AtGridEdge},
      {"missed by 0.11 mm, ETRS89 -> ED50", Way::Inverse, kOk, kOk, -0.11,
       DatumStatus::AtGridEdge},
      {"a return trip outside the grid", Way::Forward, kOk, kOutside, 0,
       DatumStatus::AtGridEdge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.way == Way::Forward) {
      answer(c.first, 0, c.back, north(c.miss));
    } else {
      answer(c.back, north(c.miss), c.first, 0);
    }
    const ShiftResult r =
        c.way == Way::Forward ? shift.Forward(-3.5, 40.5) : shift.Inverse(-3.5, 40.5);
    EXPECT_EQ(r.status, c.told);
    if (c.told == DatumStatus::Ok) {
      EXPECT_EQ(r.first, -3.5);
      EXPECT_EQ(r.second, 40.5);
    }
  }
  answer(kOk, 0, kOk, 0);
  EXPECT_EQ(shift.PointFailure(DatumStatus::NoMemory, 3, 5),
            "No hay memoria suficiente para el cálculo");
  EXPECT_EQ(shift.PointFailure(DatumStatus::AtGridEdge, 3, 5),
            "El punto 3 (línea 5 del fichero de entrada) está en el borde de la rejilla "
            "ED50-ETRS89 del IGN (península y Baleares), donde el cambio de datum no se "
            "puede deshacer con exactitud");
  ::dlclose(standin);
}

// Each worker's shift (Another, over the grid read and checked for the
// first) is the first one's: on threads of their own, at once, the others
// give every point the first one's status and bits, both ways, points
// outside the grid and at its edges included.
TEST(DatumShift, EachWorkersShiftGivesTheFirstOnesResults) {
  const DatumShift first(BuiltFiles());
  testing::RandomBits random(15932);
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 3000; ++i)
    points.emplace_back(random.Between(-10.5, 5.5), random.Between(34.5, 44.5));
  std::vector<ShiftResult> forward;
  std::vector<ShiftResult> inverse;
  for (const auto& [lon, lat] : points) {
    forward.push_back(first.Forward(lon, lat));
    inverse.push_back(first.Inverse(lon, lat));
  }
  ASSERT_GT(
      std::count_if(forward.begin(), forward.end(),
                    [](const ShiftResult& r) { return r.status == DatumStatus::Ok; }),
      1000);
  ASSERT_GT(std::count_if(forward.begin(), forward.end(),
                          [](const ShiftResult& r) {
                            return r.status == DatumStatus::OutsideGrid;
                          }),
            100);
  const auto same = [](const ShiftResult& a, const ShiftResult& b) {
    return a.status == b.status && a.first == b.first && a.second == b.second;
  };
  std::vector<std::unique_ptr<DatumShift>> others;
  for (int w = 0; w < 3; ++w) others.push_back(first.Another());
  std::vector<long> differing(others.size());
  {
    std::vector<std::jthread> threads;
    for (std::size_t w = 0; w < others.size(); ++w) {
      threads.emplace_back([&, w] {
        for (std::size_t i = 0; i < points.size(); ++i) {
          const auto [lon, lat] = points[i];
          differing[w] += same(others[w]->Forward(lon, lat), forward[i]) ? 0 : 1;
          differing[w] += same(others[w]->Inverse(lon, lat), inverse[i]) ? 0 : 1;
        }
      });
    }
  }
  EXPECT_EQ(differing, std::vector<long>(others.size()));
}

// The grid is found beside the module and read whole from a folder whose
// name holds blanks, "+" and quotes, as from any other.
TEST(DatumShift, GridPathWithBlanksPlusAndQuotes) {
  const TempDir dir;
  const fs::path folder = dir.path() / "mis datos +step +proj=x \"rejilla\"";
  fs::create_directory(folder);
  fs::copy_file(BuiltFiles().grid, folder / kGridFile);
  const DatumShift odd(DatumFiles{BuiltFiles().module, (folder / kGridFile).string()});
  const DatumShift plain(BuiltFiles());
  const ShiftResult a = odd.Forward(-3.5, 40.5);
  const ShiftResult b = plain.Forward(-3.5, 40.5);
  ASSERT_EQ(a.status, DatumStatus::Ok);
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
}

// The module and the grids (the shift's and the geoid's) are found from the
// program's folder only: beside it (the build tree), else where the install
// put them under its prefix.
TEST(DatumFiles, FoundBesideTheProgramOrUnderItsPrefix) {
  const DatumFiles built = BuiltFiles();
  EXPECT_EQ(built.module, (fs::path(NORVEX_CLI_DIR) / "norvex-datum.so").string());
  EXPECT_EQ(built.grid, (fs::path(NORVEX_CLI_DIR) / "es_ign_SPED2ETV2.tif").string());

  // A real install into a fresh prefix.
  const TempDir prefix;
  ASSERT_EQ(RunProgram({"cmake", "--install", NORVEX_BUILD_DIR, "--prefix",
                        prefix.path().string()},
                       {}, "/dev/null", prefix / "install.out", prefix / "install.err"),
            0)
      << ReadFile(prefix / "install.err");
  const fs::path bin = prefix.path() / "bin";
  const DatumFiles installed = FindDatumFiles(bin.string());
  ASSERT_FALSE(installed.module.empty());
  ASSERT_FALSE(installed.grid.empty());
  EXPECT_TRUE(installed.module.starts_with(prefix.path().string() + "/lib"))
      << installed.module;
  EXPECT_EQ(installed.grid,
            (prefix.path() / "share/norvex/es_ign_SPED2ETV2.tif").string());
  EXPECT_TRUE(fs::exists(prefix.path() / "share/norvex/norvex.html") ||
              !fs::exists(fs::path(NORVEX_BUILD_DIR) / "src/app"));
  EXPECT_NE(ReadFile((prefix.path() / "share/norvex/es_ign_SPED2ETV2.README.md").string())
                .find("Derivado de datos originales del IGN (www.ign.es), CC-BY 4.0"),
            std::string::npos);
  const DatumShift shift(installed);
  EXPECT_EQ(shift.Forward(-3.5, 40.5).status, DatumStatus::Ok);
  // The geoid's grids beside the others, each with its licence.
  const GeoidFiles geoid = FindGeoidFiles(bin.string());
  EXPECT_EQ(geoid.module, installed.module);
  ASSERT_EQ(geoid.grids.size(), 2u);
  EXPECT_EQ(geoid.grids[0].path,
            (prefix.path() / "share/norvex/es_ign_egm08-rednap.tif").string());
  EXPECT_EQ(geoid.grids[1].path,
            (prefix.path() / "share/norvex/es_ign_egm08-rednap-canarias.tif").string());
  for (const char* readme :
       {"es_ign_egm08-rednap.README.md", "es_ign_egm08-rednap-canarias.README.md"}) {
    EXPECT_NE(ReadFile((prefix.path() / "share/norvex" / readme).string())
                  .find("EGM08-REDNAP 2008 CC-BY 4.0 www.ign.es"),
              std::string::npos)
        << readme;
  }
  EXPECT_EQ(Geoid(geoid).Height(-16.5, 28.3).status, DatumStatus::Ok);

  // Never the current folder: a relative or empty program folder finds
  // nothing, even with both files right there.
  const TempDir here;
  fs::copy_file(built.module, here.path() / "norvex-datum.so");
  fs::copy_file(built.grid, here.path() / "es_ign_SPED2ETV2.tif");
  const fs::path cwd = fs::current_path();
  fs::current_path(here.path());
  for (const char* grid :
       {"es_ign_egm08-rednap.tif", "es_ign_egm08-rednap-canarias.tif"}) {
    fs::copy_file(fs::path(NORVEX_CLI_DIR) / grid, here.path() / grid);
  }
  for (const std::string dir : {"", ".", "bin"}) {
    const DatumFiles none = FindDatumFiles(dir);
    EXPECT_EQ(none.module, "") << dir;
    EXPECT_EQ(none.grid, "") << dir;
    const GeoidFiles no_geoid = FindGeoidFiles(dir);
    EXPECT_EQ(no_geoid.module, "") << dir;
    for (const GridFile& g : no_geoid.grids) EXPECT_EQ(g.path, "") << dir;
  }
  fs::current_path(cwd);
}

// norvex-cli must not load PROJ at start: only a datum conversion loads it.
TEST(DatumFiles, NorvexCliNeedsNoProjAtStart) {
  const TempDir dir;
  ASSERT_EQ(RunProgram({"readelf", "-d", std::string(NORVEX_CLI_DIR) + "/norvex-cli"}, {},
                       "/dev/null", dir / "out", dir / "err"),
            0);
  const std::string dynamic = ReadFile(dir / "out");
  EXPECT_NE(dynamic.find("libc.so"), std::string::npos);
  EXPECT_EQ(dynamic.find("libproj"), std::string::npos);
}

// norvex-cli itself on a file of points in a folder of its own: the records
// of its output, or nothing when it failed (the failure then reported).
std::vector<GridPoint> Cli(const std::vector<std::string>& args,
                           const std::vector<GridPoint>& points) {
  const TempDir dir;
  std::ostringstream input;
  input.precision(17);
  input << "X,Y\r\n";
  for (const GridPoint& p : points) input << p.x << ',' << p.y << "\r\n";
  WriteFile(dir / "in.txt", input.str());
  testing::ProgramRun run{.program = std::string(NORVEX_CLI_DIR) + "/norvex-cli",
                          .args = args,
                          .folder = dir.path().string()};
  run.args.push_back("in.txt");
  run.args.push_back("out.txt");
  const testing::ProgramResult result = testing::RunProgram(run);
  EXPECT_EQ(result.status, 0) << result.err;
  std::istringstream lines(ReadFile(dir / "out.txt"));
  std::string line;
  std::getline(lines, line);  // the header
  std::vector<GridPoint> records;
  while (std::getline(lines, line)) {
    const std::size_t comma = line.find(',');
    records.push_back(
        {std::stod(line.substr(0, comma)), std::stod(line.substr(comma + 1))});
  }
  EXPECT_EQ(records.size(), points.size());
  return records;
}

// cs2cs's geographic CRSs take latitude first.
std::vector<GridPoint> Swapped(std::vector<GridPoint> points) {
  for (GridPoint& p : points) std::swap(p.x, p.y);
  return points;
}

std::vector<GridPoint> Packed(std::vector<GridPoint> points) {
  for (GridPoint& p : points) p = {PackSexagesimal(p.x), PackSexagesimal(p.y)};
  return points;
}

// Within one unit of the 8th decimal for degrees (the cut toward zero, and
// cs2cs's own rounding), 0.2 mm for metres (the floor to 0.1 mm).
constexpr double kDegrees = 1.0000001e-8;
constexpr double kMetres = 0.0002;

void ExpectNear(const std::vector<GridPoint>& ours, const std::vector<GridPoint>& theirs,
                double tolerance, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    EXPECT_NEAR(ours[i].x, theirs[i].x, tolerance) << i;
    EXPECT_NEAR(ours[i].y, theirs[i].y, tolerance) << i;
  }
}

// Every side geographic or UTM, in both directions, on both grids, beside
// cs2cs between the EPSG systems with the same grid alone in its folder.
// Geographic ED50 goes into the shift as it is and geographic ETRS89 comes
// out as it is; a UTM ED50 side is NORVEX's own series, so cs2cs is given
// (or gives) the geographic ED50 that the series give (or take).
TEST(DatumShift, EveryCombinationAgreesWithCs2cs) {
  const Ed50Series ed50;
  struct GridCase {
    shipped::GridId grid;
    const char* option;
    std::vector<GridPoint> places;  // ED50 longitude, latitude
    int zone;
  };
  const GridCase grids[] = {
      {.grid = shipped::GridId::Ign,
       .option = "ign",
       .places = {{-3.70, 40.42}, {-2.46, 36.84}, {-1.0, 42.5}, {-4.5, 39.0}},
       .zone = 30},
      {.grid = shipped::GridId::Icgc,
       .option = "icgc",
       .places = {{2.17, 41.39}, {0.62, 41.62}, {1.5, 42.3}, {3.1, 42.1}},
       .zone = 31},
  };
  for (const GridCase& g : grids) {
    SCOPED_TRACE(g.option);
    const ProjTools proj(true, g.grid);
    const std::string zone = std::to_string(g.zone);
    const std::string ed50_utm = "EPSG:230" + zone, etrs89_utm = "EPSG:258" + zone;
    const std::string grid_file = shipped::GridOf(g.grid).file_name;
    EXPECT_NE(
        proj.BestOperation("EPSG:4230", "EPSG:4258", "1,41.2,1.2,41.4").find(grid_file),
        std::string::npos);
    const std::vector<std::string> rejilla = {"--rejilla", g.option};
    const auto with = [&](std::vector<std::string> args) {
      args.insert(args.begin() + 1, rejilla.begin(), rejilla.end());
      return args;
    };

    // ED50 to ETRS89.
    const std::vector<GridPoint>& geo50 = g.places;
    const std::vector<GridPoint> etrs89_geo =
        Swapped(proj.Cs2cs("EPSG:4230", "EPSG:4258", Swapped(geo50)));
    ExpectNear(Cli(with({"ed50-etrs89", "--formato-entrada", "GG.GGG", "--formato-salida",
                         "GG.GGG"}),
                   geo50),
               etrs89_geo, kDegrees, "geographic to geographic");
    std::vector<GridPoint> packed_out =
        Cli(with({"ed50-etrs89", "--formato-entrada", "GGMMSS.S", "--formato-salida",
                  "GGMMSS.S"}),
            Packed(geo50));
    for (GridPoint& p : packed_out) p = {UnpackSexagesimal(p.x), UnpackSexagesimal(p.y)};
    const std::vector<GridPoint> packed_in = Swapped(
        proj.Cs2cs("EPSG:4230", "EPSG:4258", Swapped([&] {
                     std::vector<GridPoint> d;
                     for (const GridPoint& p : Packed(geo50))
                       d.push_back({UnpackSexagesimal(p.x), UnpackSexagesimal(p.y)});
                     return d;
                   }())));
    ExpectNear(packed_out, packed_in, kDegrees, "packed to packed");
    const std::vector<GridPoint> etrs89_xy =
        proj.Cs2cs("EPSG:4230", etrs89_utm, Swapped(geo50));
    ExpectNear(
        Cli(with({"ed50-etrs89", "--formato-entrada", "GG.GGG", "--huso-salida", zone}),
            geo50),
        etrs89_xy, kMetres, "geographic to UTM");
    std::vector<GridPoint> ed50_xy, series_geo;
    for (const GridPoint& p : geo50) {
      ed50_xy.push_back(ed50.Grid(p.x, p.y, g.zone));
      const GeographicRadians r = GridToGeographic(ed50.k, ed50.zones, ed50_xy.back().x,
                                                   ed50_xy.back().y, g.zone);
      series_geo.push_back({RadiansToDegrees(r.lambda), RadiansToDegrees(r.phi)});
    }
    ExpectNear(
        Cli(with({"ed50-etrs89", "--huso-entrada", zone, "--formato-salida", "GG.GGG"}),
            ed50_xy),
        Swapped(proj.Cs2cs("EPSG:4230", "EPSG:4258", Swapped(series_geo))), kDegrees,
        "UTM to geographic");

    // ETRS89 to ED50, from the positions cs2cs gave.
    std::vector<GridPoint> geo89;
    for (const GridPoint& p : etrs89_geo)
      geo89.push_back({TruncateDegrees(p.x), TruncateDegrees(p.y)});
    const std::vector<GridPoint> back_geo =
        Swapped(proj.Cs2cs("EPSG:4258", "EPSG:4230", Swapped(geo89)));
    ExpectNear(Cli(with({"etrs89-ed50", "--formato-entrada", "GG.GGG", "--formato-salida",
                         "GG.GGG"}),
                   geo89),
               back_geo, kDegrees, "back, geographic to geographic");
    std::vector<GridPoint> back_series;
    for (const GridPoint& p : back_geo)
      back_series.push_back(ed50.Grid(p.x, p.y, g.zone));
    ExpectNear(
        Cli(with({"etrs89-ed50", "--formato-entrada", "GG.GGG", "--huso-salida", zone}),
            geo89),
        back_series, kMetres, "back, geographic to UTM");
    std::vector<GridPoint> xy89;
    for (const GridPoint& p : etrs89_xy)
      xy89.push_back({std::floor(p.x * 10000) / 10000, std::floor(p.y * 10000) / 10000});
    ExpectNear(
        Cli(with({"etrs89-ed50", "--huso-entrada", zone, "--formato-salida", "GG.GGG"}),
            xy89),
        Swapped(proj.Cs2cs(etrs89_utm, "EPSG:4230", xy89)), kDegrees,
        "back, UTM to geographic");
  }
}

// The direction and size of the shift, pinned: values that PROJ's cs2cs
// gives with the shipped grid alone in its folder (EPSG:4230, 4258, 25830,
// 25831), written here, so that a shift of the wrong sign or size fails
// NORVEX's own tests without any oracle at hand.
TEST(DatumShift, PinnedValuesOfEveryCommandAndGrid) {
  struct Pinned {
    std::vector<std::string> args;
    GridPoint in, out;
    double tolerance;
  };
  const Pinned cases[] = {
      {.args = {"ed50-etrs89", "--formato-entrada", "GG.GGG", "--formato-salida",
                "GG.GGG"},
       .in = {-3.7, 40.4},
       .out = {-3.7013087965, 40.3988182133},
       .tolerance = kDegrees},
      {.args = {"ed50-etrs89", "--formato-entrada", "GG.GGG", "--formato-salida",
                "GG.GGG"},
       .in = {2.65, 39.57},
       .out = {2.6488966299, 39.5688247561},
       .tolerance = kDegrees},
      {.args = {"ed50-etrs89", "--huso-salida", "30", "--formato-entrada", "GG.GGG"},
       .in = {-3.7, 40.4},
       .out = {440485.97295, 4472259.73389},
       .tolerance = kMetres},
      {.args = {"etrs89-ed50", "--formato-entrada", "GG.GGG", "--formato-salida",
                "GG.GGG"},
       .in = {-3.7, 40.4},
       .out = {-3.6986912140, 40.4011817440},
       .tolerance = kDegrees},
      {.args = {"etrs89-ed50", "--huso-entrada", "30", "--rejilla", "ign",
                "--formato-salida", "GG.GGG"},
       .in = {440000, 4474000},
       .out = {-3.7058899560, 40.4156418325},
       .tolerance = kDegrees},
      {.args = {"ed50-etrs89", "--rejilla", "icgc", "--formato-entrada", "GG.GGG",
                "--formato-salida", "GG.GGG"},
       .in = {2.17, 41.39},
       .out = {2.1688508446, 41.3888750890},
       .tolerance = kDegrees},
      {.args = {"ed50-etrs89", "--rejilla", "icgc", "--formato-entrada", "GG.GGG",
                "--huso-salida", "31"},
       .in = {2.17, 41.39},
       .out = {430511.22359, 4582260.59589},
       .tolerance = kMetres},
      {.args = {"etrs89-ed50", "--rejilla", "icgc", "--formato-entrada", "GG.GGG",
                "--formato-salida", "GG.GGG"},
       .in = {2.17, 41.39},
       .out = {2.1711491294, 41.3911248714},
       .tolerance = kDegrees},
  };
  for (const Pinned& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    ExpectNear(Cli(c.args, {c.in}), {c.out}, c.tolerance, "pinned");
  }
}

}  // namespace
}  // namespace norvex
