// The geoid heights of EGM08-REDNAP through the real module norvex-datum.so
// and the two shipped grids, loaded as the programs load them.
//
// Independent oracles: the IGN's own published control points (ETRS89
// longitude and latitude -> N, to 1 mm), and PROJ's cct running
// +proj=vgridshift on copies of the same grid files, given in a data folder
// of the test's own.
#include "datum/geoid.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/failing_allocation.hpp"
#include "support/geoid_cct.hpp"
#include "support/random_bits.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "texts/job_failure.hpp"

namespace norvex {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr char kMainland[] = "es_ign_egm08-rednap.tif";
constexpr char kCanarias[] = "es_ign_egm08-rednap-canarias.tif";

// The files as the build tree holds them: beside norvex-cli.
GeoidFiles BuiltFiles() { return FindGeoidFiles(NORVEX_CLI_DIR); }

std::string Built(const char* name) { return (fs::path(NORVEX_CLI_DIR) / name).string(); }

// The geoid's files with the grid `id` at `path`.
GeoidFiles WithGrid(shipped::GridId id, const std::string& path) {
  GeoidFiles files = BuiltFiles();
  for (GridFile& grid : files.grids) {
    if (grid.id == id) grid.path = path;
  }
  return files;
}

double Degrees(int degrees, int minutes, int seconds) {
  const double unsigned_degrees = std::abs(degrees) + minutes / 60.0 + seconds / 3600.0;
  return degrees < 0 ? -unsigned_degrees : unsigned_degrees;
}

// The IGN's published control points of EGM08-REDNAP, ETRS89: PROJ's
// bilinear value comes within half a millimetre of each published N (which
// is itself given to the millimetre).
TEST(Geoid, IgnControlPointsWithinHalfAMillimetre) {
  struct ControlPoint {
    int lon_d, lon_m, lon_s;  // west negative
    int lat_d, lat_m, lat_s;
    double n;  // metres, as published
  };
  const ControlPoint points[] = {
      {-3, 42, 0, 40, 27, 0, 51.113},   {-1, 55, 12, 41, 25, 12, 51.877},
      {-4, 52, 36, 39, 23, 45, 54.144}, {1, 12, 22, 42, 12, 12, 51.603},
      {-5, 22, 13, 39, 42, 6, 53.873},  {-2, 22, 0, 38, 12, 0, 52.853},
  };
  const Geoid geoid(BuiltFiles());
  double worst = 0;
  for (const ControlPoint& p : points) {
    const double lon = Degrees(p.lon_d, p.lon_m, p.lon_s);
    const double lat = Degrees(p.lat_d, p.lat_m, p.lat_s);
    SCOPED_TRACE(std::to_string(lon) + " " + std::to_string(lat));
    const GeoidHeight h = geoid.Height(lon, lat);
    ASSERT_EQ(h.status, DatumStatus::Ok);
    EXPECT_NEAR(h.n, p.n, 0.0005);
    std::printf("[ control    ] %.6f %.6f: N %.6f m, published %.3f m, %+.3f mm\n", lon,
                lat, h.n, p.n, (h.n - p.n) * 1000);
    worst = std::max(worst, std::abs(h.n - p.n));
  }
  std::printf("[ control    ] worst %.3f mm from the published N\n", worst * 1000);
}

// cct on copies of the shipped grids.
class Cct : public testing::GeoidCct {
 public:
  Cct() : GeoidCct(NORVEX_CLI_DIR) {}
};

std::string Text15(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15f", value);
  return text;
}

// Places across the mainland, the Balearic Islands and the Canary Islands
// (ETRS89, or REGCAN95 on the islands), each with an ellipsoidal and an
// orthometric height, and the grid that covers it.
struct Place {
  const char* name;
  double lon, lat;
  double height;  // metres, h forward and H backward
  const char* grid;
};
const Place kPlaces[] = {
    {"Galicia, Fisterra", -9.2650, 42.9080, 55.123, kMainland},
    {"Galicia, A Coruña", -8.4115, 43.3623, 78.4567, kMainland},
    {"Madrid", -3.7038, 40.4168, 718.35, kMainland},
    {"Andalucía, Sevilla", -5.9845, 37.3891, 61.0, kMainland},
    {"Andalucía, Tarifa", -5.6045, 36.0143, 0.0, kMainland},
    {"Almería, Cabo de Gata", -2.1939, 36.7214, -2.5, kMainland},
    {"Comunitat Valenciana, Valencia", -0.3763, 39.4699, 52.0001, kMainland},
    {"Aragón, Aneto", 0.6566, 42.6310, 3455.0, kMainland},
    {"Cataluña, Cap de Creus", 3.3220, 42.3190, 120.75, kMainland},
    {"Mallorca, Palma", 2.6502, 39.5696, 49.9, kMainland},
    {"Mallorca, Formentor", 3.2120, 39.9620, 210.0, kMainland},
    {"Menorca, Maó", 4.2658, 39.8885, 80.0, kMainland},
    {"Ibiza", 1.4329, 38.9067, 47.7, kMainland},
    {"Formentera", 1.4200, 38.7000, 45.0, kMainland},
    {"Tenerife, Teide", -16.6425, 28.2724, 3770.0, kCanarias},
    {"Gran Canaria, Las Palmas", -15.4134, 28.1235, 55.0, kCanarias},
    {"Lanzarote, Arrecife", -13.5503, 28.9630, 40.0, kCanarias},
    {"Fuerteventura", -14.0100, 28.3600, 300.0, kCanarias},
    {"La Palma", -17.8646, 28.6835, 100.0, kCanarias},
    {"El Hierro", -17.9800, 27.7300, 1500.0, kCanarias},
    {"La Gomera", -17.2400, 28.1000, 800.0, kCanarias},
    {"Alegranza", -13.5050, 29.3980, 50.0, kCanarias},
};

// N, H = h - N and h = H + N at every place, beside cct's vgridshift on the
// one grid that covers the place: with multiplier 1 (N itself), its default
// multiplier -1 forward (h to H) and backward (-I, H to h).  The grid is
// chosen by position, and the two directions are vgridshift's to the 15th
// decimal that cct writes.
TEST(Geoid, AgreesWithCctOnEveryGridInBothDirections) {
  const Cct cct;
  const Geoid geoid(BuiltFiles());
  for (const Place& p : kPlaces) {
    SCOPED_TRACE(p.name);
    const GeoidHeight h = geoid.Height(p.lon, p.lat);
    ASSERT_EQ(h.status, DatumStatus::Ok);
    // The geoid is 35-58 m above GRS80 over Spain and its islands.
    EXPECT_GT(h.n, 35.0);
    EXPECT_LT(h.n, 58.0);
    char line[128];
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", p.lon, p.lat, 0.0);
    char with_height[128];
    std::snprintf(with_height, sizeof with_height, "%.17g %.17g %.17g\n", p.lon, p.lat,
                  p.height);
    const std::string grids = std::string("+grids=") + p.grid;
    const std::string n_cct =
        cct.Heights({"+proj=vgridshift", grids, "+multiplier=1"}, line).at(0);
    const std::string orthometric =
        cct.Heights({"+proj=vgridshift", grids, "+multiplier=-1"}, with_height).at(0);
    const std::string ellipsoidal =
        cct.Heights({"-I", "+proj=vgridshift", grids, "+multiplier=-1"}, with_height)
            .at(0);
    EXPECT_EQ(Text15(h.n), n_cct);
    EXPECT_EQ(Text15(p.height - h.n), orthometric);
    EXPECT_EQ(Text15(p.height + h.n), ellipsoidal);
  }
}

// Each worker's geoid (Another, over the grids read and checked for the
// first) is the first one's: on threads of their own, at once, the others
// give every point, on both grids, between them and outside, the first
// one's status and height to the bit.
TEST(Geoid, EachWorkersGeoidGivesTheFirstOnesHeights) {
  const Geoid first(BuiltFiles());
  testing::RandomBits random(2008);
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 3000; ++i) {
    points.emplace_back(random.Between(-19.0, 5.0), random.Between(27.0, 44.5));
  }
  std::vector<GeoidHeight> heights;
  for (const auto& [lon, lat] : points) heights.push_back(first.Height(lon, lat));
  const auto ok = std::count_if(heights.begin(), heights.end(), [](const GeoidHeight& h) {
    return h.status == DatumStatus::Ok;
  });
  ASSERT_GT(ok, 500);
  ASSERT_LT(ok, 2900);
  std::vector<std::unique_ptr<Geoid>> others;
  for (int w = 0; w < 3; ++w) others.push_back(first.Another());
  std::vector<long> differing(others.size());
  {
    std::vector<std::jthread> threads;
    for (std::size_t w = 0; w < others.size(); ++w) {
      threads.emplace_back([&, w] {
        for (std::size_t i = 0; i < points.size(); ++i) {
          const GeoidHeight h = others[w]->Height(points[i].first, points[i].second);
          differing[w] += h.status == heights[i].status && h.n == heights[i].n ? 0 : 1;
        }
      });
    }
  }
  EXPECT_EQ(differing, std::vector<long>(others.size()));
}

