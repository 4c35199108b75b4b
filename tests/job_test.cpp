#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <locale>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/cuts.hpp"
#include "files/point_table.hpp"
#include "files/replacement_file.hpp"
#include "geodesy/domain.hpp"
#include "geodesy/transverse_mercator.hpp"
#include "job/conversion_job.hpp"
#include "job/file_pipeline.hpp"
#include "support/acl_text.hpp"
#include "support/expected_texts.hpp"
#include "support/failing_allocation.hpp"
#include "support/failing_calls.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "texts/job_failure.hpp"

namespace norvex {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using namespace testing::expected;

// Records what the job asks of its view; the report is kept as the results
// box would hold it, lines joined by CR LF.
class RecordingView : public JobView {
 public:
  struct Message {
    MessageKind kind;
    std::string text;
  };
  std::vector<Message> messages;
  std::vector<FocusTarget> focus;
  std::string report = "informe anterior";
  std::vector<std::string> report_steps;  // the box after each change

  void ShowMessage(MessageKind kind, const std::string& text) override {
    messages.push_back({kind, text});
  }
  void MoveFocus(FocusTarget target) override { focus.push_back(target); }
  void ClearReport() override { Change(""); }
  void SetReport(const std::string& line) override { Change(line); }
  void AppendReport(const std::string& line) override { Change(report + "\r\n" + line); }

 private:
  void Change(std::string text) {
    report = std::move(text);
    report_steps.push_back(report);
  }
};

class JobTest : public ::testing::Test {
 protected:
  TempDir dir;
  RecordingView view;
  const std::string in = dir / "in.txt";
  const std::string out = dir / "out.txt";

