// norvex-cli as a script would use it: the real binary, run on real files in a
// fresh folder, its exit status, stdout, stderr and output files checked.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli_fixture.hpp"
#include "support/expected_texts.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace norvex {
namespace {

using namespace cli_testing;

// The request warnings, as norvex-cli writes them to stderr: a line each.
const std::string kBadInputZone = Line(testing::expected::kBadInputZone);
const std::string kBadOutputZone = Line(testing::expected::kBadOutputZone);
const std::string kNoInputFile = Line(testing::expected::kNoInputFile);
const std::string kNoOutputFile = Line(testing::expected::kNoOutputFile);

struct ModeCase {
  const char* what;
  Args args;  // in.txt is the input, out.txt the output
  std::string input;
  std::string report;  // stdout
  std::string output;  // out.txt, byte for byte
};

TEST_F(CliTest, EachModeWritesItsReportAndFile) {
  const ModeCase cases[] = {
      {.what = "zone change with the window's zones, 29 to 30",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt",
                "out.txt"},
       .input = "X29,Y29\r\n650000,4200000\r\n",
       .report = "Cambio de huso UTM\n"
                 "Cambio del huso 29 al huso 30\n"
                 "Resultados x,y (UTM) => x',y'(UTM).... en out.txt....\n"
                 "Calculo finalizado.\n"
                 "Puntos convertidos: 1\n",
       .output = "X30,Y30\r\n122632.4709,4207327.0062\r\n"},
      {.what = "zone change 30 to 31, options in both forms",
       .args = {"husos", "--huso-entrada", "30", "--huso-salida=31", "in.txt", "out.txt"},
       .input = "X,Y\r\n700000,4400000\r\n650000,4200000\r\n",
       .report = "Cambio de huso UTM\n"
                 "Cambio del huso 30 al huso 31\n"
                 "Resultados x,y (UTM) => x',y'(UTM).... en out.txt....\n"
                 "Calculo finalizado.\n"
                 "Puntos convertidos: 2\n",
       .output = "X31,Y31\r\n185725.8138,4403827.792\r\n122632.4709,4207327.0062\r\n"},
      {.what = "a zone typed with a fraction computes in zone 30 and is named as typed",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida=30.4", "in.txt",
                "out.txt"},
       .input = "X,Y\r\n650000,4200000\r\n",
       .report = "Cambio de huso UTM\n"
                 "Cambio del huso 29 al huso 30.4\n"
                 "Resultados x,y (UTM) => x',y'(UTM).... en out.txt....\n"
                 "Calculo finalizado.\n"
                 "Puntos convertidos: 1\n",
       .output = "X30.4,Y30.4\r\n122632.4709,4207327.0062\r\n"},
      {.what = "UTM to decimal degrees",
       .args = {"utm-geo", "--huso-entrada", "30", "--formato-salida", "GG.GGG", "in.txt",
                "out.txt"},
       .input = "X,Y\r\n440000,4474000\r\n",
       .report = "Cambio de coordenadas UTM a Geográficas\n"
                 "Formato GG.GGG.............\n"
                 "Huso de entrada 30\n"
                 "Resultados x,y (UTM)=> Longitud, Latitud (G.GGG) =>....en out.txt....\n"
                 "Calculo finalizado......\n"
                 "Puntos convertidos: 1\n",
       .output = "LONGITUD,LATITUD\r\n-3.70715979,40.41376501\r\n"},
      {.what = "UTM to packed degrees, minutes, seconds",
       .args = {"utm-geo", "--huso-entrada=30", "--formato-salida=GGMMSS.S", "in.txt",
                "out.txt"},
       .input = "X,Y\r\n440000,4474000\r\n",
       .report = "Cambio de coordenadas UTM a Geográficas\n"
                 "Formato GGMMSS.S .......\n"
                 "Huso de entrada 30\n"
                 "Resultados x,y (UTM)=> Longitud, Latitud (GG,MM,SS)....en out.txt....\n"
                 "Calculo finalizado......\n"
                 "Puntos convertidos: 1\n",
       // -3.70715979 = -3 42' 25.775244", 40.41376501 = 40 24' 49.554036"
       .output = "LONGITUD,LATITUD\r\n-34225.775244,402449.554036\r\n"},
      {.what = "decimal degrees to UTM",
       .args = {"geo-utm", "--huso-salida", "30", "--formato-entrada", "GG.GGG", "in.txt",
                "out.txt"},
       .input = "LONGITUD,LATITUD\r\n-3.5,40.5\r\n",
       .report = "Cambio de coordenadas Geográficas a UTM\n"
                 "Huso de salida 30\n"
                 "Formato de entrada en GG.GGG ....\n"
                 "Resultados Longitud, Latitud => x,y (UTM) ....en out.txt\n"
                 "Calculo finalizado.\n"
                 "Puntos convertidos: 1\n",
       .output = "X30,Y30\r\n457631.0656,4483452.2852\r\n"},
      {.what = "packed angles to UTM: -3 30' 00\", 40 30' 00\"",
       .args = {"geo-utm", "--huso-salida", "30", "--formato-entrada=GGMMSS.S", "in.txt",
                "out.txt"},
       .input = "LONGITUD,LATITUD\r\n-33000,403000\r\n",
       .report = "Cambio de coordenadas Geográficas a UTM\n"
                 "Huso de salida 30\n"
                 "Formato de entrada en GGMMSS.SS....\n"
                 "Resultados Longitud, Latitud => x,y (UTM) ....en out.txt\n"
                 "Calculo finalizado.\n"
                 "Puntos convertidos: 1\n",
       .output = "X30,Y30\r\n457631.0656,4483452.2852\r\n"},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Put("in.txt", c.input);
    const Outcome run = Cli(c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.report);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Get("out.txt"), c.output);
    EXPECT_EQ(Listing(), (std::set<std::string>{"in.txt", "out.txt"}));
    std::filesystem::remove(Path("out.txt"));
  }
}

struct RejectCase {
  const char* what;
  Args args;
  std::string warning;
};

// A rejected request shows one warning and touches no file, whichever list
// the mode hides.
TEST_F(CliTest, RejectedRequestShowsItsWarningAndWritesNothing) {
  const RejectCase cases[] = {
      {"input zone 0",
       {"husos", "--huso-salida", "30", "--huso-entrada", "0", "in.txt", "out.txt"},
       kBadInputZone},
      {"input zone of letters",
       {"husos", "--huso-salida", "30", "--huso-entrada=abc", "in.txt", "out.txt"},
       kBadInputZone},
      {"output zone 61",
       {"husos", "--huso-entrada", "29", "--huso-salida", "61", "in.txt", "out.txt"},
       kBadOutputZone},
      {"both zones bad: only the input zone is named",
       {"husos", "--huso-entrada", "0", "--huso-salida", "61", "in.txt", "out.txt"},
       kBadInputZone},
      {"empty input file name",
       {"husos", "--huso-entrada", "29", "--huso-salida", "30", "", "out.txt"},
       kNoInputFile},
      {"empty output file name",
       {"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt", ""},
       kNoOutputFile},
      {"a bad zone is named before an empty file name",
       {"husos", "--huso-entrada", "29", "--huso-salida", "", "", "out.txt"},
       kBadOutputZone},
  };
  Put("in.txt", "X,Y\r\n650000,4200000\r\n");
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectUsageError(c.args, c.warning);
  }
}

// A command line hides what the window shows: no zone is taken by default,
// since a forgotten zone moves every point by hundreds of kilometres, and no
// format.  Each is named; the column options need --columnas.
TEST_F(CliTest, WhatTheCommandNeedsIsNamed) {
  const std::string try_help = "Pruebe «norvex-cli --help».\n";
  const auto missing = [&](const char* option) {
    return std::string("norvex-cli: falta la opción ") + option + "\n" + try_help;
  };
  const RejectCase cases[] = {
      {"zone change without its input zone",
       {"husos", "--huso-salida", "30", "in.txt", "out.txt"},
       missing("--huso-entrada")},
      {"zone change without its output zone",
       {"husos", "--huso-entrada", "29", "in.txt", "out.txt"},
       missing("--huso-salida")},
      {"UTM to geographic without its zone",
       {"utm-geo", "--formato-salida", "GG.GGG", "in.txt", "out.txt"},
       missing("--huso-entrada")},
      {"UTM to geographic without an output format",
       {"utm-geo", "--huso-entrada", "29", "in.txt", "out.txt"},
       missing("--formato-salida")},
      {"geographic to UTM without its zone",
       {"geo-utm", "--formato-entrada", "GG.GGG", "in.txt", "out.txt"},
       missing("--huso-salida")},
      {"geographic to UTM without an input format",
       {"geo-utm", "--huso-salida", "30", "in.txt", "out.txt"},
       missing("--formato-entrada")},
      {"datum shift with neither a zone nor a format for its input",
       {"ed50-etrs89", "--huso-salida", "30", "in.txt", "out.txt"},
       "norvex-cli: falta --huso-entrada o --formato-entrada: ENTRADA es UTM en un huso "
       "o "
       "geográfica en un formato\n" +
           try_help},
      {"datum shift with neither for its output",
       {"etrs89-ed50", "--formato-entrada", "GG.GGG", "in.txt", "out.txt"},
       "norvex-cli: falta --huso-salida o --formato-salida: SALIDA es UTM en un huso o "
       "geográfica en un formato\n" +
           try_help},
      {"a separator without columns",
       {"husos", "--huso-entrada", "29", "--huso-salida", "30", "--separador", ";",
        "in.txt", "out.txt"},
       "norvex-cli: la opción --separador solo sirve con --columnas\n" + try_help},
      {"no header without columns",
       {"husos", "--huso-entrada", "29", "--huso-salida", "30", "--sin-cabecera",
        "in.txt", "out.txt"},
       "norvex-cli: la opción --sin-cabecera solo sirve con --columnas\n" + try_help},
  };
  Put("in.txt", "X,Y\r\n650000,4200000\r\n");
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectUsageError(c.args, c.warning);
  }
}