// Each grid's last nodes, and points just past them: a point that neither
// grid covers has no height (never a value of a global model), and cct's
// vgridshift on both grids refuses the same points.
TEST(Geoid, PointsJustOutsideEachGridHaveNoHeight) {
  struct Edge {
    const char* name;
    double lon, lat;
    bool covered;
  };
  // The mainland grid's nodes span 9.5 W - 4.5 E, 35 N - 44 N; the Canary
  // grid's 18.5 W - 13 W, 27.5 N - 29.5 N.
  const Edge edges[] = {
      {"mainland, just inside the west edge", -9.4999, 40.0, true},
      {"mainland, just past the west edge", -9.5001, 40.0, false},
      {"mainland, just inside the east edge", 4.4999, 40.0, true},
      {"mainland, just past the east edge", 4.5001, 40.0, false},
      {"mainland, just inside the south edge", -3.0, 35.0001, true},
      {"mainland, just past the south edge", -3.0, 34.9999, false},
      {"mainland, just inside the north edge", 0.0, 43.9999, true},
      {"mainland, just past the north edge", 0.0, 44.0001, false},
      {"Canarias, just inside the west edge", -18.4999, 28.5, true},
      {"Canarias, just past the west edge", -18.5001, 28.5, false},
      {"Canarias, just inside the east edge", -13.0001, 28.5, true},
      {"Canarias, just past the east edge", -12.9999, 28.5, false},
      {"Canarias, just inside the south edge", -15.5, 27.5001, true},
      {"Canarias, just past the south edge", -15.5, 27.4999, false},
      {"Canarias, just inside the north edge", -15.5, 29.4999, true},
      {"Canarias, just past the north edge", -15.5, 29.5001, false},
      {"between the grids, Madeira", -16.9, 32.65, false},
      {"France, Paris", 2.35, 48.85, false},
      {"Atlantic, the Azores", -27.0, 38.5, false},
  };
  const Cct cct;
  std::string lines;
  for (const Edge& e : edges) {
    char line[128];
    std::snprintf(line, sizeof line, "%.17g %.17g 0\n", e.lon, e.lat);
    lines += line;
  }
  const std::vector<std::string> theirs =
      cct.Heights({"+proj=vgridshift",
                   std::string("+grids=") + kMainland + "," + kCanarias, "+multiplier=1"},
                  lines);
  ASSERT_EQ(theirs.size(), std::size(edges));
  const Geoid geoid(BuiltFiles());
  for (std::size_t i = 0; i < std::size(edges); ++i) {
    const Edge& e = edges[i];
    SCOPED_TRACE(e.name);
    const GeoidHeight h = geoid.Height(e.lon, e.lat);
    EXPECT_EQ(theirs[i].empty(), !e.covered) << theirs[i];
    if (e.covered) {
      ASSERT_EQ(h.status, DatumStatus::Ok);
      EXPECT_EQ(Text15(h.n), theirs[i]);
    } else {
      EXPECT_EQ(h.status, DatumStatus::OutsideGrid);
    }
  }
  EXPECT_EQ(geoid.PointFailure(DatumStatus::OutsideGrid, 3, 5),
            "El punto 3 (línea 5 del fichero de entrada) está fuera del geoide "
            "EGM08-REDNAP");
}

