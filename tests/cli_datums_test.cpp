// norvex-cli's datums, factors and heights through the real binary: ETRS89
// and REGCAN95 on GRS80 beside GeographicLib's exact transverse Mercator,
// the convergence and scale factor of both datums beside the same, and the
// heights on the geoid beside the IGN's control points and PROJ's cct.

#include <gtest/gtest.h>

#include <GeographicLib/TransverseMercatorExact.hpp>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli_fixture.hpp"
#include "support/geoid_cct.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace norvex {
namespace {

using Args = std::vector<std::string>;
using testing::ReadFile;
using testing::WriteFile;

constexpr double kGrs80A = 6378137.0;
constexpr double kGrs80F = 1 / 298.257222101;
// The International ellipsoid as NORVEX holds it: the flattening in single
// precision.
constexpr double kHayfordA = 6378388.0;
const double kHayfordF = static_cast<double>(static_cast<float>(1.0 / 297.0));

// norvex-cli run in a folder of the test's own (cli_fixture.hpp).
class DatumsTest : public cli_testing::CliTest {};

using cli_testing::Join;

// The numbers of each record of an output file (after its header), split at
// the separator; decimal commas read as points.
std::vector<std::vector<double>> Numbers(const std::string& file, char separator = ',') {
  std::vector<std::vector<double>> rows;
  std::istringstream in(file);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<double> row;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, separator)) {
      for (char& ch : field)
        if (ch == ',') ch = '.';
      row.push_back(std::stod(field));
    }
    rows.push_back(row);
  }
  return rows;
}

std::string Text(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10f", v);
  return text;
}

double CentralMeridian(int zone) { return -183.0 + 6.0 * zone; }
// The cuts of the files: 0.1 mm down, 8 decimals toward zero.
double Floor4(double v) { return std::floor(v * 1e4) / 1e4; }
double Cut8(double v) { return std::trunc(v * 1e8) / 1e8; }

// A result of the series, cut, against the exact projection cut the same
// way: the same digits, or one step of the cut away where the two uncut
// values straddle a step (they are nanometres apart).
void ExpectCutAlike(double ours, double exact_cut, double step, const std::string& what) {
  EXPECT_LE(std::fabs(ours - exact_cut), step * 1.0001) << what;
}

struct Grs80Point {
  double lon, lat;
  int zone;
};