// An option the command does not use, or two that name one side two ways,
// is a usage error: nothing runs and the option is named.  The table of the
// options each command takes is the one --help shows.
TEST_F(CliTest, OptionsTheCommandDoesNotUseAreRefused) {
  const auto unused = [](const char* option, const char* command) {
    return std::string("norvex-cli: la opción ") + option + " no sirve para " + command +
           "\n";
  };
  const auto exclude = [](const char* first, const char* second) {
    return std::string("norvex-cli: las opciones ") + first + " y " + second +
           " se excluyen: cada lado es UTM en un huso o geográfico en un formato\n";
  };
  const RejectCase cases[] = {
      {"an output zone for geographic output",
       {"utm-geo", "--huso-entrada", "29", "--huso-salida", "31", "--formato-salida",
        "GG.GGG", "in.txt", "out.txt"},
       unused("--huso-salida", "utm-geo")},
      {"an input format for UTM input",
       {"utm-geo", "--huso-entrada", "29", "--formato-entrada", "GG.GGG", "in.txt",
        "out.txt"},
       unused("--formato-entrada", "utm-geo")},
      {"a grid without a datum shift",
       {"utm-geo", "--huso-entrada", "29", "--formato-salida=GG.GGG", "--rejilla=icgc",
        "in.txt", "out.txt"},
       unused("--rejilla", "utm-geo")},
      {"an input zone for geographic input",
       {"geo-utm", "--huso-salida", "30", "--huso-entrada", "60.4", "--formato-entrada",
        "GG.GGG", "in.txt", "out.txt"},
       unused("--huso-entrada", "geo-utm")},
      {"an output format for UTM output",
       {"geo-utm", "--huso-salida", "30", "--formato-entrada", "GG.GGG",
        "--formato-salida", "GG.GGG", "in.txt", "out.txt"},
       unused("--formato-salida", "geo-utm")},
      {"a grid in geographic to UTM",
       {"geo-utm", "--huso-salida", "30", "--rejilla", "ign", "--formato-entrada",
        "GG.GGG", "in.txt", "out.txt"},
       unused("--rejilla", "geo-utm")},
      {"an input format in a zone change",
       {"husos", "--huso-entrada", "29", "--huso-salida", "30", "--formato-entrada",
        "GG.GGG", "in.txt", "out.txt"},
       unused("--formato-entrada", "husos")},
      {"an output format in a zone change",
       {"husos", "--huso-entrada", "29", "--huso-salida", "30", "--formato-salida",
        "GG.GGG", "in.txt", "out.txt"},
       unused("--formato-salida", "husos")},
      {"a grid in a zone change",
       {"husos", "--huso-entrada", "29", "--huso-salida", "30", "--rejilla", "icgc",
        "in.txt", "out.txt"},
       unused("--rejilla", "husos")},
      {"input zone and input format of a datum shift",
       {"ed50-etrs89", "--huso-salida", "30", "--huso-entrada", "30", "--formato-entrada",
        "GG.GGG", "in.txt", "out.txt"},
       exclude("--huso-entrada", "--formato-entrada")},
      {"output format and output zone, in that order",
       {"ed50-etrs89", "--huso-entrada", "30", "--formato-salida=GG.GGG",
        "--huso-salida=30", "in.txt", "out.txt"},
       exclude("--formato-salida", "--huso-salida")},
      {"the same in the other direction, input side",
       {"etrs89-ed50", "--huso-salida", "30", "--formato-entrada", "GGMMSS.S",
        "--huso-entrada", "30", "in.txt", "out.txt"},
       exclude("--formato-entrada", "--huso-entrada")},
      {"the same in the other direction, output side",
       {"etrs89-ed50", "--huso-entrada", "30", "--huso-salida", "31", "--formato-salida",
        "GG.GGG", "in.txt", "out.txt"},
       exclude("--huso-salida", "--formato-salida")},
      {"a grid NORVEX does not ship",
       {"ed50-etrs89", "--huso-entrada", "30", "--huso-salida", "30", "--rejilla", "IGN",
        "in.txt", "out.txt"},
       "norvex-cli: rejilla desconocida: IGN (ign o icgc)\n"},
      {"two height columns",
       {"husos", "--huso-entrada", "29", "--huso-salida", "30", "--columnas", "x,y,h,h",
        "in.txt", "out.txt"},
       "norvex-cli: lista de columnas no válida: x,y,h,h (x, y, h o - por cada campo, "
       "separados por comas, con una x, una y y como mucho una h)\n"},
  };
  Put("in.txt", "X,Y\r\n650000,4200000\r\n");
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectUsageError(c.args, c.warning + "Pruebe «norvex-cli --help».\n");
  }
}

struct ArgumentCase {
  const char* what;
  Args args;
  std::string named;  // what the complaint must name
};

TEST_F(CliTest, BadArgumentsAreRefusedBeforeAnyJob) {
  const ArgumentCase cases[] = {
      {"no arguments", {}, ""},
      {"unknown conversion", {"utm-utm", "in.txt", "out.txt"}, "utm-utm"},
      {"unknown option",
       {"husos", "--huso-entrada", "29", "--huso-salida", "30", "--huso", "30", "in.txt",
        "out.txt"},
       "--huso"},
      {"unknown option with a value",
       {"husos", "--huso-entrada", "29", "--huso-salida", "30", "--zona=30", "in.txt",
        "out.txt"},
       "--zona"},
      {"option without its value",
       {"husos", "--huso-entrada", "29", "in.txt", "out.txt", "--huso-salida"},
       "--huso-salida"},
      {"unknown format",
       {"utm-geo", "--huso-entrada", "29", "--formato-salida", "GG.GG", "in.txt",
        "out.txt"},
       "GG.GG"},
      {"format in lower case",
       {"geo-utm", "--huso-salida", "30", "--formato-entrada=gg.ggg", "in.txt",
        "out.txt"},
       "gg.ggg"},
      {"output file missing",
       {"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt"},
       ""},
      {"no files", {"husos", "--huso-entrada", "29", "--huso-salida", "31"}, ""},
      {"three files",
       {"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt", "out.txt",
        "more.txt"},
       ""},
  };
  Put("in.txt", "X,Y\r\n650000,4200000\r\n");
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = Cli(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("norvex-cli: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_EQ(Listing(), std::set<std::string>{"in.txt"});
  }
}

// A file name that starts with a dash is still a file after "--".
TEST_F(CliTest, DoubleDashEndsTheOptions) {
  Put("-in.txt", "X,Y\r\n650000,4200000\r\n");
  const Outcome run = Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30", "--",
                           "-in.txt", "-out.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Get("-out.txt"), "X30,Y30\r\n122632.4709,4207327.0062\r\n");
}

std::string ZoneChangeInput(int points, int faulty) {
  std::string s = "X29,Y29\r\n";
  for (int p = 1; p <= points; ++p)
    s += p == faulty ? "1e300,4200000\r\n" : "650000,4200000\r\n";
  return s;
}

// Grid points of zone 29, each line its own (numbered so that no two are
// alike), from the `first`-th on.
std::string NumberedPoints(int first, int count) {
  std::string s;
  for (int i = first; i < first + count; ++i)
    s += std::to_string(300000 + i % 400000) + "." + std::to_string(i % 10) + "," +
         std::to_string(4000000 + i) + "\r\n";
  return s;
}

// --sin-limite lifts the window's limit: a file of any length is read,
// converted and written a block at a time, and the records are those the
// limited runs of its parts write, in the same order; "-" takes the points
// from stdin and gives the records on stdout, the report then on stderr.
TEST_F(CliTest, WithoutLimitAnyNumberOfPointsStreams) {
  constexpr int kParts = 4;  // of 10000 points: more than two blocks
  std::string whole = "X29,Y29\r\n";
  std::string expected = "X30,Y30\r\n";
  for (int part = 0; part < kParts; ++part) {
    const std::string points = NumberedPoints(part * 10000, 10000);
    whole += points;
    Put("part.txt", "X29,Y29\r\n" + points);
    ASSERT_EQ(Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30", "part.txt",
                   "part-out.txt"})
                  .status,
              0);
    expected += Get("part-out.txt").substr(std::string("X30,Y30\r\n").size());
  }
  Put("in.txt", whole);
  const Outcome limited =
      Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt", "out.txt"});
  EXPECT_EQ(limited.status, 1);
  EXPECT_EQ(limited.err,
            "El fichero de entrada tiene más de 10000 puntos; el máximo es 10000 "
            "(--sin-limite lo quita)\n" +
                kUnchanged);
  const Outcome files = Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30",
                             "--sin-limite", "in.txt", "out.txt"});
  ASSERT_EQ(files.status, 0) << files.err;
  EXPECT_EQ(Get("out.txt"), expected);
  EXPECT_EQ(files.out.rfind("Cambio de huso UTM\n", 0), 0u) << files.out;

  const std::string report = files.out;
  for (const bool through_a_pipe : {false, true}) {
    SCOPED_TRACE(through_a_pipe ? "stdin a pipe" : "stdin a file");
    testing::ProgramRun run{.program = program_,
                            .args = {"husos", "--huso-entrada", "29", "--huso-salida",
                                     "30", "--sin-limite", "-", "-"},
                            .folder = dir_ / "work"};
    (through_a_pipe ? run.stdin_bytes : run.stdin_file) =
        through_a_pipe ? whole : Path("in.txt");
    const Outcome streams = testing::RunProgram(run);
    EXPECT_EQ(streams.status, 0) << streams.err;
    EXPECT_TRUE(streams.out == expected) << "stdout is not the output file";
    EXPECT_EQ(streams.err,
              "Cambio de huso UTM\nCambio del huso 29 al huso 30\n"
              "Resultados x,y (UTM) => x',y'(UTM).... en -....\nCalculo finalizado.\n"
              "Puntos convertidos: 40000\n");
  }
  EXPECT_EQ(Listing(),
            (std::set<std::string>{"in.txt", "out.txt", "part.txt", "part-out.txt"}));
}