const std::string kReinstall = ". Vuelva a instalar NORVEX.";
const std::string kMainlandName =
    "rejilla del geoide EGM08-REDNAP de la península y Baleares";
const std::string kCanariasName = "rejilla del geoide EGM08-REDNAP de Canarias";

std::string Damaged(const std::string& name, const std::string& path) {
  return "La " + name + " está dañada (no es la que acompaña a NORVEX): " + path +
         kReinstall;
}

// A copy of a shipped grid with `change` applied, in a folder of its own.
std::string ChangedGrid(const TempDir& dir, const char* grid,
                        const std::function<std::string(std::string)>& change) {
  const std::string path = dir / grid;
  WriteFile(path, change(ReadFile(Built(grid))));
  return path;
}

// The geoid cannot be opened without both of its grids, sound: each cause is
// told in Spanish, naming the grid, before any point is converted.
TEST(Geoid, MissingDamagedOrWrongSizeGridsFailNamingTheGrid) {
  const TempDir dir;
  fs::create_directory(dir / "folder.tif");
  ASSERT_EQ(::mkfifo((dir / "pipe.tif").c_str(), 0644), 0);
  const TempDir truncated, one_byte, swapped;
  const std::string truncated_grid = ChangedGrid(
      truncated, kMainland, [](std::string b) { return b.substr(0, b.size() - 1); });
  // One changed byte, the size kept: only the digest can tell.
  const std::string one_byte_grid = ChangedGrid(one_byte, kCanarias, [](std::string b) {
    b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x01);
    return b;
  });
  // The Canary grid under the mainland's name.
  const std::string swapped_grid = ChangedGrid(
      swapped, kMainland, [](std::string) { return ReadFile(Built(kCanarias)); });
  struct Case {
    const char* what;
    GeoidFiles files;
    std::string message;
  };
  const Case cases[] = {
      {.what = "the mainland grid not found",
       .files = WithGrid(shipped::GridId::EgmRednap, ""),
       .message = "No se encuentra la " + kMainlandName +
                  " (es_ign_egm08-rednap.tif) junto al programa ni en su carpeta de "
                  "instalación" +
                  kReinstall},
      {.what = "the Canary grid named but absent",
       .files = WithGrid(shipped::GridId::EgmRednapCanarias, dir / kCanarias),
       .message =
           "No se encuentra la " + kCanariasName +
           " (es_ign_egm08-rednap-canarias.tif) junto al programa ni en su carpeta de "
           "instalación" +
           kReinstall},
      {.what = "the Canary grid left out",
       .files = {.module = BuiltFiles().module,
                 .grids = {{shipped::GridId::EgmRednap, Built(kMainland)}}},
       .message =
           "No se encuentra la " + kCanariasName +
           " (es_ign_egm08-rednap-canarias.tif) junto al programa ni en su carpeta de "
           "instalación" +
           kReinstall},
      {.what = "the mainland grid one byte short",
       .files = WithGrid(shipped::GridId::EgmRednap, truncated_grid),
       .message = Damaged(kMainlandName, truncated_grid)},
      {.what = "the Canary grid with one byte changed",
       .files = WithGrid(shipped::GridId::EgmRednapCanarias, one_byte_grid),
       .message = Damaged(kCanariasName, one_byte_grid)},
      {.what = "the Canary grid in the mainland grid's place",
       .files = WithGrid(shipped::GridId::EgmRednap, swapped_grid),
       .message = Damaged(kMainlandName, swapped_grid)},
      {.what = "the horizontal grid in the Canary grid's place",
       .files =
           WithGrid(shipped::GridId::EgmRednapCanarias, Built("es_ign_SPED2ETV2.tif")),
       .message = Damaged(kCanariasName, Built("es_ign_SPED2ETV2.tif"))},
      {.what = "a folder in the mainland grid's place",
       .files = WithGrid(shipped::GridId::EgmRednap, dir / "folder.tif"),
       .message = "No se puede leer la " + kMainlandName + ": " + (dir / "folder.tif")},
      {.what = "a pipe in the Canary grid's place, which would block a reader",
       .files = WithGrid(shipped::GridId::EgmRednapCanarias, dir / "pipe.tif"),
       .message = "No se puede leer la " + kCanariasName + ": " + (dir / "pipe.tif")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const Geoid geoid(c.files);
      ADD_FAILURE() << "opened";
    } catch (const JobFailure& failure) {
      EXPECT_EQ(failure.what(), c.message);
    }
  }
}