// ETRS89 and REGCAN95 convert on GRS80 by the transverse Mercator itself:
// within a cut step of GeographicLib's exact projection, near and far from
// the central meridian, in both hemispheres, zones 1 and 60 included.
TEST_F(DatumsTest, Etrs89AndRegcan95AreTheExactTransverseMercatorOfGrs80) {
  const GeographicLib::TransverseMercatorExact exact(kGrs80A, kGrs80F, 0.9996);
  const Grs80Point points[] = {
      {-3.7038, 40.4168, 30},  {2.1734, 41.3851, 31},   {-8.4115, 43.3623, 29},
      {-16.6425, 28.2724, 28}, {-15.4134, 28.1235, 28}, {-5.9, 36.0, 30},
      {-0.5, 40.0, 30},        {-179.5, -45.0, 1},      {179.9, 60.0, 60},
      {4.5, -33.0, 31},        {-9.0, 71.0, 30},        {-3.0, 0.0, 30},
  };
  for (const char* datum : {"ETRS89", "REGCAN95"}) {
    SCOPED_TRACE(datum);
    for (const Grs80Point& p : points) {
      const std::string where = std::to_string(p.lon) + " " + std::to_string(p.lat);
      Put("geo.txt", "LONGITUD,LATITUD\r\n" + Text(p.lon) + "," + Text(p.lat) + "\r\n");
      const std::string zone = std::to_string(p.zone);
      const testing::ProgramResult forward =
          Cli({"geo-utm", "--datum", datum, "--formato-entrada", "GG.GGG",
               "--huso-salida", zone, "geo.txt", "utm.txt"});
      ASSERT_EQ(forward.status, 0) << forward.err;
      double x = 0, y = 0;
      exact.Forward(CentralMeridian(p.zone), p.lat, p.lon, x, y);
      const std::vector<std::vector<double>> utm = Numbers(Get("utm.txt"));
      ASSERT_EQ(utm.size(), 1u);
      ExpectCutAlike(utm[0][0], Floor4(x + 500000), 1e-4, "x " + where);
      ExpectCutAlike(utm[0][1], Floor4(y), 1e-4, "y " + where);

      // And back, from the exact projection's grid values.
      Put("utm.txt",
          "X,Y\r\n" + Text(Floor4(x + 500000)) + "," + Text(Floor4(y)) + "\r\n");
      const testing::ProgramResult inverse =
          Cli({"utm-geo", "--datum", datum, "--huso-entrada", zone, "--formato-salida",
               "GG.GGG", "utm.txt", "back.txt"});
      ASSERT_EQ(inverse.status, 0) << inverse.err;
      double lat = 0, lon = 0;
      exact.Reverse(CentralMeridian(p.zone), Floor4(x + 500000) - 500000, Floor4(y), lat,
                    lon);
      if (lon > 180) lon -= 360;
      if (lon < -180) lon += 360;
      const std::vector<std::vector<double>> geo = Numbers(Get("back.txt"));
      ExpectCutAlike(geo[0][0], Cut8(lon), 1e-8, "lon " + where);
      ExpectCutAlike(geo[0][1], Cut8(lat), 1e-8, "lat " + where);
      EXPECT_EQ(inverse.out.substr(0, inverse.out.find('\n')),
                std::string("Cambio de coordenadas UTM a Geográficas (") + datum + ")");
    }
  }

  // The zone change in REGCAN95, zone 27 to 28 (the Canary Islands straddle
  // them): inverse in one zone, forward in the other.
  Put("h27.txt", "X27,Y27\r\n813000,3145000\r\n");
  const testing::ProgramResult change =
      Cli({"husos", "--datum", "REGCAN95", "--huso-entrada", "27", "--huso-salida", "28",
           "h27.txt", "h28.txt"});
  ASSERT_EQ(change.status, 0) << change.err;
  double lat = 0, lon = 0, x = 0, y = 0;
  exact.Reverse(CentralMeridian(27), 813000 - 500000, 3145000, lat, lon);
  exact.Forward(CentralMeridian(28), lat, lon, x, y);
  const std::vector<std::vector<double>> h28 = Numbers(Get("h28.txt"));
  ExpectCutAlike(h28[0][0], Floor4(x + 500000), 1e-4, "x in 28");
  ExpectCutAlike(h28[0][1], Floor4(y), 1e-4, "y in 28");
  EXPECT_EQ(Get("h28.txt").substr(0, 9), "X28,Y28\r\n");
  EXPECT_EQ(change.out.substr(0, change.out.find('\n')), "Cambio de huso UTM (REGCAN95)");

  // ED50 stays the classical series, to the byte, named or not.
  Put("ed50.txt", "X,Y\r\n650000,4200000\r\n");
  ASSERT_EQ(Cli({"husos", "--huso-entrada", "29", "--huso-salida", "30", "ed50.txt",
                 "plain.txt"})
                .status,
            0);
  ASSERT_EQ(Cli({"husos", "--datum", "ED50", "--huso-entrada", "29", "--huso-salida",
                 "30", "ed50.txt", "named.txt"})
                .status,
            0);
  EXPECT_EQ(Get("plain.txt"), "X30,Y30\r\n122632.4709,4207327.0062\r\n");
  EXPECT_EQ(Get("named.txt"), Get("plain.txt"));
}