// With the records on stdout nothing can be taken back: a failure says how
// far stdout goes; the records before the failing point are all there.  Into
// a file, the output stays as it was, as in a limited job.
TEST_F(CliTest, WithoutLimitAFailureSaysWhatIsLeft) {
  std::string input = "X29,Y29\r\n" + NumberedPoints(0, 30000) + "1e300,4400000\r\n" +
                      NumberedPoints(30000, 100);
  Put("in.txt", input);
  const std::string refused =
      "El punto 30001 (línea 30002 del fichero de entrada) está fuera del dominio: este "
      "1e+300\n";
  Put("out.txt", "previous\r\n");
  const Outcome files = Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30",
                             "--sin-limite", "in.txt", "out.txt"});
  EXPECT_EQ(files.status, 1);
  EXPECT_EQ(files.err, refused + kUnchanged);
  EXPECT_EQ(Get("out.txt"), "previous\r\n");

  const Outcome streams =
      testing::RunProgram({.program = program_,
                           .args = {"husos", "--huso-entrada", "29", "--huso-salida",
                                    "30", "--sin-limite", "-", "-"},
                           .folder = dir_ / "work",
                           .stdin_file = Path("in.txt")});
  EXPECT_EQ(streams.status, 1);
  EXPECT_EQ(
      streams.err,
      refused + "La salida estándar solo tiene los puntos anteriores al punto 30001.\n");
  Put("head.txt", "X29,Y29\r\n" + NumberedPoints(0, 30000));
  ASSERT_EQ(Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30", "--sin-limite",
                 "head.txt", "head-out.txt"})
                .status,
            0);
  EXPECT_TRUE(streams.out == Get("head-out.txt")) << streams.out.size();

  // Nothing converted: stdout holds the header alone.
  const Outcome first = testing::RunProgram(
      {.program = program_,
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "-", "-"},
       .folder = dir_ / "work",
       .stdin_bytes = "X,Y\r\n1e300,4400000\r\n"});
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.out, "X30,Y30\r\n");
  EXPECT_EQ(first.err,
            "El punto 1 (línea 2 del fichero de entrada) está fuera del dominio: este "
            "1e+300\nLa salida estándar no tiene ningún punto.\n");
}

// In the layout of one number a line, a point whose second line never comes
// is no point: the records that go out before the failure are those of the
// whole points, never the half-read one with 0 for its second number.
TEST_F(CliTest, AHalfReadPointNeverGoesOut) {
  const std::string whole = "X,Y\r\n650000\r\n4200000\r\n670000\r\n";
  const struct {
    const char* what;
    std::string input;
    std::string failure;
  } cases[] = {
      {.what = "the input ending inside the point",
       .input = whole,
       .failure = "El fichero de entrada termina a mitad de un punto (línea 4): falta la "
                  "segunda coordenada"},
      {.what = "a bad line where its second number would be",
       .input = whole + "cuarenta\r\n",
       .failure = std::string("Línea 5 del fichero de entrada: «cuarenta» no es un "
                              "número.") +
                  testing::expected::kTextColumnCli},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome streams =
        testing::RunProgram({.program = program_,
                             .args = {"husos", "--huso-entrada", "29", "--huso-salida",
                                      "30", "--sin-limite", "-", "-"},
                             .folder = dir_ / "work",
                             .stdin_bytes = c.input});
    EXPECT_EQ(streams.status, 1);
    EXPECT_EQ(streams.out, "X30,Y30\r\n122632.4709,4207327.0062\r\n");
    EXPECT_EQ(streams.err, c.failure +
                               "\nLa salida estándar solo tiene los puntos anteriores al "
                               "punto 2.\n");
  }
}

struct FailureCase {
  const char* what;
  Args args;  // out.txt exists before the run
  std::string input;
  std::string report{};  // what stdout holds when the job fails
  std::string message;   // stderr
};

// A failed job says what failed and where, and leaves the old output file
// exactly as it was, with no temporary file beside it.
TEST_F(CliTest, FailedJobLeavesTheOutputUntouched) {
  const std::string geo_opening =
      "Cambio de coordenadas Geográficas a UTM\n"
      "Huso de salida 30\n"
      "Formato de entrada en GG.GGG ....\n";
  const FailureCase cases[] = {
      // The fault comes after several flushes of records to the temporary file.
      {.what = "an impossible easting at the 9000th point",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt",
                "out.txt"},
       .input = ZoneChangeInput(9000, 9000),
       .message = "El punto 9000 (línea 9001 del fichero de entrada) está fuera del "
                  "dominio: este 1e+300\n" +
                  kUnchanged},
      {.what = "an impossible easting in UTM to geographic",
       .args = {"utm-geo", "--huso-entrada", "29", "--formato-salida", "GG.GGG", "in.txt",
                "out.txt"},
       .input = "X,Y\r\n440000,4474000\r\n\r\n1e300,4474000\r\n440000,4474000\r\n",
       .message = "El punto 2 (línea 4 del fichero de entrada) está fuera del dominio: "
                  "este 1e+300\n" +
                  kUnchanged},
      {.what = "a field that is not a number",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt",
                "out.txt"},
       .input = "X,Y\r\n650000,4200000\r\n650000,42OOOOO\r\n",
       .message =
           "Línea 3 del fichero de entrada: «42OOOOO» no es un número.\n" + kUnchanged},
      {.what = "input ending inside a point",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt",
                "out.txt"},
       .input = "X,Y\r\n650000\r\n4200000\r\n650000\r\n",
       .message = "El fichero de entrada termina a mitad de un punto (línea 4): falta la "
                  "segunda coordenada\n" +
                  kUnchanged},
      {.what = "empty input",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt",
                "out.txt"},
       .input = "",
       .message = "El fichero de entrada está vacío: in.txt\n" + kUnchanged},
      {.what = "missing input, geographic to UTM keeps its opening report",
       .args = {"geo-utm", "--huso-salida", "30", "--formato-entrada", "GG.GGG",
                "none.txt", "out.txt"},
       .input = "X,Y\r\n-3.5,40.5\r\n",
       .report = geo_opening,
       .message =
           "No se puede abrir el fichero de entrada: none.txt: el fichero no existe\n" +
           kUnchanged},
      {.what = "a latitude past the pole, geographic to UTM keeps its opening report",
       .args = {"geo-utm", "--huso-salida", "30", "--formato-entrada", "GG.GGG", "in.txt",
                "out.txt"},
       .input = "X,Y\r\n-3,91\r\n",
       .report = geo_opening,
       .message = "El punto 1 (línea 2 del fichero de entrada) está fuera del dominio: "
                  "latitud 91\n" +
                  kUnchanged},
  };
  const std::string previous = "X30,Y30\r\n1,2\r\nresult of an earlier job\r\n";
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    Put("in.txt", c.input);
    Put("out.txt", previous);
    const Outcome run = Cli(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.report);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(Get("out.txt"), previous);
    EXPECT_EQ(Listing(), (std::set<std::string>{"in.txt", "out.txt"}));
  }
}