// Memory running out at a point, in the module or in PROJ (which reads a
// grid's tiles at the first point that needs them), is told as memory: never
// as a point outside the geoid, never as a wrong height.  Each allocation of
// the first point of each grid, on a fresh geoid, is made to fail in turn.
TEST(Geoid, MemoryRunningOutAtAPointIsToldAsMemory) {
  const Geoid reference(BuiltFiles());
  for (const Place& p : {kPlaces[2], kPlaces[14]}) {
    SCOPED_TRACE(p.name);
    const GeoidHeight expected = reference.Height(p.lon, p.lat);
    ASSERT_EQ(expected.status, DatumStatus::Ok);
    long allocations = 0;
    {
      const Geoid geoid(BuiltFiles());
      testing::FailAllocation(std::numeric_limits<long>::max());
      geoid.Height(p.lon, p.lat);
      allocations = testing::AllocationsCounted();
      testing::FailAllocation(0);
    }
    ASSERT_GT(allocations, 0);
    int told = 0;
    for (long n = 1; n <= allocations; ++n) {
      SCOPED_TRACE(n);
      const Geoid geoid(BuiltFiles());
      testing::FailAllocation(n);
      const GeoidHeight h = geoid.Height(p.lon, p.lat);
      testing::FailAllocation(0);
      if (h.status == DatumStatus::Ok) {
        EXPECT_EQ(h.n, expected.n);
      } else {
        EXPECT_EQ(h.status, DatumStatus::NoMemory);
        ++told;
      }
    }
    std::printf("[ memory     ] %s: %ld allocations, %d failures told as memory\n",
                p.name, allocations, told);
  }
  EXPECT_EQ(reference.PointFailure(DatumStatus::NoMemory, 3, 5),
            "No hay memoria suficiente para el cálculo");
}