// The meridian convergence (cut to 8 decimals of a degree) and the point
// scale factor (to 10 decimals) of the UTM side of every point, in both
// datums, beside the exact projection of each ellipsoid; with a height, the
// elevation factor R / (R + h) and the combined factor, R the mean radius
// of curvature sqrt(M N).
TEST_F(DatumsTest, FactorsAreThoseOfTheExactProjectionOfEachDatum) {
  const GeographicLib::TransverseMercatorExact grs80(kGrs80A, kGrs80F, 0.9996);
  const GeographicLib::TransverseMercatorExact hayford(kHayfordA, kHayfordF, 0.9996);
  struct Case {
    const char* what;
    Args command;
    const GeographicLib::TransverseMercatorExact* exact;
    int zone;  // of the UTM side the factors are for
    double lon, lat;
    std::string input;
  };
  const Case cases[] = {
      {.what = "geographic to UTM, ETRS89",
       .command = {"geo-utm", "--datum", "ETRS89", "--formato-entrada", "GG.GGG",
                   "--huso-salida", "30"},
       .exact = &grs80,
       .zone = 30,
       .lon = -1.2,
       .lat = 41.6,
       .input = "-1.2,41.6"},
      {.what = "geographic to UTM, ED50, far east of the meridian",
       .command = {"geo-utm", "--formato-entrada", "GG.GGG", "--huso-salida", "30"},
       .exact = &hayford,
       .zone = 30,
       .lon = 3.5,
       .lat = 39.6,
       .input = "3.5,39.6"},
      {.what = "geographic to UTM, ED50, south and west",
       .command = {"geo-utm", "--formato-entrada", "GG.GGG", "--huso-salida", "20"},
       .exact = &hayford,
       .zone = 20,
       .lon = -65.8,
       .lat = -9.1,
       .input = "-65.8,-9.1"},
      {.what = "a datum shift, the ETRS89 UTM side of its result",
       .command = {"ed50-etrs89", "--formato-entrada", "GG.GGG", "--huso-salida", "31"},
       .exact = &grs80,
       .zone = 31,
       .lon = 0,  // the shifted position: checked through the result's own grid values
       .lat = 0,
       .input = "2.17,41.39"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("in.txt", "LONGITUD,LATITUD\r\n" + c.input + "\r\n");
    const testing::ProgramResult run =
        Cli(Join(c.command, {"--factores", "in.txt", "out.txt"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string out = Get("out.txt");
    const std::string zone = std::to_string(c.zone);
    EXPECT_EQ(out.substr(0, out.find('\r')),
              std::string("X").append(zone).append(",Y").append(zone).append(
                  ",CONVERGENCIA,ESCALA"));
    const std::vector<std::vector<double>> rows = Numbers(out);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 4u);
    double lat = c.lat, lon = c.lon, x = 0, y = 0, gamma = 0, k = 0;
    if (lon == 0 && lat == 0) {
      // The factors of the point the grid values stand for.
      c.exact->Reverse(CentralMeridian(c.zone), rows[0][0] - 500000, rows[0][1], lat,
                       lon);
    }
    c.exact->Forward(CentralMeridian(c.zone), lat, lon, x, y, gamma, k);
    EXPECT_NEAR(rows[0][2], gamma, 1e-8 + 1e-9) << "convergence";
    EXPECT_NEAR(rows[0][3], k, 1e-10 + 1e-12) << "scale";
  }

  // With a height: the elevation and combined factors, named after the
  // last field; the result reads back with its own columns.
  Put("survey.csv", "P;X;Y;h\n1;700000;4400000;1500\n2;500000;4400000;0\n");
  const testing::ProgramResult with_heights =
      Cli({"husos", "--datum", "ETRS89", "--huso-entrada", "30", "--huso-salida", "30",
           "--columnas", "-,x,y,h", "--factores", "survey.csv", "factors.csv"});
  ASSERT_EQ(with_heights.status, 0) << with_heights.err;
  const std::string factors = Get("factors.csv");
  EXPECT_EQ(factors.substr(0, factors.find('\n')),
            "P;X30;Y30;h;CONVERGENCIA;ESCALA;ELEVACION;COMBINADO");
  const std::vector<std::vector<double>> rows = Numbers(factors, ';');
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    double lat = 0, lon = 0, gamma = 0, k = 0;
    grs80.Reverse(CentralMeridian(30), row[1] - 500000, row[2], lat, lon, gamma, k);
    // R = sqrt(M N) = a sqrt(1 - e^2) / (1 - e^2 sin^2 phi).
    const double e2 = kGrs80F * (2 - kGrs80F);
    const double s = std::sin(lat * M_PI / 180);
    const double R = kGrs80A * std::sqrt(1 - e2) / (1 - e2 * s * s);
    const double h = row[3];
    EXPECT_NEAR(row[5], k, 1e-10 + 1e-12);
    EXPECT_NEAR(row[6], R / (R + h), 1e-10 + 1e-12);
    EXPECT_NEAR(row[7], k * R / (R + h), 1e-10 + 1e-12);
  }
  EXPECT_EQ(rows[1][6], 1.0);  // no height, no reduction
  const testing::ProgramResult reads_back =
      Cli({"husos", "--datum", "ETRS89", "--huso-entrada", "30", "--huso-salida", "31",
           "--columnas", "-,x,y,h,-,-,-,-", "factors.csv", "again.csv"});
  EXPECT_EQ(reads_back.status, 0) << reads_back.err;
  Put("pairs.txt", "X,Y\r\n700000,4400000\r\n");
  ASSERT_EQ(Cli({"husos", "--huso-entrada", "30", "--huso-salida", "31", "--factores",
                 "pairs.txt", "pairs-f.txt"})
                .status,
            0);
  const testing::ProgramResult window_layout =
      Cli({"husos", "--huso-entrada", "31", "--huso-salida", "30", "--columnas",
           "x,y,-,-", "pairs-f.txt", "pairs-back.txt"});
  EXPECT_EQ(window_layout.status, 0) << window_layout.err;
}

// The IGN's published geoid heights, and PROJ's cct on the same grids at
// places across the mainland, the Balearic Islands and the Canary Islands,
// both ways through norvex-cli: H = h - N and h = H + N, floored to 1 mm.
TEST_F(DatumsTest, HeightsOnTheGeoidAreTheIgnsAndProjs) {
  // Longitude, latitude (ETRS89, packed) and the published N.
  const struct {
    const char* lon;
    const char* lat;
    double n;
  } control[] = {
      {"-34200", "402700", 51.113}, {"-15512", "412512", 51.877},
      {"-45236", "392345", 54.144}, {"11222", "421212", 51.603},
      {"-52213", "394206", 53.873}, {"-22200", "381200", 52.853},
  };
  std::string input = "lon,lat,h\n";
  for (const auto& c : control) input += std::string(c.lon) + "," + c.lat + ",1000\n";
  Put("control.csv", input);
  const testing::ProgramResult orthometric =
      Cli({"geo-utm", "--datum", "ETRS89", "--formato-entrada", "GGMMSS.S",
           "--huso-salida", "30", "--columnas", "x,y,h", "--alturas", "ortométricas",
           "control.csv", "control-out.csv"});
  ASSERT_EQ(orthometric.status, 0) << orthometric.err;
  EXPECT_NE(orthometric.out.find("Alturas elipsoidales a ortométricas (EGM08-REDNAP)\n"),
            std::string::npos);
  const std::vector<std::vector<double>> heights = Numbers(Get("control-out.csv"));
  ASSERT_EQ(heights.size(), std::size(control));
  for (std::size_t i = 0; i < std::size(control); ++i) {
    // The published N to 1 mm, the height floored to 1 mm.
    EXPECT_NEAR(heights[i][2], 1000 - control[i].n, 0.0015) << control[i].lon;
  }

  // cct's N at each place, and the heights it gives.
  const testing::GeoidCct cct(NORVEX_CLI_DIR);
  const struct {
    const char* datum;
    double lon, lat, h;
    const char* grid;
  } places[] = {
      {"ETRS89", -9.265, 42.908, 55.123, testing::kGeoidMainland},
      {"ETRS89", -3.7038, 40.4168, 718.35, testing::kGeoidMainland},
      {"ETRS89", -5.6045, 36.0143, 0.0, testing::kGeoidMainland},
      {"ETRS89", 0.6566, 42.631, 3455.0, testing::kGeoidMainland},
      {"ETRS89", 2.6502, 39.5696, 49.9, testing::kGeoidMainland},
      {"ETRS89", 4.2658, 39.8885, 80.0, testing::kGeoidMainland},
      {"REGCAN95", -16.6425, 28.2724, 3770.0, testing::kGeoidCanarias},
      {"REGCAN95", -13.5503, 28.963, 40.0, testing::kGeoidCanarias},
      {"REGCAN95", -17.98, 27.73, 1500.0, testing::kGeoidCanarias},
  };
  for (const auto& p : places) {
    SCOPED_TRACE(std::to_string(p.lon) + " " + std::to_string(p.lat));
    const std::string n_text =
        cct.Heights(
               {"+proj=vgridshift", std::string("+grids=") + p.grid, "+multiplier=1"},
               Text(p.lon) + " " + Text(p.lat) + " 0\n")
            .at(0);
    ASSERT_FALSE(n_text.empty());
    const double n = std::nearbyint(std::stod(n_text) * 1e5) / 1e5;
    Put("p.csv", "x,y,h\n" + Text(p.lon) + "," + Text(p.lat) + "," + Text(p.h) + "\n");
    for (const bool to_orthometric : {true, false}) {
      const testing::ProgramResult run = Cli(
          {"geo-utm", "--datum", p.datum, "--formato-entrada", "GG.GGG", "--huso-salida",
           std::to_string(static_cast<int>(std::floor((p.lon + 180) / 6)) + 1),
           "--columnas", "x,y,h", "--alturas",
           to_orthometric ? "ortometricas" : "elipsoidales", "p.csv", "p-out.csv"});
      ASSERT_EQ(run.status, 0) << run.err;
      const double expected =
          std::floor((to_orthometric ? p.h - n : p.h + n) * 1000) / 1000;
      EXPECT_EQ(Numbers(Get("p-out.csv")).at(0).at(2), expected) << to_orthometric;
    }
  }

  // A job of many points, in blocks that would go to several workers: one
  // geoid serves them all, point by point.
  std::string many = "x,y,h\n";
  for (int i = 0; i < 6000; ++i) many += "-3.7038,40.4168,718.35\n";
  Put("many.csv", many);
  const testing::ProgramResult all =
      Cli({"geo-utm", "--datum", "ETRS89", "--formato-entrada", "GG.GGG", "--huso-salida",
           "30", "--columnas", "x,y,h", "--alturas", "ortometricas", "many.csv",
           "many-out.csv"});
  ASSERT_EQ(all.status, 0) << all.err;
  const std::vector<std::vector<double>> rows = Numbers(Get("many-out.csv"));
  ASSERT_EQ(rows.size(), 6000u);
  for (const auto& row : rows) ASSERT_EQ(row[2], rows[0][2]);

  // Just outside each grid: no height, never a global model's.
  for (const auto& [lon, lat] :
       {std::pair{-9.6, 40.0}, std::pair{4.6, 40.0}, std::pair{-3.0, 44.1},
        std::pair{-18.6, 28.0}, std::pair{-12.9, 28.0}, std::pair{-15.0, 29.6}}) {
    Put("out.csv", "x,y,h\n" + Text(lon) + "," + Text(lat) + ",100\n");
    const testing::ProgramResult run =
        Cli({"geo-utm", "--datum", "ETRS89", "--formato-entrada", "GG.GGG",
             "--huso-salida", "30", "--columnas", "x,y,h", "--alturas", "ortometricas",
             "out.csv", "none.csv"});
    EXPECT_EQ(run.status, 1) << lon << " " << lat;
    EXPECT_EQ(run.err,
              "El punto 1 (línea 2 del fichero de entrada) está fuera del geoide "
              "EGM08-REDNAP\nEl fichero de salida no se ha modificado.\n")
        << lon << " " << lat;
  }
}

// What the options cannot mean is refused before anything runs.
TEST_F(DatumsTest, OptionsThatCannotApplyAreRefused) {
  Put("in.csv", "x,y,h\n-3.7,40.4,700\n");
  const std::string try_help = "Pruebe «norvex-cli --help».\n";
  const Args geo_utm = {"geo-utm", "--formato-entrada", "GG.GGG", "--huso-salida", "30"};
  const struct {
    const char* what;
    Args args;
    std::string message;
  } cases[] = {
      {.what = "heights in ED50",
       .args = Join(geo_utm, {"--columnas", "x,y,h", "--alturas", "ortometricas"}),
       .message =
           "norvex-cli: la opción --alturas necesita --datum ETRS89 o REGCAN95: las "
           "alturas ED50 ya son ortométricas y aquí no hay geoide para ellas\n"},
      {.what = "heights without a height column",
       .args = Join(geo_utm, {"--datum", "ETRS89", "--columnas", "x,y,-", "--alturas",
                              "elipsoidales"}),
       .message =
           "norvex-cli: la opción --alturas necesita una columna h en --columnas: la "
           "de las alturas que convertir\n"},
      {.what = "an unknown datum",
       .args = Join(geo_utm, {"--datum", "WGS84"}),
       .message = "norvex-cli: datum desconocido: WGS84 (ED50, ETRS89 o REGCAN95)\n"},
      {.what = "unknown heights",
       .args = Join(geo_utm, {"--datum", "ETRS89", "--columnas", "x,y,h", "--alturas",
                              "normales"}),
       .message = "norvex-cli: alturas desconocidas: normales (ortometricas o "
                  "elipsoidales)\n"},
      {.what = "a datum for a datum shift",
       .args = {"ed50-etrs89", "--datum", "ETRS89", "--huso-entrada", "30",
                "--huso-salida", "30"},
       .message = "norvex-cli: la opción --datum no sirve para ed50-etrs89\n"},
      {.what = "factors where neither side is UTM",
       .args = {"ed50-etrs89", "--formato-entrada", "GG.GGG", "--formato-salida",
                "GG.GGG", "--factores"},
       .message =
           "norvex-cli: la opción --factores necesita un lado UTM: la convergencia "
           "y el factor de escala son los de la proyección\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::ProgramResult run = Cli(Join(c.args, {"in.csv", "out.csv"}));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.message + try_help);
  }
}

}  // namespace
}  // namespace norvex