TEST_F(CliTest, OutputThatCannotBeCreatedFails) {
  Put("in.txt", "X,Y\r\n650000,4200000\r\n");
  std::filesystem::create_directory(Path("folder"));
  const struct {
    const char* what;
    std::string name;
    std::string cause;
  } cases[] = {{"folder that does not exist", "nowhere/out.txt", "la carpeta no existe"},
               {"name of a folder", "folder", "es una carpeta"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run =
        Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt", c.name});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "No se puede crear el fichero de salida: " + c.name + ": " +
                           c.cause + "\n" + kUnchanged);
    EXPECT_EQ(Listing(), (std::set<std::string>{"folder", "in.txt"}));
    EXPECT_TRUE(std::filesystem::is_empty(Path("folder")));
  }
}

std::vector<double> Numbers(const std::string& file) {
  std::vector<double> values;
  const std::size_t body = file.find("\r\n") + 2;
  const char* p = file.data() + body;
  const char* end = file.data() + file.size();
  while (p < end) {
    double v = 0;
    const auto [next, ec] = std::from_chars(p, end, v);
    if (ec != std::errc()) break;
    values.push_back(v);
    p = next;
    while (p < end && (*p == ',' || *p == '\r' || *p == '\n')) ++p;
  }
  return values;
}

// A grid output read back as the input of the next job: the points moved to
// zone 30 and then taken to geographic in zone 30 land where the same points
// land taken to geographic straight from zone 29.
TEST_F(CliTest, OutputFileFeedsTheNextJob) {
  Put("in.txt",
      "X29,Y29\r\n650000,4200000\r\n500000,-3000000\r\n300000,100000\r\n"
      "720000,-150000\r\n");
  ASSERT_EQ(
      Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt", "z30.txt"})
          .status,
      0);
  ASSERT_EQ(Get("z30.txt").rfind("X30,Y30\r\n", 0), 0u);
  const Outcome chained = Cli({"utm-geo", "--huso-entrada", "30", "--formato-salida",
                               "GG.GGG", "z30.txt", "geo.txt"});
  ASSERT_EQ(chained.status, 0) << chained.err;
  ASSERT_EQ(Cli({"utm-geo", "--huso-entrada", "29", "--formato-salida", "GG.GGG",
                 "in.txt", "direct.txt"})
                .status,
            0);

  const std::vector<double> via_zone30 = Numbers(Get("geo.txt"));
  const std::vector<double> direct = Numbers(Get("direct.txt"));
  ASSERT_EQ(via_zone30.size(), 8u);
  ASSERT_EQ(direct.size(), 8u);
  // The two zones' series part by a few centimetres this far from their
  // meridians (1e-6 degrees is about 0.1 m); a point misread, lost or paired
  // wrongly would be off by whole degrees.
  for (std::size_t i = 0; i < direct.size(); ++i)
    EXPECT_NEAR(via_zone30[i], direct[i], 1e-6) << "number " << i;
  EXPECT_LT(direct[3], 0);  // the southern point stays south
  EXPECT_LT(direct[7], 0);
}

// The input named again as the output is refused before anything is read
// or written, whichever name leads to it.
struct ShownNameCase {
  const char* what;
  Args args;
  std::string input{};  // in.txt
  std::string empty{};  // a file made empty, if any
  int status;
  std::string out{};  // the report
  std::string err{};
};

// File names and arguments reach the terminal shown, never raw: a line break
// or an escape sequence in a name would print a fake line of the report in
// colour, or set the terminal's title.  Control characters (C0, DEL, C1) and
// bytes that are no UTF-8 are shown as U+FFFD, in the report, in every
// message that names a file and in the echoes of wrong arguments; a name is
// shown whole, however long.
TEST_F(CliTest, NamesAreShownNeverSentRaw) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const std::string fake = "x\n\x1B[32mCalculo finalizado.\x1B]0;NORVEX\x07.txt";
  const std::string fake_shown =
      "x" + r + r + "[32mCalculo finalizado." + r + "]0;NORVEX" + r + ".txt";
  const std::string long_name = std::string(60, 'n') + ".txt";
  const ShownNameCase cases[] = {
      {.what = "the report's output name",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt", fake},
       .input = "X29,Y29\r\n650000,4200000\r\n",
       .status = 0,
       .out = "Cambio de huso UTM\nCambio del huso 29 al huso 30\n"
              "Resultados x,y (UTM) => x',y'(UTM).... en " +
              fake_shown + "....\nCalculo finalizado.\nPuntos convertidos: 1\n"},
      {.what = "an input that cannot be opened",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30",
                "no\x1B[2Jexiste.txt", "out.txt"},
       .status = 1,
       .err = "No se puede abrir el fichero de entrada: no" + r +
              "[2Jexiste.txt: el fichero no existe\n" + kUnchanged},
      {.what = "an output that cannot be created, bytes that are no UTF-8",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt",
                "falta\xFF\xC3/out.txt"},
       .input = "X29,Y29\r\n650000,4200000\r\n",
       .status = 1,
       .err = "No se puede crear el fichero de salida: falta" + r + r +
              "/out.txt: la carpeta no existe\n" + kUnchanged},
      {.what = "an empty input with a C1 control in its name",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "x\xC2\x9By.txt",
                "out.txt"},
       .empty = "x\xC2\x9By.txt",
       .status = 1,
       .err = "El fichero de entrada está vacío: x" + r + "y.txt\n" + kUnchanged},
      {.what = "a long name, whole",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", long_name,
                "out.txt"},
       .status = 1,
       .err = "No se puede abrir el fichero de entrada: " + long_name +
              ": el fichero no existe\n" + kUnchanged},
      {.what = "an unknown conversion",
       .args = {"\x1B]0;NORVEX\x07"},
       .status = 2,
       .err = "norvex-cli: conversión desconocida: " + r + "]0;NORVEX" + r +
              "\nPruebe «norvex-cli --help».\n"},
      {.what = "an unknown format",
       .args = {"geo-utm", "--huso-salida", "30", "--formato-entrada", "GG\rMM", "in.txt",
                "out.txt"},
       .status = 2,
       .err = "norvex-cli: formato desconocido: GG" + r +
              "MM (GGMMSS.S o GG.GGG)\nPruebe «norvex-cli --help».\n"},
  };
  for (const ShownNameCase& c : cases) {
    SCOPED_TRACE(c.what);
    Put("in.txt", c.input);
    if (!c.empty.empty()) Put(c.empty, "");
    const Outcome run = Cli(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(Get(fake), "X30,Y30\r\n122632.4709,4207327.0062\r\n");
}

TEST_F(CliTest, InputFileIsNeverItsOwnOutput) {
  const std::string points = "X29,Y29\r\n650000,4200000\r\n";
  Put("pts.txt", points);
  std::filesystem::create_symlink("pts.txt", Path("link.txt"));
  std::filesystem::create_hard_link(Path("pts.txt"), Path("hard.txt"));
  for (const char* output : {"pts.txt", "link.txt", "hard.txt", "./pts.txt"}) {
    SCOPED_TRACE(output);
    const Outcome run =
        Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30", "pts.txt", output});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "No se puede crear el fichero de salida: " + std::string(output) +
                           ": es el mismo fichero que el de entrada\n" + kUnchanged);
    EXPECT_EQ(Get("pts.txt"), points);
    EXPECT_EQ(Listing(), (std::set<std::string>{"hard.txt", "link.txt", "pts.txt"}));
  }
}

struct StatusCase {
  const char* what;
  Args args;
  std::string input;
  Setting setting{};
  int status;
  std::string err;     // stderr, whole
  std::string output;  // out.txt afterwards
};