  JobRequest Request(ConversionMode mode) const {
    JobRequest r;
    r.input_file = in;
    r.output_file = out;
    r.input_zone = "29";
    r.output_zone = "30";
    r.mode = mode;
    return r;
  }
};

// The job showed one message, of this kind and with this text.
void ExpectOnlyMessage(const RecordingView& v, MessageKind kind,
                       const std::string& text) {
  ASSERT_EQ(v.messages.size(), 1u);
  EXPECT_EQ(v.messages[0].kind, kind);
  EXPECT_EQ(v.messages[0].text, text);
}

const std::string kUnchanged = std::string("\n") + kOutputUnchanged;

struct CheckCase {
  ConversionMode mode = ConversionMode::ZoneChange;
  std::string in_zone, out_zone;
  // Unset: the test's own in.txt and out.txt.
  std::optional<std::string> in_file{}, out_file{};
  std::string message{};  // empty: the request passes the four checks
  FocusTarget focus{};
};

TEST_F(JobTest, RequestChecksInTheirOrder) {
  WriteFile(in, "X,Y\r\n");
  const auto in_list = FocusTarget::InputZone;
  const auto out_list = FocusTarget::OutputZone;
  const CheckCase cases[] = {
      {.in_zone = "1", .out_zone = "60"},
      {.in_zone = "29.4", .out_zone = "30"},
      {.in_zone = " 29 ", .out_zone = "\t30.0"},
      {.in_zone = "0", .out_zone = "30", .message = kBadInputZone, .focus = in_list},
      {.in_zone = "61", .out_zone = "30", .message = kBadInputZone, .focus = in_list},
      {.in_zone = "-5", .out_zone = "30", .message = kBadInputZone, .focus = in_list},
      {.in_zone = "0.5", .out_zone = "30", .message = kBadInputZone, .focus = in_list},
      {.in_zone = "0.99", .out_zone = "30", .message = kBadInputZone, .focus = in_list},
      {.in_zone = "", .out_zone = "30", .message = kBadInputZone, .focus = in_list},
      {.in_zone = "abc", .out_zone = "30", .message = kBadInputZone, .focus = in_list},
      {.in_zone = "29,5", .out_zone = "30", .message = kBadInputZone, .focus = in_list},
      {.in_zone = "0x1E", .out_zone = "30", .message = kBadInputZone, .focus = in_list},
      {.in_zone = "1e1", .out_zone = "30", .message = kBadInputZone, .focus = in_list},
      {.in_zone = "29", .out_zone = "60.4", .message = kBadOutputZone, .focus = out_list},
      {.in_zone = "29",
       .out_zone = "60.01",
       .message = kBadOutputZone,
       .focus = out_list},
      {.in_zone = "29",
       .out_zone = "treinta",
       .message = kBadOutputZone,
       .focus = out_list},
      // The first failing check is the only one reported.
      {.in_zone = "0",
       .out_zone = "0",
       .in_file = "",
       .out_file = "",
       .message = kBadInputZone,
       .focus = in_list},
      {.in_zone = "29",
       .out_zone = "30",
       .in_file = "",
       .out_file = "",
       .message = kNoInputFile,
       .focus = out_list},
      {.in_zone = "29",
       .out_zone = "30",
       .out_file = "",
       .message = kNoOutputFile,
       .focus = out_list},
      // A name of blanks is a name.
      {.in_zone = "29", .out_zone = "30", .out_file = dir / "   "},
      // The list the mode hides is checked all the same.
      {.mode = ConversionMode::UtmToGeographic,
       .in_zone = "29",
       .out_zone = "61",
       .message = kBadOutputZone,
       .focus = out_list},
      {.mode = ConversionMode::GeographicToUtm,
       .in_zone = "xx",
       .out_zone = "30",
       .message = kBadInputZone,
       .focus = in_list},
  };
  for (const CheckCase& c : cases) {
    RecordingView v;
    JobRequest r = Request(c.mode);
    r.input_zone = c.in_zone;
    r.output_zone = c.out_zone;
    r.input_file = c.in_file.value_or(in);
    r.output_file = c.out_file.value_or(out);
    r.input_format = r.output_format = AngleFormat::DecimalDegrees;
    const JobOutcome outcome = RunConversionJob(r, v);
    const std::string label = c.in_zone + " | " + c.out_zone + " | " + r.output_file;
    if (c.message.empty()) {
      EXPECT_EQ(outcome, JobOutcome::Completed) << label;
      continue;
    }
    EXPECT_EQ(outcome, JobOutcome::Rejected) << label;
    SCOPED_TRACE(label);
    ExpectOnlyMessage(v, MessageKind::Warning, c.message);
    EXPECT_EQ(v.focus, std::vector<FocusTarget>{c.focus}) << label;
    EXPECT_EQ(v.report, "informe anterior") << label;
  }
  std::filesystem::remove(dir / "   ");
  std::filesystem::remove(out);
}

TEST_F(JobTest, MissingAngleFormatIsAWarningThatTouchesNothing) {
  WriteFile(in, "X,Y\r\n500000,0\r\n");
  const std::pair<ConversionMode, std::string> cases[] = {
      {ConversionMode::UtmToGeographic, kNoOutputFormat},
      {ConversionMode::GeographicToUtm, kNoInputFormat},
  };
  for (const auto& [mode, message] : cases) {
    RecordingView v;
    JobRequest r = Request(mode);
    // The format of the other direction does not count.
    (mode == ConversionMode::UtmToGeographic ? r.input_format : r.output_format) =
        AngleFormat::DecimalDegrees;
    EXPECT_EQ(RunConversionJob(r, v), JobOutcome::Rejected);
    ExpectOnlyMessage(v, MessageKind::Warning, message);
    EXPECT_EQ(v.focus, std::vector<FocusTarget>{FocusTarget::Window});
    EXPECT_EQ(v.report, "informe anterior");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // The zone change asks for no format at all.
  EXPECT_EQ(RunConversionJob(Request(ConversionMode::ZoneChange), view),
            JobOutcome::Completed);
}

// The request checks come before the format checks: a request with both
// faults gets the request warning; acceptance is pure and touches nothing.
TEST_F(JobTest, FormatChecksComeAfterTheRequestChecks) {
  const auto to_geo = ConversionMode::UtmToGeographic;
  const auto to_utm = ConversionMode::GeographicToUtm;
  struct Case {
    ConversionMode mode;
    std::string in_zone;
    std::string out_file;
    std::optional<std::string_view> message{};  // nullopt: the request passes
  };
  const Case cases[] = {
      {.mode = to_geo, .in_zone = "0", .out_file = out, .message = kBadInputZone},
      {.mode = to_utm, .in_zone = "29", .out_file = "", .message = kNoOutputFile},
      {.mode = to_geo, .in_zone = "29", .out_file = out, .message = kNoOutputFormat},
      {.mode = to_utm, .in_zone = "29", .out_file = out, .message = kNoInputFormat},
      // Accepted: the job holds the zone its text selects, 30.5 -> 30 (even).
      {.mode = ConversionMode::ZoneChange, .in_zone = "30.5", .out_file = out},
  };
  for (const Case& c : cases) {
    JobRequest r = Request(c.mode);
    r.input_zone = c.in_zone;
    r.output_file = c.out_file;
    const Acceptance accepted = AcceptRequest(r);
    const Rejection* rejection = std::get_if<Rejection>(&accepted);
    ASSERT_EQ(rejection != nullptr, c.message.has_value()) << c.in_zone << c.out_file;
    if (rejection) {
      EXPECT_EQ(rejection->message, *c.message);
    } else {
      EXPECT_EQ(std::get<ConversionJob>(accepted).input_zone, 30);
      EXPECT_EQ(std::get<ConversionJob>(accepted).request.input_zone, "30.5");
    }
  }
  EXPECT_EQ(dir.EntryCount(), 0);
}

struct RunCase {
  const char* what;
  ConversionMode mode;
  std::optional<AngleFormat> in_format{}, out_format{};
  std::string in_zone, out_zone;
  std::string input;
  std::string output;
  std::vector<std::string> report;  // with "OUT" for the output file name
};

TEST_F(JobTest, EachRunWritesItsFileAndReport) {
  const auto packed = AngleFormat::PackedSexagesimal;
  const auto decimal = AngleFormat::DecimalDegrees;
  const RunCase cases[] = {
      {.what = "UTM to geographic, decimal",
       .mode = ConversionMode::UtmToGeographic,
       .out_format = decimal,
       .in_zone = "30",
       .out_zone = "30",
       .input = "X30,Y30\r\n440000,4474000\r\n700000,4500000\r\n500000,0\r\n",
       .output =
           "LONGITUD,LATITUD\r\n-3.70715979,40.41376501\r\n-0.63545118,40.6259397\r\n"
           "-3,0\r\n",
       .report = {"Cambio de coordenadas UTM a Geográficas",
                  "Formato GG.GGG.............", "Huso de entrada 30",
                  "Resultados x,y (UTM)=> Longitud, Latitud (G.GGG) =>....en OUT....",
                  "Calculo finalizado......"}},
      {.what = "UTM to geographic, packed",
       .mode = ConversionMode::UtmToGeographic,
       .in_format = decimal,
       .out_format = packed,
       .in_zone = "30",
       .out_zone = "30",
       .input = "X30,Y30\r\n500000,4428236\r\n",
       .output = "LONGITUD,LATITUD\r\n-30000,400013.067208\r\n",
       .report = {"Cambio de coordenadas UTM a Geográficas", "Formato GGMMSS.S .......",
                  "Huso de entrada 30",
                  "Resultados x,y (UTM)=> Longitud, Latitud (GG,MM,SS)....en OUT....",
                  "Calculo finalizado......"}},
      {.what = "geographic to UTM, decimal",
       .mode = ConversionMode::GeographicToUtm,
       .in_format = decimal,
       .in_zone = "29",
       .out_zone = "30",
       .input = "LONGITUD,LATITUD\r\n-3.5,40.5\r\n-9,45\r\n-15,60\r\n",
       .output = "X30,Y30\r\n457631.0656,4483452.2852\r\n27086.2331,5000584.5446\r\n"
                 "-166893.9068,6712381.1185\r\n",
       .report = {"Cambio de coordenadas Geográficas a UTM", "Huso de salida 30",
                  "Formato de entrada en GG.GGG ....",
                  "Resultados Longitud, Latitud => x,y (UTM) ....en OUT",
                  "Calculo finalizado."}},
      {.what = "geographic to UTM, packed, south of the equator",
       .mode = ConversionMode::GeographicToUtm,
       .in_format = packed,
       .out_format = decimal,
       .in_zone = "29",
       .out_zone = "31",
       .input = "LONGITUD,LATITUD\r\n23000,-331500\r\n",
       .output = "X31,Y31\r\n453421.9849,-3679170.371\r\n",
       .report = {"Cambio de coordenadas Geográficas a UTM", "Huso de salida 31",
                  "Formato de entrada en GGMMSS.SS....",
                  "Resultados Longitud, Latitud => x,y (UTM) ....en OUT",
                  "Calculo finalizado."}},
      {.what = "zone change",
       .mode = ConversionMode::ZoneChange,
       .in_format = packed,
       .out_format = packed,
       .in_zone = "30",
       .out_zone = "31",
       .input = "X30,Y30\r\n700000,4400000\r\n500000,0\r\n650000,-3500000\r\n",
       .output = "X31,Y31\r\n185725.8138,4403827.792\r\n-168908.0355,0\r\n"
                 "80751.4151,-3507401.3362\r\n",
       .report = {"Cambio de huso UTM", "Cambio del huso 30 al huso 31",
                  "Resultados x,y (UTM) => x',y'(UTM).... en OUT....",
                  "Calculo finalizado."}},
      {.what = "a zone typed with a half selects the even zone; the text stays as typed",
       .mode = ConversionMode::ZoneChange,
       .in_zone = "29",
       .out_zone = "29.5",
       .input = "h\r\n650000,4200000\r\n",
       .output = "X29.5,Y29.5\r\n122632.4709,4207327.0062\r\n",
       .report = {"Cambio de huso UTM", "Cambio del huso 29 al huso 29.5",
                  "Resultados x,y (UTM) => x',y'(UTM).... en OUT....",
                  "Calculo finalizado."}},
      {.what = "blanks around a zone stay in the report, not in the header",
       .mode = ConversionMode::ZoneChange,
       .in_zone = " 29",
       .out_zone = "30 ",
       .input = "h\r\n650000,4200000\r\n",
       .output = "X30,Y30\r\n122632.4709,4207327.0062\r\n",
       .report = {"Cambio de huso UTM", "Cambio del huso  29 al huso 30 ",
                  "Resultados x,y (UTM) => x',y'(UTM).... en OUT....",
                  "Calculo finalizado."}},
      {.what = "header only",
       .mode = ConversionMode::ZoneChange,
       .in_zone = "31",
       .out_zone = "30",
       .input = "X31,Y31\r\n",
       .output = "X30,Y30\r\n",
       .report = {"Cambio de huso UTM", "Cambio del huso 31 al huso 30",
                  "Resultados x,y (UTM) => x',y'(UTM).... en OUT....",
                  "Calculo finalizado."}},
  };
  for (const RunCase& c : cases) {
    RecordingView v;
    WriteFile(in, c.input);
    JobRequest r = Request(c.mode);
    r.input_zone = c.in_zone;
    r.output_zone = c.out_zone;
    r.input_format = c.in_format;
    r.output_format = c.out_format;
    EXPECT_EQ(RunConversionJob(r, v), JobOutcome::Completed) << c.what;
    EXPECT_EQ(ReadFile(out), c.output) << c.what;

    std::string report;
    for (std::string line : c.report) {
      if (const auto at = line.find("OUT"); at != std::string::npos)
        line.replace(at, 3, out);
      report += (report.empty() ? "" : "\r\n") + line;
    }
    EXPECT_EQ(v.report, report) << c.what;
    SCOPED_TRACE(c.what);
    ExpectOnlyMessage(v, MessageKind::Completion, kCompleted);
    EXPECT_TRUE(v.focus.empty());
    EXPECT_EQ(dir.EntryCount(), 2) << c.what;
  }
}

TEST_F(JobTest, ReportShowsLineByLine) {
  WriteFile(in, "h\r\n-3.5,40.5\r\n");
  JobRequest r = Request(ConversionMode::GeographicToUtm);
  r.input_format = AngleFormat::DecimalDegrees;
  ASSERT_EQ(RunConversionJob(r, view), JobOutcome::Completed);
  ASSERT_EQ(view.report_steps.size(), 6u);
  EXPECT_EQ(view.report_steps[0], "");
  EXPECT_EQ(view.report_steps[1], "Cambio de coordenadas Geográficas a UTM");
  EXPECT_EQ(view.report_steps[2],
            "Cambio de coordenadas Geográficas a UTM\r\nHuso de salida 30");
}

// A user's regional settings with a decimal comma change no number text.
TEST_F(JobTest, NumbersIgnoreTheLocale) {
  struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
  WriteFile(in, "h\r\n440000.0,4474000\r\n");
  JobRequest r = Request(ConversionMode::UtmToGeographic);
  r.input_zone = "30.0";
  r.output_format = AngleFormat::DecimalDegrees;
  const JobOutcome outcome = RunConversionJob(r, view);
  std::locale::global(previous);
  EXPECT_EQ(outcome, JobOutcome::Completed);
  EXPECT_EQ(ReadFile(out), "LONGITUD,LATITUD\r\n-3.70715979,40.41376501\r\n");
}

// The input named again as the output, directly, through a link or by a
// hard link, ends the job on its failure path before anything is read or
// written: replaced by its results, it would be converted twice by the next
// press of "Calcular".
TEST_F(JobTest, OutputThatIsTheInputIsRefused) {
  const std::string points = "X29,Y29\r\n650000,4200000\r\n";
  WriteFile(in, points);
  std::filesystem::create_symlink(in, dir / "link.txt");
  std::filesystem::create_hard_link(in, dir / "hard.txt");
  for (const std::string& target : {in, dir / "link.txt", dir / "hard.txt"}) {
    SCOPED_TRACE(target);
    RecordingView v;
    JobRequest r = Request(ConversionMode::ZoneChange);
    r.output_file = target;
    EXPECT_EQ(RunConversionJob(r, v), JobOutcome::Failed);
    ExpectOnlyMessage(v, MessageKind::Failure,
                      "No se puede crear el fichero de salida: " + target +
                          ": es el mismo fichero que el de entrada" + kUnchanged);
    EXPECT_EQ(ReadFile(in), points);
    EXPECT_EQ(dir.EntryCount(), 3);
  }
}

TEST_F(JobTest, AnOutputReadsBackAsTheSamePoints) {
  WriteFile(in, "X30,Y30\r\n700000,4400000\r\n500000,0\r\n650000,-3500000\r\n");
  JobRequest r = Request(ConversionMode::ZoneChange);
  r.input_zone = "30";
  r.output_zone = "31";
  ASSERT_EQ(RunConversionJob(r, view), JobOutcome::Completed);
  const auto table = ReadPointTable(out);
  const std::pair<double, double> expected[] = {
      {185725.8138, 4403827.792}, {-168908.0355, 0}, {80751.4151, -3507401.3362}};
  ASSERT_EQ(table.rows.size(), std::size(expected));
  for (std::size_t r = 0; r < std::size(expected); ++r) {
    EXPECT_EQ(table.rows[r].first, expected[r].first) << r;
    EXPECT_EQ(table.rows[r].second, expected[r].second) << r;
  }
}

std::string ManyPoints(int count, int bad_point) {
  std::string s = "X29,Y29\r\n";
  for (int i = 1; i <= count; ++i) {
    s += i == bad_point ? "1e300,4400000\r\n"
                        : std::to_string(400000 + i) + ",4400000\r\n";
  }
  return s;
}

struct FailureCase {
  const char* what;
  ConversionMode mode;
  std::optional<std::string> input{};  // none: no input file at all
  std::string message;
  std::string report;  // what the box holds after the failure
};

TEST_F(JobTest, FailureLeavesTheOutputAsItWasAndSaysWhy) {
  const std::string opening =
      "Cambio de coordenadas Geográficas a UTM\r\nHuso de salida 30\r\nFormato de "
      "entrada en "
      "GG.GGG ....";
  const FailureCase cases[] = {
      {.what = "missing input, zone change",
       .mode = ConversionMode::ZoneChange,
       .message =
           "No se puede abrir el fichero de entrada: " + in + ": el fichero no existe",
       .report = "informe anterior"},
      {.what = "missing input, UTM to geographic",
       .mode = ConversionMode::UtmToGeographic,
       .message =
           "No se puede abrir el fichero de entrada: " + in + ": el fichero no existe",
       .report = "informe anterior"},
      {.what = "missing input, geographic to UTM",
       .mode = ConversionMode::GeographicToUtm,
       .message =
           "No se puede abrir el fichero de entrada: " + in + ": el fichero no existe",
       .report = opening},
      {.what = "empty input",
       .mode = ConversionMode::ZoneChange,
       .input = "",
       .message = "El fichero de entrada está vacío: " + in,
       .report = "informe anterior"},
      {.what = "too many points",
       .mode = ConversionMode::ZoneChange,
       .input = ManyPoints(10001, 0),
       .message = kTooManyPoints,
       .report = "informe anterior"},
      // Values that once overflowed the series are now refused before it.
      {.what = "an impossible easting at the 500th point",
       .mode = ConversionMode::ZoneChange,
       .input = ManyPoints(600, 500),
       .message =
           "El punto 500 (línea 501 del fichero de entrada) está fuera del dominio: "
           "este 1e+300",
       .report = "informe anterior"},
      {.what = "an impossible easting, UTM to geographic",
       .mode = ConversionMode::UtmToGeographic,
       .input = ManyPoints(3, 2),
       .message = "El punto 2 (línea 3 del fichero de entrada) está fuera del dominio: "
                  "este 1e+300",
       .report = "informe anterior"},
      {.what = "a northing no footpoint reaches",
       .mode = ConversionMode::ZoneChange,
       .input = "h\r\n500000,1014000000000\r\n",
       .message = "El punto 1 (línea 2 del fichero de entrada) está fuera del dominio: "
                  "norte 1014000000000",
       .report = "informe anterior"},
      {.what = "an impossible longitude, geographic to UTM",
       .mode = ConversionMode::GeographicToUtm,
       .input = "h\r\n1e300,40\r\n",
       .message = "El punto 1 (línea 2 del fichero de entrada) está fuera del dominio: "
                  "longitud 1e+300",
       .report = opening},
  };
  for (const FailureCase& c : cases) {
    RecordingView v;
    std::filesystem::remove(in);
    if (c.input) WriteFile(in, *c.input);
    WriteFile(out, "resultado anterior\r\n");
    JobRequest r = Request(c.mode);
    r.input_format = r.output_format = AngleFormat::DecimalDegrees;
    EXPECT_EQ(RunConversionJob(r, v), JobOutcome::Failed) << c.what;
    SCOPED_TRACE(c.what);
    ExpectOnlyMessage(v, MessageKind::Failure, c.message + kUnchanged);
    EXPECT_EQ(v.report, c.report) << c.what;
    EXPECT_EQ(ReadFile(out), "resultado anterior\r\n") << c.what;
    EXPECT_EQ(dir.EntryCount(), c.input ? 2 : 1) << c.what;
  }
}

// The text of v - 0.0001 for a whole number v.
std::string TenthMillimetreBelow(long v) {
  return v > 0 ? std::to_string(v - 1) + ".9999" : "-" + std::to_string(-v) + ".0001";
}

// The points are converted on all cores, in runs of consecutive points
// joined in point order: each record is its own point's, in the point's
// place.  A change into the same zone of a point within 50 km of the central
// meridian and 8000 km of the equator, in whole metres, gives it back
// unchanged or 0.0001 m lower in each coordinate (the series undo each
// other to 0.000002 m there); every point here has its own northing.
TEST_F(JobTest, AllCoresWriteEachPointsRecordInItsPlace) {
  std::string input = "X30,Y30\r\n";
  std::vector<std::pair<long, long>> points;
  for (long i = 0; i < kMaxPoints; ++i) {
    points.emplace_back(450001 + i * 7919 % 99999, -7999999 + i * 1599);
    input += std::to_string(points.back().first) + "," +
             std::to_string(points.back().second) + "\r\n";
  }
  WriteFile(in, input);
  JobRequest r = Request(ConversionMode::ZoneChange);
  r.input_zone = "30";
  ASSERT_EQ(RunConversionJob(r, view), JobOutcome::Completed);
  const std::string written = ReadFile(out);
  ASSERT_EQ(written.rfind("X30,Y30\r\n", 0), 0u);
  std::size_t at = 9;
  long wrong = 0;
  std::string first_wrong;
  for (const auto& [x, y] : points) {
    const std::size_t end = written.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "no record for " << x << "," << y;
    const std::string record = written.substr(at, end - at);
    at = end + 2;
    const std::size_t comma = record.find(',');
    const std::string first = record.substr(0, comma);
    const std::string second = record.substr(comma + 1);
    if ((first != std::to_string(x) && first != TenthMillimetreBelow(x)) ||
        (second != std::to_string(y) && second != TenthMillimetreBelow(y))) {
      if (wrong++ == 0)
        first_wrong = record + " for " + std::to_string(x) + "," + std::to_string(y);
    }
  }
  EXPECT_EQ(wrong, 0) << "first: " << first_wrong;
  EXPECT_EQ(at, written.size());
}

// Whichever block or worker meets a failing point first, the job reports
// the lowest one; a later point may fail while an earlier one goes well.
// Points 100 and 1500 lie in the first block the job reads and, wherever
// two cores or more share the block, in two of its runs.
TEST_F(JobTest, TheLowestFailingPointIsReported) {
  const int half = kMaxPoints / 2;  // two failing points side by side
  const struct {
    std::vector<int> bad;
    int reported;
  } cases[] = {
      {{100, 1500}, 100},       {{3000, 9000}, 3000},       {{9000}, 9000},
      {{half + 1, half}, half}, {{kMaxPoints}, kMaxPoints},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported);
    std::string input = "X29,Y29\r\n";
    for (int i = 1; i <= kMaxPoints; ++i) {
      const bool bad = std::find(c.bad.begin(), c.bad.end(), i) != c.bad.end();
      input += bad ? "1e300,4400000\r\n" : std::to_string(400000 + i) + ",4400000\r\n";
    }
    WriteFile(in, input);
    WriteFile(out, "resultado anterior\r\n");
    RecordingView v;
    EXPECT_EQ(RunConversionJob(Request(ConversionMode::ZoneChange), v),
              JobOutcome::Failed);
    const std::string n = std::to_string(c.reported);
    ExpectOnlyMessage(v, MessageKind::Failure,
                      "El punto " + n + " (línea " + std::to_string(c.reported + 1) +
                          " del fichero de entrada) está fuera del dominio: este 1e+300" +
                          kUnchanged);
    EXPECT_EQ(ReadFile(out), "resultado anterior\r\n");
    EXPECT_EQ(dir.EntryCount(), 2);
  }
}

// The window's job reads its whole input before any point can fail: a
// fault of the file anywhere in it comes before a point that is no
// position, even though the blocks are converted as they are read.
// Without the limit the job streams, and the first fault met ends it.
TEST_F(JobTest, AFaultOfTheFileComesBeforeAFailingPointInTheWindowsJob) {
  std::string input = "X29,Y29\r\n";
  for (int i = 1; i < 9000; ++i) {
    input += i == 10 ? "1e300,4400000\r\n" : std::to_string(400000 + i) + ",4400000\r\n";
  }
  const std::string read_fault = input + "abc,4400000\r\n";
  const std::string too_many = input + ManyPoints(1002, 0).substr(9);
  // A fault in a later block than the point's.
  const std::string far_fault =
      input + ManyPoints(20000, 0).substr(9) + "abc,4400000\r\n";
  const std::string point_10 =
      "El punto 10 (línea 11 del fichero de entrada) está fuera del dominio: este 1e+300";
  const struct {
    const std::string& input;
    bool unlimited;
    std::string message;
  } cases[] = {
      {.input = read_fault,
       .unlimited = false,
       .message =
           std::string("Línea 9001 del fichero de entrada: «abc» no es un número.") +
           testing::expected::kTextColumnWindow},
      {.input = too_many, .unlimited = false, .message = kTooManyPoints},
      {.input = far_fault, .unlimited = true, .message = point_10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    WriteFile(in, c.input);
    RecordingView v;
    JobRequest r = Request(ConversionMode::ZoneChange);
    r.unlimited = c.unlimited;
    EXPECT_EQ(RunConversionJob(r, v), JobOutcome::Failed);
    ExpectOnlyMessage(v, MessageKind::Failure, c.message + kUnchanged);
  }
}

struct DomainCase {
  ConversionMode mode;
  std::optional<AngleFormat> in_format{};
  std::string point;      // the second point of the file; the first is sound
  std::string refused{};  // what the message names; empty: the point converts
};

// A pair that is no position is refused before its conversion, naming the
// coordinate and its value as the file holds it; the bounds themselves
// convert.  The northing bound is k0 times the meridian arc of the pole,
// 0.9996 * 10002288.3007 m = 9998287.38538 m.
TEST_F(JobTest, PointsOutsideTheDomainAreRefused) {
  const auto geo = ConversionMode::GeographicToUtm;
  const auto to_geo = ConversionMode::UtmToGeographic;
  const auto zones = ConversionMode::ZoneChange;
  const auto packed = AngleFormat::PackedSexagesimal;
  const auto decimal = AngleFormat::DecimalDegrees;
  const DomainCase cases[] = {
      {.mode = geo, .in_format = decimal, .point = "-3,91", .refused = "latitud 91"},
      {.mode = geo,
       .in_format = decimal,
       .point = "-3,-90.000001",
       .refused = "latitud -90.000001"},
      {.mode = geo,
       .in_format = decimal,
       .point = "-3,90.000001",
       .refused = "latitud 90.000001"},
      {.mode = geo,
       .in_format = decimal,
       .point = "180.000001,40",
       .refused = "longitud 180.000001"},
      {.mode = geo,
       .in_format = decimal,
       .point = "-180.000001,40",
       .refused = "longitud -180.000001"},
      {.mode = geo, .in_format = decimal, .point = "-3,1000", .refused = "latitud 1000"},
      {.mode = geo,
       .in_format = decimal,
       .point = "180.5,40",
       .refused = "longitud 180.5"},
      {.mode = geo,
       .in_format = decimal,
       .point = "-1e300,1e300",
       .refused = "longitud -1e+300"},
      {.mode = geo, .in_format = decimal, .point = "-180,90"},
      {.mode = geo, .in_format = decimal, .point = "180,-90"},
      // Packed angles are bounded once unpacked: 90 00' 00.36" is past the pole.
      {.mode = geo,
       .in_format = packed,
       .point = "-30000,910000",
       .refused = "latitud 910000"},
      {.mode = geo,
       .in_format = packed,
       .point = "-30000,900000.36",
       .refused = "latitud 900000.36"},
      {.mode = geo,
       .in_format = packed,
       .point = "1803000,400000",
       .refused = "longitud 1803000"},
      {.mode = geo, .in_format = packed, .point = "-1800000,900000"},
      {.mode = geo, .in_format = packed, .point = "-1795960,895960"},
      {.mode = to_geo, .point = "-1e9,4400000", .refused = "este -1000000000"},
      {.mode = to_geo, .point = "1500000.0001,4400000", .refused = "este 1500000.0001"},
      {.mode = to_geo, .point = "-500000.001,4400000", .refused = "este -500000.001"},
      {.mode = to_geo, .point = "500000,9998287.3864", .refused = "norte 9998287.3864"},
      {.mode = to_geo, .point = "500000,1e300", .refused = "norte 1e+300"},
      {.mode = to_geo, .point = "500000,9998287.3855", .refused = "norte 9998287.3855"},
      {.mode = to_geo, .point = "-500000,0"},
      {.mode = to_geo, .point = "500000,-9998287.3853"},
      {.mode = zones, .point = "-500000.0001,0", .refused = "este -500000.0001"},
      {.mode = zones, .point = "500000,-9998287.3855", .refused = "norte -9998287.3855"},
      {.mode = zones, .point = "1500000,0"},
      {.mode = zones, .point = "500000,9998287.3853"},
  };
  for (const DomainCase& c : cases) {
    SCOPED_TRACE(c.point);
    RecordingView v;
    WriteFile(in, "h\r\n-3,40\r\n" + c.point + "\r\n");
    WriteFile(out, "resultado anterior\r\n");
    JobRequest r = Request(c.mode);
    r.input_format = c.in_format;
    r.output_format = AngleFormat::DecimalDegrees;
    if (c.mode != geo) WriteFile(in, "h\r\n500000,4400000\r\n" + c.point + "\r\n");
    const JobOutcome outcome = RunConversionJob(r, v);
    ASSERT_EQ(v.messages.size(), 1u);
    if (c.refused.empty()) {
      EXPECT_EQ(outcome, JobOutcome::Completed) << v.messages[0].text;
      continue;
    }
    EXPECT_EQ(outcome, JobOutcome::Failed);
    EXPECT_EQ(v.messages[0].text,
              "El punto 2 (línea 3 del fichero de entrada) está fuera del dominio: " +
                  c.refused + kUnchanged);
    EXPECT_EQ(ReadFile(out), "resultado anterior\r\n");
  }
}

// A packed angle whose minutes pass 59, or its seconds 60, is no angle: 40 70'
// would be read as 41 10'.  Exactly 60 seconds is what the packing writes
// when the minutes come out a hair below a whole number (1.15 degrees is
// written 10860), and reads back.
TEST_F(JobTest, PackedAnglesMustBeAngles) {
  const struct {
    std::string point;
    std::string refused;
  } cases[] = {
      {.point = "-30000,407000", .refused = "407000"},
      {.point = "-36000,400000", .refused = "-36000"},
      {.point = "-30000,403060.5", .refused = "403060.5"},
      {.point = "-3000.5,-405960.1", .refused = "-405960.1"},
      {.point = "10860,405959.99", .refused = ""},
      {.point = "-10860,-403060", .refused = ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    RecordingView v;
    WriteFile(in, "h\r\n-30000,400000\r\n" + c.point + "\r\n");
    JobRequest r = Request(ConversionMode::GeographicToUtm);
    r.input_format = AngleFormat::PackedSexagesimal;
    const JobOutcome outcome = RunConversionJob(r, v);
    ASSERT_EQ(v.messages.size(), 1u);
    if (c.refused.empty()) {
      EXPECT_EQ(outcome, JobOutcome::Completed) << v.messages[0].text;
      continue;
    }
    EXPECT_EQ(outcome, JobOutcome::Failed);
    EXPECT_EQ(v.messages[0].text,
              "El punto 2 (línea 3 del fichero de entrada): " + c.refused +
                  " no es un ángulo GGMMSS.S: sus minutos o sus "
                  "segundos llegan a 60" +
                  kUnchanged);
  }
}

struct ResultDomainCase {
  const char* what;
  ConversionMode mode;
  std::string input_zone, output_zone;
  std::string point;    // the only point of the file
  std::string refused;  // what the message says after "queda fuera del dominio"
};

// The smallest longitude on the equator whose easting in zone 30, as it is
// written, lies past 1000 km east of the central meridian (found by
// bisection on the program's own series), and the one just before it.
std::pair<double, double> LongitudesAroundTheEastingBound() {
  const EllipsoidConstants k = BuildEllipsoidConstants();
  const ZoneMeridianTable zones = BuildZoneMeridianTable();
  double inside = -3.0;
  double outside = 12.0;
  while (std::nextafter(inside, outside) != outside) {
    const double mid = inside + (outside - inside) / 2;
    if (mid == inside || mid == outside) break;
    const double x =
        FloorTenthMillimetre(GeographicDegreesToGrid(k, zones, mid, 0.0, 30).x);
    (EastingInDomain(x) ? inside : outside) = mid;
  }
  return {inside, outside};
}

std::string Shortest(double v) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// A result that is no position is refused like an input that is none, and
// named in the output zone; so every output file is a valid input file.
TEST_F(JobTest, ResultsOutsideTheDomainAreRefused) {
  const auto [inside, outside] = LongitudesAroundTheEastingBound();
  const ResultDomainCase cases[] = {
      {.what = "zone 29 into zone 1",
       .mode = ConversionMode::ZoneChange,
       .input_zone = "29",
       .output_zone = "1",
       .point = "650000,4200000",
       .refused = " en el huso 1: norte 74820147.3156"},
      {.what = "Madrid into zone 1",
       .mode = ConversionMode::GeographicToUtm,
       .input_zone = "29",
       .output_zone = "1",
       .point = "-3.7,40.4",
       .refused = " en el huso 1: este -7457291.075"},
      {.what = "the series far off near the pole",
       .mode = ConversionMode::UtmToGeographic,
       .input_zone = "1",
       .output_zone = "30",
       .point = "1500000,9998000",
       .refused = ": longitud 5.845734527687728e+18"},
      {.what = "just past the easting bound",
       .mode = ConversionMode::GeographicToUtm,
       .input_zone = "29",
       .output_zone = "30",
       .point = Shortest(outside) + ",0",
       .refused = " en el huso 30: este 1500000.0001"},
      {.what = "at the easting bound",
       .mode = ConversionMode::GeographicToUtm,
       .input_zone = "29",
       .output_zone = "30",
       .point = Shortest(inside) + ",0",
       .refused = ""},
  };
  for (const ResultDomainCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingView v;
    WriteFile(in, "h\r\n" + c.point + "\r\n");
    WriteFile(out, "resultado anterior\r\n");
    JobRequest r = Request(c.mode);
    r.input_zone = c.input_zone;
    r.output_zone = c.output_zone;
    r.input_format = r.output_format = AngleFormat::DecimalDegrees;
    const JobOutcome outcome = RunConversionJob(r, v);
    if (c.refused.empty()) {
      EXPECT_EQ(outcome, JobOutcome::Completed);
      EXPECT_EQ(ReadFile(out), "X30,Y30\r\n1500000,0\r\n");
      continue;
    }
    EXPECT_EQ(outcome, JobOutcome::Failed);
    ExpectOnlyMessage(
        v, MessageKind::Failure,
        "El punto 1 (línea 2 del fichero de entrada) queda fuera del dominio" +
            c.refused + kUnchanged);
    EXPECT_EQ(ReadFile(out), "resultado anterior\r\n");
    EXPECT_EQ(dir.EntryCount(), 2);
  }
}

// Zone 1 reaches past the antimeridian: such a longitude is written as the
// same meridian within -180..180, and goes back where it came from.
TEST_F(JobTest, LongitudesPastTheAntimeridianAreWrittenWithinOneTurn) {
  WriteFile(in, "h\r\n100000,0\r\n");
  JobRequest r = Request(ConversionMode::UtmToGeographic);
  r.input_zone = "1";
  r.output_format = AngleFormat::DecimalDegrees;
  ASSERT_EQ(RunConversionJob(r, view), JobOutcome::Completed);
  EXPECT_EQ(ReadFile(out), "LONGITUD,LATITUD\r\n179.40781404,0\r\n");
  WriteFile(in, ReadFile(out));
  r = Request(ConversionMode::GeographicToUtm);
  r.output_zone = "1";
  r.input_format = AngleFormat::DecimalDegrees;
  ASSERT_EQ(RunConversionJob(r, view), JobOutcome::Completed);
  EXPECT_EQ(ReadFile(out), "X1,Y1\r\n99999.9999,0\r\n");
}

// Fails the first, second, ... allocation of a job until one completes:
// every earlier run ends with the failure message, the output as it was and
// no temporary file.  The report is written after the output is in place,
// so the runs stop at the report (a zone change writes no report before).
TEST_F(JobTest, RunningOutOfMemoryIsAFailure) {
  std::string input = "X29,Y29\r\n";
  for (int i = 0; i < 3000; ++i) input += "650000,4200000\r\n";
  WriteFile(in, input);
  const JobRequest request = Request(ConversionMode::ZoneChange);
  int failures = 0;
  for (long n = 1;; ++n) {
    SCOPED_TRACE(n);
    WriteFile(out, "resultado anterior\r\n");
    RecordingView v;
    v.messages.reserve(1);
    testing::FailAllocation(n);
    const JobOutcome outcome = RunConversionJob(request, v);
    const bool hit = testing::AllocationsCounted() >= n;
    testing::FailAllocation(0);
    ASSERT_TRUE(hit || outcome == JobOutcome::Completed);
    if (outcome == JobOutcome::Completed) break;
    if (ReadFile(out) != "resultado anterior\r\n") break;  // failed in the report
    ++failures;
    ASSERT_EQ(outcome, JobOutcome::Failed);
    ExpectOnlyMessage(v, MessageKind::Failure,
                      "No hay memoria suficiente para el cálculo" + kUnchanged);
    EXPECT_EQ(dir.EntryCount(), 2);
  }
  EXPECT_GT(failures, 5);
}

// A failure that only the disk can cause, at the last moment: the sync of
// the finished temporary (a lost write) or the ACL that the file would keep.
// The job says so, the output is as it was, byte for byte, and no
// temporary is left.
TEST_F(JobTest, FailureAtTheLastMomentLeavesTheOutputAsItWas) {
  WriteFile(in, "X29,Y29\r\n650000,4200000\r\n");
  const std::string previous = "X30,Y30\r\n1,2\r\nresultado anterior\r\n";
  struct Case {
    const char* what;
    void (*fail)(int);
    int error;
    const char* acl = nullptr;  // of the output before the job, if any
    std::string cause;
  };
  const Case cases[] = {
      {.what = "fsync",
       .fail = testing::FailFsync,
       .error = EIO,
       .cause = "error de entrada/salida del disco"},
      {.what = "fsync, a full disk",
       .fail = testing::FailFsync,
       .error = ENOSPC,
       .cause = "el disco está lleno"},
      {.what = "an ACL",
       .fail = testing::FailAclSet,
       .error = ENOTSUP,
       .acl = "u::rw-,u:5555:r--,g::r--,m::r--,o::---",
       .cause =
           "no se puede copiar su lista de control de acceso (ACL) al fichero nuevo, "
           "que quedaría más abierto que el que sustituye"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(out, previous);
    if (c.acl != nullptr) {
      ASSERT_TRUE(testing::SetAcl(out, c.acl));
    }
    RecordingView v;
    c.fail(c.error);
    const JobOutcome outcome = RunConversionJob(Request(ConversionMode::ZoneChange), v);
    c.fail(0);
    EXPECT_EQ(outcome, JobOutcome::Failed);
    ExpectOnlyMessage(
        v, MessageKind::Failure,
        "No se puede crear el fichero de salida: " + out + ": " + c.cause + kUnchanged);
    EXPECT_EQ(ReadFile(out), previous);
    EXPECT_EQ(dir.EntryCount(), 2);
  }
}

// A large output is synced while it is written, and a sync that fails
// then lost bytes that a later sync may not say were lost: the job fails
// with that sync's cause, though the one at the end succeeds, and the
// output is as it was.  Without the failure the same job completes.
TEST_F(JobTest, ASyncThatFailsWhileALargeFileIsWrittenIsTheJobsFailure) {
  std::string input = "X29,Y29\r\n";
  // Over twice the bytes between two syncs, in records of 26 bytes.
  for (std::size_t i = 0; i < 2 * kSyncEveryBytes / 26 + 1000; ++i)
    input += "650000.1234,4200000.5678\r\n";
  WriteFile(in, input);
  const std::string previous = "X30,Y30\r\nresultado anterior\r\n";
  JobRequest request = Request(ConversionMode::ZoneChange);
  request.unlimited = true;
  for (const auto& [error, cause] : {std::pair{EIO, "error de entrada/salida del disco"},
                                     std::pair{ENOSPC, "el disco está lleno"}}) {
    SCOPED_TRACE(cause);
    WriteFile(out, previous);
    RecordingView v;
    testing::FailFdatasync(error);
    const JobOutcome outcome = RunConversionJob(request, v);
    testing::FailFdatasync(0);
    EXPECT_EQ(outcome, JobOutcome::Failed);
    ExpectOnlyMessage(
        v, MessageKind::Failure,
        "No se puede crear el fichero de salida: " + out + ": " + cause + kUnchanged);
    EXPECT_EQ(ReadFile(out), previous);
    EXPECT_EQ(dir.EntryCount(), 2);
  }
  RecordingView v;
  ASSERT_EQ(RunConversionJob(request, v), JobOutcome::Completed);
  EXPECT_GT(std::filesystem::file_size(out), 2 * kSyncEveryBytes);
}

TEST_F(JobTest, OutputThatCannotBeCreated) {
  WriteFile(in, "h\r\n650000,4200000\r\n");
  std::filesystem::create_directory(dir / "folder");
  for (const std::string& target : {dir / "missing/out.txt", dir / "folder"}) {
    RecordingView v;
    JobRequest r = Request(ConversionMode::ZoneChange);
    r.output_file = target;
    EXPECT_EQ(RunConversionJob(r, v), JobOutcome::Failed);
    const std::string cause =
        target == dir / "folder" ? ": es una carpeta" : ": la carpeta no existe";
    ExpectOnlyMessage(
        v, MessageKind::Failure,
        "No se puede crear el fichero de salida: " + target + cause + kUnchanged);
    EXPECT_EQ(v.report, "informe anterior");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
}

// The pieces of a file on four workers, each piece a few points: the
// failure told is the lowest point's, whichever worker met one first, and
// without the limit the records before it (and no others) have gone out,
// in point order.  The window's job tells a fault of the file first,
// wherever it lies, and the records before a failing point only when the
// whole file is read.  One worker does the same.
TEST(RunPieces, TheLowestFailingPointIsToldWhicheverWorkerMeetsIt) {
  const TempDir dir;
  const struct {
    std::vector<long> bad;
    bool bad_line = false;  // a line that is no point after the last one
    PointFailures failures = PointFailures::AtOnce;
    long reported;  // the point told; 0: the bad line
  } cases[] = {
      {.bad = {3000, 1000}, .reported = 1000},
      {.bad = {2999, 3000, 1}, .reported = 1},
      {.bad = {3999}, .bad_line = true, .reported = 3999},
      {.bad = {}, .bad_line = true, .reported = 0},
      {.bad = {2000}, .failures = PointFailures::AfterTheInputIsRead, .reported = 2000},
      {.bad = {2000},
       .bad_line = true,
       .failures = PointFailures::AfterTheInputIsRead,
       .reported = 0},
  };
  for (const int workers : {4, 1}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.bad) + " " + std::to_string(workers));
      std::string input = "h\r\n";
      for (long point = 1; point <= 4000; ++point)
        input += std::to_string(point) + ",0\r\n";
      if (c.bad_line) input += "abc,0\r\n";
      WriteFile(dir / "in.txt", input);
      const testing::ProgramResult run = testing::RunInChild({}, [&] {
        try {
          const InputFile file(dir / "in.txt");
          PointReader reader(file, {}, std::nullopt);
          WrittenLines written;
          OutputFile out;
          out.OpenStandardOutput(std::nullopt, written);
          out.WriteLine("h");
          pipeline::RunPieces(
              reader, out, true, c.failures, workers, 64, PointReader::kBlockLines,
              [&c](const RecordBlock& block, std::string& records, int) {
                for (const InputRecord& r : block.records) {
                  if (std::find(c.bad.begin(), c.bad.end(), r.point) != c.bad.end())
                    throw JobFailure("punto " + std::to_string(r.point));
                  records += std::to_string(r.point) + "\r\n";
                }
              });
          out.Commit();
        } catch (const JobFailure& failure) {
          std::fputs(failure.what(), stderr);
          return 1;
        }
        return 0;
      });
      EXPECT_EQ(run.status, 1);
      // The records that have gone out: those before the failing point (or
      // the bad line); none when the window's job meets a bad line.
      const long first_not_written = c.reported != 0 ? c.reported : 4001;
      std::string before = "h\r\n";
      for (long point = 1; point < first_not_written; ++point)
        before += std::to_string(point) + "\r\n";
      const bool nothing = c.reported == 0 && c.failures != PointFailures::AtOnce;
      // (Compared whole, shown by their sizes: the records are many.)
      const std::string expected = nothing ? "" : before;
      EXPECT_TRUE(run.out == expected)
          << run.out.size() << " bytes for " << expected.size();
      if (c.reported != 0) {
        EXPECT_EQ(run.err, "punto " + std::to_string(c.reported));
      } else {
        EXPECT_TRUE(run.err.starts_with("Línea 4002 del fichero de entrada: «abc»"))
            << run.err;
      }
    }
  }
}

}  // namespace
}  // namespace norvex