// PROJ reads the checked grids and nothing else: a proj.ini that is a pipe
// (a reader would hang) and garbage under the grids' names in every folder
// PROJ's environment variables point to, and the network asked for, change
// no height.  Run in a child, whose environment is its own.
TEST(Geoid, ProjOpensNoOtherFile) {
  const Geoid reference(BuiltFiles());
  const GeoidHeight madrid = reference.Height(-3.7, 40.45);
  const GeoidHeight teide = reference.Height(-16.6425, 28.2724);
  const TempDir env;
  std::vector<std::pair<std::string, std::string>> variables = {{"PROJ_NETWORK", "ON"},
                                                                {"PROJ_DEBUG", "3"}};
  for (const char* variable : {"HOME", "XDG_DATA_HOME", "PROJ_DATA", "PROJ_LIB",
                               "PROJ_USER_WRITABLE_DIRECTORY"}) {
    const fs::path folder = env.path() / variable;
    const fs::path proj = std::string(variable) == "HOME" ? folder / ".local/share/proj"
                          : std::string(variable) == "XDG_DATA_HOME" ? folder / "proj"
                                                                     : folder;
    fs::create_directories(proj);
    ASSERT_EQ(::mkfifo((proj / "proj.ini").c_str(), 0644), 0);
    for (const char* grid : {kMainland, kCanarias}) {
      WriteFile((proj / grid).string(), "not a grid\n");
    }
    variables.emplace_back(variable, folder.string());
  }
  testing::ChildRun run;
  run.timeout = std::chrono::seconds(30);
  const testing::ProgramResult result = testing::RunInChild(run, [&] {
    for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
    const Geoid geoid(BuiltFiles());
    const GeoidHeight a = geoid.Height(-3.7, 40.45);
    const GeoidHeight b = geoid.Height(-16.6425, 28.2724);
    std::printf("%s %s", Text15(a.n).c_str(), Text15(b.n).c_str());
    return a.status == DatumStatus::Ok && b.status == DatumStatus::Ok ? 0 : 1;
  });
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, Text15(madrid.n) + " " + Text15(teide.n));
}

constexpr uid_t kOther = 4321;     // a user who is not the one running NORVEX
constexpr uid_t kStranger = 5555;  // a third one

using testing::Chmod;
using testing::Chown;

// A prefix with the module and the geoid's grids installed as an install
// lays them out, found from the program folder <prefix>/solo.
class Install {
 public:
  Install() {
    Chmod(dir_.path(), 0755);
    for (const fs::path& folder : {bin, module_dir, grid_dir})
      fs::create_directories(folder);
    for (fs::path f = module_dir; f != dir_.path(); f = f.parent_path()) Chmod(f, 0755);
    for (fs::path f = grid_dir; f != dir_.path(); f = f.parent_path()) Chmod(f, 0755);
    Chmod(bin, 0755);
    fs::copy_file(BuiltFiles().module, module);
    Chmod(module, 0644);
    for (const char* grid : {kMainland, kCanarias}) {
      fs::copy_file(Built(grid), grid_dir / grid);
      Chmod(grid_dir / grid, 0644);
    }
  }

  // The geoid opened as `as` (root when unset) in a child: N at Madrid and
  // at the Teide on stdout, or the failure's text.
  testing::ProgramResult Open(std::optional<uid_t> as) const {
    testing::ChildRun run;
    run.uid = as;
    run.gid = as;
    run.timeout = std::chrono::seconds(30);
    return testing::RunInChild(run, [&] {
      try {
        const Geoid geoid(FindGeoidFiles(bin.string()));
        std::printf("%s %s", Text15(geoid.Height(-3.7, 40.45).n).c_str(),
                    Text15(geoid.Height(-16.6425, 28.2724).n).c_str());
        return 0;
      } catch (const JobFailure& failure) {
        std::printf("%s", failure.what());
        return 1;
      }
    });
  }