// The exit status says what became of SALIDA: 3 when the job is done and
// SALIDA written but the report is lost (stdout closed, a full device, a
// reader gone), 1 when the job failed, SALIDA as it was, also when a
// file-size limit stops the writing.  Input that is not a regular file is
// refused at once.
TEST_F(CliTest, ExitStatusSaysWhatBecameOfTheOutput) {
  using Stdout = Setting::Stdout;
  const std::string previous = "X30,Y30\r\n1,2\r\n";
  const std::string converted = "X30,Y30\r\n122632.4709,4207327.0062\r\n";
  const std::string point = "X29,Y29\r\n650000,4200000\r\n";
  const std::string report_lost =
      "norvex-cli: el cálculo ha terminado y out.txt está escrito, pero no se ha podido "
      "escribir el informe en la salida estándar\n";
  const std::string geo = "LONGITUD,LATITUD\r\n-3.5,40.5\r\n";
  const StatusCase cases[] = {
      {.what = "stdout closed",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt",
                "out.txt"},
       .input = point,
       .setting = {.out = Stdout::Closed},
       .status = 3,
       .err = report_lost,
       .output = converted},
      {.what = "stdout a full device",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt",
                "out.txt"},
       .input = point,
       .setting = {.out = Stdout::FullDevice},
       .status = 3,
       .err = report_lost,
       .output = converted},
      {.what = "stdout a pipe nobody reads",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt",
                "out.txt"},
       .input = point,
       .setting = {.out = Stdout::PipeWithoutReader},
       .status = 3,
       .err = report_lost,
       .output = converted},
      // The report starts before the files are opened; none of it may land
      // in them.
      {.what = "stdout closed, geographic to UTM",
       .args = {"geo-utm", "--huso-salida", "30", "--formato-entrada", "GG.GGG", "in.txt",
                "out.txt"},
       .input = geo,
       .setting = {.out = Stdout::Closed},
       .status = 3,
       .err = report_lost,
       .output = "X30,Y30\r\n457631.0656,4483452.2852\r\n"},
      {.what = "stdout closed, job failed",
       .args = {"geo-utm", "--huso-salida", "30", "--formato-entrada", "GG.GGG", "in.txt",
                "out.txt"},
       .input = "LONGITUD,LATITUD\r\n-3.5,91\r\n",
       .setting = {.out = Stdout::Closed},
       .status = 1,
       .err = "El punto 1 (línea 2 del fichero de entrada) está fuera del dominio: "
              "latitud 91\n" +
              kUnchanged +
              "norvex-cli: no se ha podido escribir el informe en la salida estándar\n",
       .output = previous},
      {.what = "a file-size limit",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt",
                "out.txt"},
       .input = ZoneChangeInput(9000, 0),
       .setting = {.file_size_limit = 100000},
       .status = 1,
       .err = "No se puede crear el fichero de salida: out.txt: el fichero supera el "
              "tamaño máximo permitido\n" +
              kUnchanged,
       .output = previous},
      {.what = "input a FIFO",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "fifo",
                "out.txt"},
       .input = point,
       .status = 1,
       .err = "No se puede abrir el fichero de entrada: fifo: no es un fichero normal "
              "(es un dispositivo, una tubería o un socket)\n" +
              kUnchanged,
       .output = previous},
      // A regular file whose first read fails: the program's own memory at
      // address 0, which is not mapped.
      {.what = "input that fails once open",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "/proc/self/mem",
                "out.txt"},
       .input = point,
       .status = 1,
       .err = "No se puede leer el fichero de entrada: /proc/self/mem: error de "
              "entrada/salida del disco\n" +
              kUnchanged,
       .output = previous},
  };
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    Put("in.txt", c.input);
    Put("out.txt", previous);
    const Outcome run = Cli(c.args, c.setting);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Get("out.txt"), c.output);
    EXPECT_EQ(Listing(), (std::set<std::string>{"fifo", "in.txt", "out.txt"}));
  }
}

TEST_F(CliTest, HelpAndVersion) {
  for (const char* flag : {"-h", "--help"}) {
    SCOPED_TRACE(flag);
    const Outcome run = Cli({flag});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Uso:\n", 0), 0u) << run.out;
    for (const char* word :
         {"utm-geo", "geo-utm", "husos", "--huso-entrada", "--huso-salida",
          "--formato-entrada", "--formato-salida", "GGMMSS.S", "GG.GGG"})
      EXPECT_NE(run.out.find(word), std::string::npos) << word;
  }
  for (const char* word : {"0 terminado", "1 el cálculo falló", "2 la petición",
                           "3 el cálculo\nterminó y SALIDA está escrito, pero no se pudo "
                           "escribir el informe"})
    EXPECT_NE(Cli({"--help"}).out.find(word), std::string::npos) << word;
  // Help wins over the rest of the line: nothing runs.
  Put("in.txt", "X,Y\r\n650000,4200000\r\n");
  EXPECT_EQ(Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt",
                 "out.txt", "--help"})
                .status,
            0);
  EXPECT_EQ(Listing(), std::set<std::string>{"in.txt"});

  const Outcome version = Cli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out.rfind("norvex-cli ", 0), 0u) << version.out;
  // The project's version, as CMake knows it.
  EXPECT_EQ(version.out, "norvex-cli " NORVEX_PROJECT_VERSION "\n");
  EXPECT_EQ(version.out.back(), '\n');
}

}  // namespace
}  // namespace norvex

namespace norvex {
namespace {

// The records of an output file as (first, second) pairs.
std::vector<std::pair<double, double>> Records(const std::string& file) {
  const std::vector<double> values = Numbers(file);
  std::vector<std::pair<double, double>> points;
  for (std::size_t i = 0; i + 1 < values.size(); i += 2)
    points.emplace_back(values[i], values[i + 1]);
  return points;
}

// ED50 grid points of zone 30: Madrid, and Sevilla near the zone's western
// edge.
const std::string kEd50Points = "X30,Y30\r\n440000,4474000\r\n235000,4142000\r\n";

TEST_F(CliTest, DatumShiftGoesToEtrs89AndBackOnTheIgnGrid) {
  Put("in.txt", kEd50Points);
  const Outcome there = Cli({"ed50-etrs89", "--huso-entrada", "30", "--huso-salida", "30",
                             "in.txt", "etrs89.txt"});
  ASSERT_EQ(there.status, 0) << there.err;
  EXPECT_EQ(there.err, "");
  EXPECT_EQ(there.out,
            "Cambio de datum ED50 a ETRS89\n"
            "Cambio del huso 30 (ED50) al huso 30 (ETRS89)\n"
            "Rejilla oficial ED50-ETRS89 del IGN (península y Baleares): "
            "es_ign_SPED2ETV2.tif\n"
            "Resultados x,y (UTM) => x',y'(UTM).... en etrs89.txt....\n"
            "Calculo finalizado.\n"
            "Puntos convertidos: 2\n");
  const std::string etrs89 = Get("etrs89.txt");
  ASSERT_EQ(etrs89.rfind("X30,Y30\r\n", 0), 0u) << etrs89;
  const auto ed50 = Records(kEd50Points);
  const auto shifted = Records(etrs89);
  ASSERT_EQ(shifted.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // ED50 and ETRS89 of one point lie 100 to 250 m apart in Spain.
    const double moved =
        std::hypot(shifted[i].first - ed50[i].first, shifted[i].second - ed50[i].second);
    EXPECT_GT(moved, 100.0) << i;
    EXPECT_LT(moved, 250.0) << i;
  }

  const Outcome back = Cli({"etrs89-ed50", "--huso-entrada", "30", "--huso-salida=30",
                            "etrs89.txt", "back.txt"});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out.substr(0, back.out.find('\n', back.out.find('\n') + 1)),
            "Cambio de datum ETRS89 a ED50\n"
            "Cambio del huso 30 (ETRS89) al huso 30 (ED50)");
  const auto returned = Records(Get("back.txt"));
  ASSERT_EQ(returned.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(returned[i].first, ed50[i].first, 0.001) << i;
    EXPECT_NEAR(returned[i].second, ed50[i].second, 0.001) << i;
  }

  // The output zone may differ from the input zone: Barcelona, given in
  // zone 30, comes out in zone 31.
  Put("in.txt", "X30,Y30\r\n930000,4590000\r\n");
  const Outcome zone31 = Cli({"ed50-etrs89", "--huso-entrada", "30", "--huso-salida",
                              "31", "in.txt", "z31.txt"});
  ASSERT_EQ(zone31.status, 0) << zone31.err;
  EXPECT_NE(zone31.out.find("Cambio del huso 30 (ED50) al huso 31 (ETRS89)\n"),
            std::string::npos);
  const auto in31 = Records(Get("z31.txt"));
  ASSERT_EQ(in31.size(), 1u);
  EXPECT_EQ(Get("z31.txt").rfind("X31,Y31\r\n", 0), 0u);
  EXPECT_GT(in31[0].first, 400000.0);  // near zone 31's central meridian
  EXPECT_LT(in31[0].first, 450000.0);
}

// The report says what each side is and which grid was used; a geographic
// output has the geographic header.
TEST_F(CliTest, DatumShiftReportNamesEachSideAndTheGrid) {
  struct Case {
    Args args;
    std::string input;
    std::string sides;  // the report's second line
    std::string grid;   // its third
    std::string header;
  };
  const std::string ign =
      "Rejilla oficial ED50-ETRS89 del IGN (península y Baleares): es_ign_SPED2ETV2.tif";
  const std::string icgc =
      "Rejilla oficial ED50-ETRS89 del ICGC (Cataluña): es_cat_icgc_100800401.tif";
  const Case cases[] = {
      {.args = {"ed50-etrs89", "--formato-entrada", "GG.GGG", "--formato-salida",
                "GG.GGG"},
       .input = "LONGITUD,LATITUD\r\n-3.7,40.4\r\n",
       .sides = "Cambio de geográficas ED50 (GG.GGG) a geográficas ETRS89 (GG.GGG)",
       .grid = ign,
       .header = "LONGITUD,LATITUD"},
      {.args = {"ed50-etrs89", "--huso-entrada", "30", "--formato-salida", "GGMMSS.S"},
       .input = "X30,Y30\r\n440000,4474000\r\n",
       .sides = "Cambio del huso 30 (ED50) a geográficas ETRS89 (GGMMSS.S)",
       .grid = ign,
       .header = "LONGITUD,LATITUD"},
      {.args = {"etrs89-ed50", "--formato-entrada", "GG.GGG", "--huso-salida", "31"},
       .input = "LONGITUD,LATITUD\r\n2.17,41.39\r\n",
       .sides = "Cambio de geográficas ETRS89 (GG.GGG) al huso 31 (ED50)",
       .grid = ign,
       .header = "X31,Y31"},
      {.args = {"ed50-etrs89", "--rejilla", "icgc", "--huso-entrada=31",
                "--huso-salida=31"},
       .input = "X31,Y31\r\n430000,4581000\r\n",
       .sides = "Cambio del huso 31 (ED50) al huso 31 (ETRS89)",
       .grid = icgc,
       .header = "X31,Y31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sides);
    Put("in.txt", c.input);
    Args args = c.args;
    args.push_back("in.txt");
    args.push_back("out.txt");
    const Outcome run = Cli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string first = c.args[0] == "ed50-etrs89"
                                  ? "Cambio de datum ED50 a ETRS89\n"
                                  : "Cambio de datum ETRS89 a ED50\n";
    const bool geo_in = c.sides.find("Cambio de geográficas") == 0;
    const bool geo_out = c.header == "LONGITUD,LATITUD";
    EXPECT_EQ(run.out, first + c.sides + "\n" + c.grid + "\nResultados " +
                           (geo_in ? "Longitud, Latitud" : "x,y (UTM)") + " => " +
                           (geo_out ? "Longitud', Latitud'" : "x',y'(UTM)") +
                           ".... en out.txt....\nCalculo finalizado.\n"
                           "Puntos convertidos: 1\n");
    EXPECT_EQ(Get("out.txt").substr(0, c.header.size() + 2), c.header + "\r\n");
  }
}

TEST_F(CliTest, DatumShiftFailsOutsideTheGridOrWithoutItsFiles) {
  // A copy of the program with its module but without the grid.
  const std::filesystem::path alone = dir_.path() / "alone";
  std::filesystem::create_directory(alone);
  const std::filesystem::path built = std::filesystem::path(NORVEX_CLI).parent_path();
  std::filesystem::copy_file(NORVEX_CLI, alone / "norvex-cli");
  std::filesystem::copy_file(built / "norvex-datum.so", alone / "norvex-datum.so");

  struct Case {
    const char* what;
    std::string program = NORVEX_CLI;  // or a copy elsewhere
    Args args;
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      // Tenerife (zone 28) lies outside the grid of the mainland and
      // Baleares: the job ends at that point, never with a result of another
      // method.
      {.what = "a point outside the grid",
       .args = {"ed50-etrs89", "--huso-entrada=28", "--huso-salida=28", "in.txt",
                "out.txt"},
       .input = "X28,Y28\r\n350000,3150000\r\n",
       .message = "El punto 1 (línea 2 del fichero de entrada) está fuera de la rejilla "
                  "ED50-ETRS89 del IGN (península y Baleares)\n"},
      // Madrid in ETRS89 zone 60, half the globe away: no position.
      {.what = "a result that is no position",
       .args = {"ed50-etrs89", "--huso-entrada", "30", "--huso-salida", "60", "in.txt",
                "out.txt"},
       .input = "X30,Y30\r\n440000,4474000\r\n",
       .message = "El punto 1 (línea 2 del fichero de entrada) queda fuera del dominio "
                  "en el huso 60: norte 15522137.3555\n"},
      // Madrid lies outside the grid of Catalonia.
      {.what = "a point outside the ICGC grid",
       .args = {"ed50-etrs89", "--huso-entrada", "30", "--huso-salida", "30", "--rejilla",
                "icgc", "in.txt", "out.txt"},
       .input = "X30,Y30\r\n440000,4474000\r\n",
       .message = "El punto 1 (línea 2 del fichero de entrada) está fuera de la rejilla "
                  "ED50-ETRS89 del ICGC (Cataluña)\n"},
      {.what = "geographic input outside the domain",
       .args = {"etrs89-ed50", "--huso-salida", "30", "--formato-entrada", "GG.GGG",
                "in.txt", "out.txt"},
       .input = "LONGITUD,LATITUD\r\n-3.7,40.4\r\n190,40\r\n",
       .message = "El punto 2 (línea 3 del fichero de entrada) está fuera del dominio: "
                  "longitud 190\n"},
      {.what = "no grid beside the program",
       .program = (alone / "norvex-cli").string(),
       .args = {"etrs89-ed50", "--huso-entrada", "30", "--huso-salida", "30", "in.txt",
                "out.txt"},
       .input = kEd50Points,
       .message =
           "No se encuentra la rejilla ED50-ETRS89 del IGN (es_ign_SPED2ETV2.tif) junto "
           "al programa ni en su carpeta de instalación. Vuelva a instalar NORVEX.\n"},
  };
  const std::string previous = "X30,Y30\r\nresult of an earlier job\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    program_ = c.program;
    Put("in.txt", c.input);
    Put("out.txt", previous);
    const Outcome run = Cli(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message + kUnchanged);
    EXPECT_EQ(Get("out.txt"), previous);
    EXPECT_EQ(Listing(), (std::set<std::string>{"in.txt", "out.txt"}));
  }
}

}  // namespace
}  // namespace norvex