  const fs::path& root() const { return dir_.path(); }

 private:
  TempDir dir_;

 public:
  const fs::path bin = dir_.path() / "solo";
  const fs::path module_dir = dir_.path() / NORVEX_DATUM_MODULE_DEST;
  const fs::path grid_dir = dir_.path() / "share/norvex";
  const fs::path module = module_dir / "norvex-datum.so";
  const fs::path mainland = grid_dir / kMainland;
  const fs::path canarias = grid_dir / kCanarias;
};

const std::string kTrustedPlaces =
    ". NORVEX solo usa su módulo y sus rejillas si nadie más que root o usted ha podido "
    "ponerlos o cambiarlos: instálelo en carpetas de root o suyas que solo ustedes "
    "puedan modificar.";

std::string NotTrusted(const std::string& name, const fs::path& grid,
                       const std::string& cause) {
  return "No se usa la " + name + " " + grid.string() + ": " + cause + kTrustedPlaces;
}
std::string OwnedBy(const fs::path& at, uid_t owner) {
  return at.string() + " pertenece al usuario " + std::to_string(owner) +
         ", que no es root ni usted";
}

// The geoid's grids, and every folder above them, owned by root or the user
// opening the geoid, and none writable by others unless sticky: a grid that
// someone else could have put or changed is refused, naming it and what is
// at fault; the user's own install, root's, and a sticky folder are used.
TEST(GeoidTrust, GridsOnlyFromTrustedPlaces) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root: runs as other users (numeric ids in a child)";
  const std::string expected = [] {
    const Geoid geoid(BuiltFiles());
    return Text15(geoid.Height(-3.7, 40.45).n) + " " +
           Text15(geoid.Height(-16.6425, 28.2724).n);
  }();
  struct Case {
    const char* what;
    std::function<void(const Install&)> prepare;
    std::optional<uid_t> as{};  // unset: root opens the geoid
    // The failure's text, from the installed paths; none when it opens.
    std::function<std::string(const Install&)> refusal{};
  };
  const Case cases[] = {
      {.what = "the Canary grid belongs to another user",
       .prepare = [](const Install& i) { Chown(i.canarias, kOther); },
       .refusal =
           [](const Install& i) {
             return NotTrusted(kCanariasName, i.canarias, OwnedBy(i.canarias, kOther));
           }},
      {.what = "the grids' folder writable by its group",
       .prepare = [](const Install& i) { Chmod(i.grid_dir, 0775); },
       .refusal =
           [](const Install& i) {
             return NotTrusted(kMainlandName, i.mainland,
                               i.grid_dir.string() +
                                   " lo pueden modificar otros usuarios (permisos 0775)");
           }},
      {.what = "the mainland grid writable by everyone",
       .prepare = [](const Install& i) { Chmod(i.mainland, 0666); },
       .refusal =
           [](const Install& i) {
             return NotTrusted(kMainlandName, i.mainland,
                               i.mainland.string() +
                                   " lo pueden modificar otros usuarios (permisos 0666)");
           }},
      {.what = "a sticky folder writable by everyone, its entries root's",
       .prepare = [](const Install& i) { Chmod(i.root() / "share", 01777); }},
      {.what = "the user's own install, opened by that user",
       .prepare =
           [](const Install& i) {
             for (const fs::path& p : {i.root() / "lib", i.module_dir, i.module,
                                       i.grid_dir, i.mainland, i.canarias})
               Chown(p, kOther);
           },
       .as = kOther},
      {.what = "the user's folder, the Canary grid of a third user",
       .prepare =
           [](const Install& i) {
             Chown(i.grid_dir, kOther);
             Chown(i.canarias, kStranger);
           },
       .as = kOther,
       .refusal =
           [](const Install& i) {
             return NotTrusted(kCanariasName, i.canarias, OwnedBy(i.canarias, kStranger));
           }},
      {.what = "root's install, opened by another user",
       .prepare = [](const Install&) {},
       .as = kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Install install;
    c.prepare(install);
    const testing::ProgramResult run = install.Open(c.as);
    EXPECT_EQ(run.err, "");
    if (c.refusal) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, c.refusal(install));
    } else {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, expected);
    }
  }
}

}  // namespace
}  // namespace norvex