namespace norvex {
namespace {

namespace fs = std::filesystem;

// An output reached through relative links whose texts, joined, are longer
// than a path may be: nothing has moved, and the job says so by its result.
TEST_F(CliTest, LinksLongerThanAPathWhenJoinedLeadToTheOutput) {
  Put("in.txt", "X29,Y29\r\n650000,4200000\r\n");
  std::filesystem::create_directory(Path("real"));
  std::string dots;
  for (int i = 0; i < 1100; ++i) dots += "./";
  std::filesystem::create_symlink(dots + "second", Path("first"));
  std::filesystem::create_symlink(dots + "real/out.txt", Path("second"));
  const Outcome run =
      Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt", "first"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Get("real/out.txt"), "X30,Y30\r\n122632.4709,4207327.0062\r\n");
  EXPECT_EQ(std::filesystem::read_symlink(Path("first")), dots + "second");
}

// What the lines of a file hold up to `size` bytes: the whole ones, the
// header among them, and whether a line is cut after them.
std::pair<long, bool> LinesWithin(const std::string& bytes, std::size_t size) {
  const std::string head = bytes.substr(0, size);
  return {static_cast<long>(std::count(head.begin(), head.end(), '\n')),
          !head.empty() && head.back() != '\n'};
}

// A file-size limit met by the standard output (ulimit -f) fails the job
// rather than killing it; the line cut short there is said, and the count
// of records is what stdout took.
TEST_F(CliTest, StandardOutputCutShortByAFileSizeLimitSaysSo) {
  Put("in.txt", "X29,Y29\r\n" + NumberedPoints(0, 200));
  ASSERT_EQ(
      Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt", "whole.txt"})
          .status,
      0);
  const std::string whole = Get("whole.txt");
  // The limit holds for stderr too, where the message must fit.
  std::size_t line_end = 0;
  for (int line = 0; line < 20; ++line) line_end = whole.find('\n', line_end) + 1;
  for (const std::size_t limit : {line_end + 7, line_end + 100}) {
    SCOPED_TRACE(limit);
    testing::ProgramRun run = Run({"husos", "--huso-entrada", "29", "--huso-salida", "30",
                                   "--sin-limite", "-", "-"});
    run.stdin_file = Path("in.txt");
    run.limits.push_back({RLIMIT_FSIZE, limit});
    const Outcome cut = testing::RunProgram(run);
    const auto [lines, line_cut] = LinesWithin(whole, limit);
    ASSERT_TRUE(line_cut);
    EXPECT_EQ(cut.status, 1) << cut.err;
    EXPECT_EQ(cut.out, whole.substr(0, limit));
    EXPECT_EQ(cut.err,
              "No se puede escribir en la salida estándar: el fichero supera el tamaño "
              "máximo permitido\nLa salida estándar solo tiene los puntos anteriores al "
              "punto " +
                  std::to_string(lines) + ", y su última línea está cortada.\n");
  }
}

struct OrderCase {
  const char* what;
  Args args;
  std::string input;
  std::string message;  // stderr's first line
};

// Without the limit the first fault met in the file ends the job, a failing
// point before a bad line of the same block included; the window's job reads
// its whole input first, so that a bad line anywhere comes before a point.
TEST_F(CliTest, TheFaultMetFirstIsTheOneReported) {
  const std::string failing =
      "El punto 11 (línea 12 del fichero de entrada) está fuera del "
      "dominio: este 1e+300";
  const std::string before =
      "X29,Y29\r\n" + NumberedPoints(0, 10) + "1e300,4400000\r\n" + NumberedPoints(10, 5);
  const OrderCase cases[] = {
      {.what = "a bad field after the failing point",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "--sin-limite",
                "in.txt", "out.txt"},
       .input = before + "650000,cuarenta\r\n",
       .message = failing},
      {.what = "the file ending inside a point after it",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "--sin-limite",
                "in.txt", "out.txt"},
       .input = before + "650000\r\n",
       .message = failing},
      {.what = "a bad field before the failing point",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "--sin-limite",
                "in.txt", "out.txt"},
       .input = "X29,Y29\r\n650000,cuarenta\r\n1e300,4400000\r\n",
       .message =
           std::string("Línea 2 del fichero de entrada: «cuarenta» no es un número.") +
           testing::expected::kTextColumnCli},
      {.what = "the window's job, a bad field after the failing point",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt",
                "out.txt"},
       .input = before + "650000,cuarenta\r\n",
       .message =
           std::string("Línea 18 del fichero de entrada: «cuarenta» no es un número.") +
           testing::expected::kTextColumnCli},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    Put("in.txt", c.input);
    Put("out.txt", "anterior\r\n");
    const Outcome run = Cli(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message + "\n" + kUnchanged);
    EXPECT_EQ(Get("out.txt"), "anterior\r\n");
  }
}

// The window's job reads its whole input before a record is written: a bad
// line comes before a standard output that takes nothing.  Without the limit
// the records go out as the blocks are converted, and the write fails first.
TEST_F(CliTest, TheWindowsJobReadsItAllBeforeTheStandardOutputCanFail) {
  Put("in.txt", "X29,Y29\r\n" + NumberedPoints(0, 3000) + "650000,cuarenta\r\n");
  const Outcome limited =
      Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt", "-"},
          {.out = Setting::Stdout::FullDevice});
  EXPECT_EQ(limited.status, 1);
  EXPECT_EQ(
      limited.err,
      std::string("Línea 3002 del fichero de entrada: «cuarenta» no es un número.") +
          testing::expected::kTextColumnCli +
          "\nLa salida estándar no tiene ningún punto.\n");
  const Outcome streamed = Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30",
                                "--sin-limite", "in.txt", "-"},
                               {.out = Setting::Stdout::FullDevice});
  EXPECT_EQ(streamed.status, 1);
  EXPECT_EQ(streamed.err,
            "No se puede escribir en la salida estándar: el disco está lleno\n"
            "La salida estándar no tiene ningún punto.\n");

  // A failing point comes before the write of the records that precede it.
  Put("in.txt", "X29,Y29\r\n" + NumberedPoints(0, 3000) + "1e300,4400000\r\n");
  const Outcome point =
      Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt", "-"},
          {.out = Setting::Stdout::FullDevice});
  EXPECT_EQ(point.status, 1);
  EXPECT_EQ(
      point.err,
      "El punto 3001 (línea 3002 del fichero de entrada) está fuera del dominio: este "
      "1e+300\nLa salida estándar no tiene ningún punto.\n");
}

// A failing point read from a pipe is reported at once, though the writer
// keeps the pipe open: the next block is not waited for.
TEST_F(CliTest, AFailureFromAPipeDoesNotWaitForTheWriter) {
  const std::string fifo = Path("tubo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // never blocks
  ASSERT_GE(writer, 0);
  testing::ProgramRun run = Run({"husos", "--huso-entrada", "29", "--huso-salida", "30",
                                 "--sin-limite", "-", "out.txt"});
  run.stdin_file = fifo;
  run.timeout = std::chrono::seconds(30);
  testing::StartedProgram program(run);
  // A whole block (kBlockPoints of job/block_conversion.hpp), its first point
  // failing; then the pipe stays open.
  const std::string block = "X29,Y29\r\n1e300,4400000\r\n" + NumberedPoints(0, 16383);
  std::thread feed([&] {
    for (std::size_t at = 0; at < block.size();) {
      const ssize_t n = ::write(writer, block.data() + at, block.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
  });
  const Outcome ended = program.Wait();
  feed.join();
  ::close(writer);
  EXPECT_FALSE(ended.timed_out);
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.err,
            "El punto 1 (línea 2 del fichero de entrada) está fuera del dominio: este "
            "1e+300\n" +
                kUnchanged);
}

// Memory too short for the job, in address space or in stack, ends it with
// its own message and status 1 before any file is touched: never with an
// English "terminate called" (the C++ runtime, short of memory from the
// start, has none to throw a failure with) or a fault.  Below the address
// space in which the system can start a program at all, the loader's own
// message and status 127 are all there is.
TEST_F(CliTest, MemoryOrStackTooShortEndsWithTheNoMemoryMessage) {
#ifdef NORVEX_SANITIZED
  GTEST_SKIP() << "a sanitized program reserves terabytes of address space for its "
                  "shadow memory and needs a stack of its own to start";
#endif
  Put("in.txt", "X29,Y29\r\n" + NumberedPoints(0, 40000));
  ASSERT_EQ(Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30", "--sin-limite",
                 "in.txt", "whole.txt"})
                .status,
            0);
  const std::string whole = Get("whole.txt");
  const std::string no_memory =
      "No hay memoria suficiente para el cálculo\n" + kUnchanged;
  const auto expect_proper_end = [&](const Outcome& run, bool& started) {
    if (run.status == 127 && !started) return;  // the loader's, before the program
    started = true;
    if (run.status == 0) {
      EXPECT_EQ(Get("out.txt"), whole);
      return;
    }
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, no_memory);
    EXPECT_EQ(Get("out.txt"), "anterior\r\n");
    EXPECT_EQ(Listing(), (std::set<std::string>{"in.txt", "out.txt", "whole.txt"}));
  };

  bool started = false;
  int refused = 0;
  for (rlim_t kib = 5 << 10; kib <= 9 << 10; kib += 32) {
    SCOPED_TRACE("address space " + std::to_string(kib) + " KiB");
    Put("out.txt", "anterior\r\n");
    testing::ProgramRun run = Run({"husos", "--huso-entrada", "29", "--huso-salida", "30",
                                   "--sin-limite", "in.txt", "out.txt"});
    run.limits = {{RLIMIT_AS, kib << 10}};
    const Outcome ended = testing::RunProgram(run);
    expect_proper_end(ended, started);
    refused += ended.status == 1;
  }
  EXPECT_GT(refused, 0) << "no address space was too short for the job";

  // A stack of 32 KiB or less, in the main thread and the workers alike.
  // The arguments and the environment are on that stack too: a small
  // environment leaves the program room to start (below about 16 KiB the
  // system's loader itself faults before the program runs).
  for (const rlim_t kib : {16, 24, 32}) {
    SCOPED_TRACE("stack " + std::to_string(kib) + " KiB");
    Put("out.txt", "anterior\r\n");
    testing::ProgramRun run = Run({"husos", "--huso-entrada", "29", "--huso-salida", "30",
                                   "--sin-limite", "in.txt", "out.txt"});
    run.environment = std::vector<std::string>{"LC_ALL=C.UTF-8"};
    run.limits = {{RLIMIT_STACK, kib << 10}};
    const Outcome ended = testing::RunProgram(run);
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.err, no_memory);
    EXPECT_EQ(Get("out.txt"), "anterior\r\n");
  }
  // A soft limit that small, below a hard one that leaves room: the job
  // takes the room and runs, its workers too.
  const std::string program = program_;
  const std::string in = Path("in.txt");
  const std::string out = Path("raised.txt");
  const Outcome raised = testing::RunInChild({}, [&] {
    const rlimit small{32 << 10, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_STACK, &small) != 0) return 100;
    ::execl(program.c_str(), program.c_str(), "husos", "--huso-entrada", "29",
            "--huso-salida", "30", "--sin-limite", in.c_str(), out.c_str(),
            static_cast<char*>(nullptr));
    return 127;
  });
  EXPECT_EQ(raised.status, 0) << raised.err;
  EXPECT_EQ(Get("raised.txt"), whole);
}

// A line longer than any the reader takes fails as soon as that much of it
// is read, after whole lines as well as at the start: a large file ending in
// such a line is not read whole into memory, where it would end the job
// with no memory left (or the system's OOM killer) instead of naming the
// line.  Half the file's size in address space is ample for the job.
TEST_F(CliTest, ALineTooLongFailsBeforeTheRestOfTheFileIsRead) {
  Put("in.txt",
      "X29,Y29\r\n" + NumberedPoints(0, 3) + std::string(std::size_t{64} << 20, '7'));
  for (const bool unlimited : {false, true}) {
    SCOPED_TRACE(unlimited ? "without the limit" : "the window's job");
    Args args = {"husos", "--huso-entrada", "29", "--huso-salida", "30"};
    if (unlimited) args.emplace_back("--sin-limite");
    args.insert(args.end(), {"in.txt", "out.txt"});
    Put("out.txt", "anterior\r\n");
    testing::ProgramRun run = Run(args);
#ifndef NORVEX_SANITIZED  // whose shadow memory takes terabytes of address space
    run.limits = {{RLIMIT_AS, rlim_t{32} << 20}};
#endif
    const Outcome ended = testing::RunProgram(run);
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.err,
              "El fichero de entrada no se puede leer: la línea 5 es demasiado larga "
              "(más de 65536 bytes)\n" +
                  kUnchanged);
    EXPECT_EQ(Get("out.txt"), "anterior\r\n");
  }
}

// A standard input the caller closed (`<&-`), or gave open for writing only,
// has nothing to read: the job says so, and does not take it for an empty
// file.
TEST_F(CliTest, AClosedStandardInputIsSaidToBeClosed) {
  const std::string program = program_;
  const std::string out = Path("out.txt");
  for (const bool write_only : {false, true}) {
    SCOPED_TRACE(write_only ? "open for writing only" : "closed");
    const Outcome run = testing::RunInChild({}, [&] {
      ::close(0);
      if (write_only && ::open("/dev/null", O_WRONLY) != 0) return 100;
      ::execl(program.c_str(), program.c_str(), "husos", "--huso-entrada", "29",
              "--huso-salida", "30", "-", out.c_str(), static_cast<char*>(nullptr));
      return 127;
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.err,
        "No se puede abrir el fichero de entrada: -: la entrada estándar está cerrada "
        "o no se puede leer\n" +
            kUnchanged);
    EXPECT_EQ(Listing(), std::set<std::string>{});
  }
}

// A standard input and output left non-blocking by whoever gave them are
// waited for: a read or write that would block is no failure.
TEST_F(CliTest, NonBlockingStandardStreamsAreWaitedFor) {
  const std::string input = "X29,Y29\r\n" + NumberedPoints(0, 4000);
  Put("in.txt", input);
  ASSERT_EQ(
      Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt", "whole.txt"})
          .status,
      0);
  const std::string program = program_;
  const Outcome run = testing::RunInChild({.timeout = std::chrono::seconds(60)}, [&] {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return 100;
    ::fcntl(in[0], F_SETFL, O_NONBLOCK);
    ::fcntl(out[1], F_SETFL, O_NONBLOCK);
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(program.c_str(), program.c_str(), "husos", "--huso-entrada", "29",
              "--huso-salida", "30", "--sin-limite", "-", "-",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The input in three parts, with pauses the program must wait through.
    for (int part = 0; part < 3; ++part) {
      const std::size_t from = input.size() * part / 3;
      const std::size_t to = input.size() * (part + 1) / 3;
      for (std::size_t at = from; at < to;) {
        const ssize_t n = ::write(in[1], input.data() + at, to - at);
        if (n <= 0) return 101;
        at += static_cast<std::size_t>(n);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    ::close(in[1]);
    // The records read slowly, so that stdout fills up.
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0) return 102;
      if (::write(1, buffer, static_cast<std::size_t>(n)) != n) return 103;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 104;
  });
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out == Get("whole.txt")) << run.out.size();
}

// Where the stopped program `pid` has read its descriptor `fd` up to.
long ReadPosition(pid_t pid, int fd) {
  const std::string info =
      ReadFile("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
  const std::size_t at = info.find("pos:");
  return at == std::string::npos ? -1 : std::stol(info.substr(at + 4));
}

// The descriptor of the stopped program `pid` open on `path`; -1 if none.
int DescriptorOn(pid_t pid, const std::string& path) {
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fds, ec)) {
    if (fs::read_symlink(entry.path(), ec) == fs::path(path))
      return std::stoi(entry.path().filename().string());
  }
  return -1;
}

struct ChangeCase {
  const char* what;
  Args args;                // the job; its input is in.txt
  bool from_stdin = false;  // in.txt as the standard input ("-")
  std::function<void(const std::string& input)> change;
};

// A file that changes while it is read is not taken for what it held: cut
// inside a number (truncated while --sin-limite streams it), still being
// written (it grows), or rewritten in place, the job fails with a cause that
// says so and leaves the output as it was.  An input that does not change
// is read to its end, a last line without its line end included.
TEST_F(CliTest, AFileThatChangesWhileItIsReadFailsTheJob) {
  // 9,000 points with blanks after each, so that reading takes a while.
  std::string input = "X29,Y29\r\n";
  for (int i = 0; i < 9000; ++i)
    input += "650000,4200000" + std::string(1000, ' ') + "\r\n";
  const ChangeCase cases[] = {
      {.what = "cut inside a number, streamed",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "--sin-limite",
                "in.txt", "out.txt"},
       // The last line cut to "650000,4200", a point as good as any.
       .change =
           [](const std::string& in) { fs::resize_file(in, fs::file_size(in) - 1005); }},
      {.what = "still being written, the window's job",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "in.txt",
                "out.txt"},
       .change =
           [](const std::string& in) {
             std::ofstream(in, std::ios::app | std::ios::binary) << "650000,4200000\r\n";
           }},
      {.what = "rewritten in place, the same size, from the standard input",
       .args = {"husos", "--huso-entrada", "29", "--huso-salida", "30", "--sin-limite",
                "-", "out.txt"},
       .from_stdin = true,
       .change =
           [](const std::string& in) {
             const int fd = ::open(in.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             // A digit of the first point, read already.
             ASSERT_EQ(::pwrite(fd, "7", 1, 9), 1);
             // A modification time that differs on every file system.
             const timespec later[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                                        {.tv_sec = 1000000000, .tv_nsec = 0}};
             ASSERT_EQ(::futimens(fd, later), 0);
             ::close(fd);
           }},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ProgramRun run = Run(c.args);
    if (c.from_stdin) run.stdin_file = Path("in.txt");
    const auto reset = [&] {
      Put("in.txt", input);
      Put("out.txt", "anterior\r\n");
    };
    // Stopped while the input is still being read.
    std::unique_ptr<testing::StartedProgram> program;
    for (int attempt = 0; attempt < 20 && !program; ++attempt) {
      program = StoppedWhileWriting(run, Path(""), reset);
      ASSERT_NE(program, nullptr);
      const int fd = c.from_stdin ? 0 : DescriptorOn(program->pid(), Path("in.txt"));
      if (fd < 0 ||
          ReadPosition(program->pid(), fd) >= static_cast<long>(input.size()) - 20000) {
        program->Signal(SIGCONT);
        program->Wait();
        program.reset();
      }
    }
    ASSERT_NE(program, nullptr) << "no run was stopped before the end of its input";
    c.change(Path("in.txt"));
    program->Signal(SIGCONT);
    const Outcome run_out = program->Wait();
    EXPECT_EQ(run_out.status, 1);
    EXPECT_EQ(run_out.err, "El fichero de entrada ha cambiado mientras se leía: " +
                               c.args[c.args.size() - 2] + "\n" + kUnchanged);
    EXPECT_EQ(Get("out.txt"), "anterior\r\n");
    EXPECT_EQ(Listing(), (std::set<std::string>{"in.txt", "out.txt"}));
  }

  // Unchanged, its last line without a line end, as Notepad writes it.
  Put("in.txt", "X29,Y29\r\n650000,4200000\r\n650000,4200000");
  for (const char* unlimited : {"--sin-limite", "--"}) {
    const Outcome whole = Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30",
                               unlimited, "in.txt", "out.txt"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(Get("out.txt"),
              "X30,Y30\r\n122632.4709,4207327.0062\r\n122632.4709,4207327.0062\r\n");
  }
}

}  // namespace
}  // namespace norvex
