// The datum shift's trust boundary, through the real norvex-cli: the module
// and the grid are used only from places that nobody but root and the user
// could have changed, PROJ reads the checked grid's bytes and no other file,
// and every failure is told in Spanish with its own cause.
//
// Each case installs a copy of the program, its module and its grid in a
// fresh prefix (the program in <prefix>/solo, the module under
// <prefix>/lib/<multiarch>/norvex, the grid under <prefix>/share/norvex, as
// an install lays them out), changes owners and modes by numeric ids, and
// runs the copy as root or as another user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace norvex {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr uid_t kOther = 4321;     // a user who is not the one running NORVEX
constexpr uid_t kStranger = 5555;  // a third one
constexpr char kGridName[] = "es_ign_SPED2ETV2.tif";

const fs::path kBuilt = fs::path(NORVEX_CLI).parent_path();

// ED50 zone 30: Madrid and Sevilla.
const std::string kInput = "X30,Y30\r\n440000,4474000\r\n235000,4142000\r\n";

const std::string kUnchanged = "El fichero de salida no se ha modificado.\n";
const std::string kTrustedPlaces =
    ". NORVEX solo usa su módulo y sus rejillas si nadie más que root o usted ha podido "
    "ponerlos o cambiarlos: instálelo en carpetas de root o suyas que solo ustedes "
    "puedan modificar.\n";

std::string ModuleNotTrusted(const fs::path& module, const std::string& cause) {
  return "No se usa el módulo de cambio de datum ED50-ETRS89 " + module.string() + ": " +
         cause + kTrustedPlaces + kUnchanged;
}
std::string GridNotTrusted(const fs::path& grid, const std::string& cause) {
  return "No se usa la rejilla ED50-ETRS89 del IGN " + grid.string() + ": " + cause +
         kTrustedPlaces + kUnchanged;
}
std::string OwnedBy(const fs::path& at, uid_t owner) {
  return at.string() + " pertenece al usuario " + std::to_string(owner) +
         ", que no es root ni usted";
}
std::string WritableByOthers(const fs::path& at, const char* mode) {
  return at.string() + " lo pueden modificar otros usuarios (permisos " + mode + ")";
}
std::string GridDamaged(const fs::path& grid) {
  return "La rejilla ED50-ETRS89 del IGN está dañada (no es la que acompaña a NORVEX): " +
         grid.string() + ". Vuelva a instalar NORVEX.\n" + kUnchanged;
}

using testing::Chmod;
using testing::Chown;

// A prefix with norvex-cli, its module and its grid installed; a work
// folder where the job reads and writes.
class Install {
 public:
  Install() {
    Chmod(dir_.path(), 0755);
    for (const fs::path& folder : {bin, module_dir, grid_dir, work}) {
      fs::create_directories(folder);
    }
    for (fs::path f = module_dir; f != dir_.path(); f = f.parent_path()) Chmod(f, 0755);
    for (fs::path f = grid_dir; f != dir_.path(); f = f.parent_path()) Chmod(f, 0755);
    Chmod(bin, 0755);
    fs::copy_file(NORVEX_CLI, program);
    fs::copy_file(kBuilt / "norvex-datum.so", module);
    fs::copy_file(kBuilt / kGridName, grid);
    Chmod(program, 0755);
    Chmod(module, 0644);
    Chmod(grid, 0644);
    WriteFile((work / "in.txt").string(), kInput);
  }

  testing::ProgramResult Run(std::optional<uid_t> as = std::nullopt,
                             std::vector<std::string> environment = {}) const {
    if (as) {
      Chown(work, *as);
      Chown(work / "in.txt", *as);
    }
    testing::ProgramRun run{.program = program.string(),
                            .args = {"ed50-etrs89", "--huso-entrada", "30",
                                     "--huso-salida", "30", "in.txt", "out.txt"},
                            .environment = std::move(environment),
                            .folder = work.string()};
    run.uid = as;
    run.gid = as;
    run.timeout = std::chrono::seconds(30);
    return testing::RunProgram(run);
  }

  std::string Output() const { return ReadFile((work / "out.txt").string()); }
  const fs::path& root() const { return dir_.path(); }

 private:
  TempDir dir_;

 public:
  const fs::path bin = dir_.path() / "solo";
  const fs::path module_dir = dir_.path() / NORVEX_DATUM_MODULE_DEST;
  const fs::path grid_dir = dir_.path() / "share/norvex";
  const fs::path work = dir_.path() / "work";
  const fs::path program = bin / "norvex-cli";
  const fs::path module = module_dir / "norvex-datum.so";
  const fs::path grid = grid_dir / kGridName;
};

// The output of the same job run from the build tree.
const std::string& ReferenceOutput() {
  static const std::string output = [] {
    const Install install;
    const testing::ProgramResult run = install.Run();
    EXPECT_EQ(run.status, 0) << run.err;
    return install.Output();
  }();
  return output;
}

struct TrustCase {
  const char* what;
  std::function<void(const Install&)> prepare;
  std::optional<uid_t> as{};  // unset: root runs the job
  // The whole of stderr, from the installed paths; none when the job runs.
  std::function<std::string(const Install&)> refusal{};
};

// The rule a careful program applies to its keys: the module and the grid,
// and every folder above them, owned by root or the user running NORVEX,
// and none writable by others unless sticky.  A planted or changeable file
// is refused with the path and the owner or permission at fault; the
// user's own install, and a sticky folder such as /tmp, are accepted.
TEST(DatumTrust, ModuleAndGridOnlyFromTrustedPlaces) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root: runs as other users (numeric ids in a child)";
  const TrustCase cases[] = {
      {.what = "the module's folders planted by another user, as in /tmp/lib",
       .prepare = [](const Install& i) { Chown(i.root() / "lib", kOther); },
       .refusal =
           [](const Install& i) {
             return ModuleNotTrusted(i.module, OwnedBy(i.root() / "lib", kOther));
           }},
      {.what = "the module itself belongs to another user",
       .prepare = [](const Install& i) { Chown(i.module, kOther); },
       .refusal =
           [](const Install& i) {
             return ModuleNotTrusted(i.module, OwnedBy(i.module, kOther));
           }},
      {.what = "the module's folder writable by everyone, without the sticky bit",
       .prepare = [](const Install& i) { Chmod(i.module_dir, 0777); },
       .refusal =
           [](const Install& i) {
             return ModuleNotTrusted(i.module, WritableByOthers(i.module_dir, "0777"));
           }},
      {.what = "the module writable by its group",
       .prepare = [](const Install& i) { Chmod(i.module, 0664); },
       .refusal =
           [](const Install& i) {
             return ModuleNotTrusted(i.module, WritableByOthers(i.module, "0664"));
           }},
      {.what = "the grid belongs to another user",
       .prepare = [](const Install& i) { Chown(i.grid, kOther); },
       .refusal =
           [](const Install& i) {
             return GridNotTrusted(i.grid, OwnedBy(i.grid, kOther));
           }},
      {.what = "the grid's folder writable by its group",
       .prepare = [](const Install& i) { Chmod(i.grid_dir, 0775); },
       .refusal =
           [](const Install& i) {
             return GridNotTrusted(i.grid, WritableByOthers(i.grid_dir, "0775"));
           }},
      {.what = "a sticky folder writable by everyone, its entries root's",
       .prepare = [](const Install& i) { Chmod(i.root() / "share", 01777); }},
      {.what = "a link in the program's folder to the module, both trusted",
       .prepare =
           [](const Install& i) {
             fs::create_symlink(i.module, i.bin / "norvex-datum.so");
           }},
      {.what = "a link made by another user is not followed",
       .prepare =
           [](const Install& i) {
             fs::create_symlink(i.module, i.bin / "norvex-datum.so");
             Chown(i.bin / "norvex-datum.so", kOther);
           },
       .refusal =
           [](const Install& i) {
             return ModuleNotTrusted(i.bin / "norvex-datum.so",
                                     OwnedBy(i.bin / "norvex-datum.so", kOther));
           }},
      {.what = "the user's own install, run by that user",
       .prepare =
           [](const Install& i) {
             for (const fs::path& p :
                  {i.root() / "lib", i.module_dir, i.module, i.grid_dir, i.grid})
               Chown(p, kOther);
           },
       .as = kOther},
      {.what = "the user's folder, the module of a third user",
       .prepare =
           [](const Install& i) {
             Chown(i.module_dir, kOther);
             Chown(i.module, kStranger);
           },
       .as = kOther,
       .refusal =
           [](const Install& i) {
             return ModuleNotTrusted(i.module, OwnedBy(i.module, kStranger));
           }},
      {.what = "root's install, run by another user",
       .prepare = [](const Install&) {},
       .as = kOther},
  };
  for (const TrustCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Install install;
    c.prepare(install);
    const testing::ProgramResult run = install.Run(c.as);
    if (c.refusal) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, c.refusal(install));
      EXPECT_FALSE(fs::exists(install.work / "out.txt"));
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(install.Output(), ReferenceOutput());
    }
  }
}

// What stands in the grid's place and is no grid is refused at once, its
// size or its kind checked before anything is read: a 2 GiB file (sparse,
// so that it costs the test nothing), a file one byte short, and a pipe,
// which would block a reader forever.
TEST(DatumTrust, NoGridInTheGridsPlace) {
  const Install big;
  fs::remove(big.grid);
  {
    const int fd = ::open(big.grid.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
    ::close(fd);
  }
  testing::ProgramResult run = big.Run();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, GridDamaged(big.grid));

  const Install short_one;
  fs::resize_file(short_one.grid, fs::file_size(short_one.grid) - 1);
  run = short_one.Run();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, GridDamaged(short_one.grid));

  const Install pipe;
  fs::remove(pipe.grid);
  ASSERT_EQ(::mkfifo(pipe.grid.c_str(), 0644), 0);
  run = pipe.Run();
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "No se puede leer la rejilla ED50-ETRS89 del IGN: " +
                         pipe.grid.string() + "\n" + kUnchanged);
}

// PROJ reads the checked grid and nothing else: a proj.ini that is a pipe
// (a reader would hang) and a grid of the same name that is garbage, in
// every folder PROJ's environment variables point to, and the network asked
// for, change nothing.
TEST(DatumTrust, ProjOpensNoOtherFile) {
  const Install install;
  const TempDir env;
  std::vector<std::string> environment = {"LC_ALL=C", "PROJ_NETWORK=ON", "PROJ_DEBUG=3"};
  for (const char* variable : {"HOME", "XDG_DATA_HOME", "PROJ_DATA", "PROJ_LIB",
                               "PROJ_USER_WRITABLE_DIRECTORY"}) {
    const fs::path folder = env.path() / variable;
    // HOME's proj folder, the one PROJ reads under it.
    const fs::path proj = std::string(variable) == "HOME" ? folder / ".local/share/proj"
                          : std::string(variable) == "XDG_DATA_HOME" ? folder / "proj"
                                                                     : folder;
    fs::create_directories(proj);
    ASSERT_EQ(::mkfifo((proj / "proj.ini").c_str(), 0644), 0);
    WriteFile((proj / kGridName).string(), "not a grid\n");
    environment.push_back(std::string(variable) + "=" + folder.string());
  }
  const testing::ProgramResult run = install.Run(std::nullopt, environment);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(install.Output(), ReferenceOutput());
}

// The libraries under PROJ take no configuration from the environment as the
// module is loaded: GnuTLS's priority file named as a pipe (a reader would
// hang), and the debugging of GnuTLS, p11-kit and nettle asked for, change
// nothing, and nothing but the job's own text reaches stderr.
TEST(DatumTrust, LibrariesUnderProjTakeNoConfigurationFromTheEnvironment) {
  const Install install;
  const TempDir env;
  const fs::path fifo = env.path() / "prioridades";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  testing::ProgramRun run{
      .program = install.program.string(),
      .args = {"ed50-etrs89", "--huso-entrada", "30", "--huso-salida", "30", "in.txt",
               "out.txt"},
      .environment =
          std::vector<std::string>{
              "LC_ALL=C", "GNUTLS_SYSTEM_PRIORITY_FILE=" + fifo.string(),
              "GNUTLS_DEBUG_LEVEL=9", "P11_KIT_DEBUG=all", "NETTLE_FAT_VERBOSE=1"},
      .folder = install.work.string(),
      .timeout = std::chrono::seconds(20)};
  const testing::ProgramResult result = testing::RunProgram(run);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(install.Output(), ReferenceOutput());
}

// The program, its module and its grid in a folder whose name holds what a
// PROJ string or a search path would split or cut at; a refusal names the
// folder whole, its control characters (a TAB, an escape) shown as U+FFFD.
TEST(DatumTrust, AnyFolderName) {
  const TempDir dir;
  const std::string odd = "a,b;c#d\te \"f\" 'g' +h=i\x1B[2J";
  const fs::path folder = dir.path() / odd;
  fs::create_directory(folder);
  for (const char* name : {"norvex-cli", "norvex-datum.so", kGridName}) {
    fs::copy_file(kBuilt / name, folder / name);
  }
  WriteFile(dir / "in.txt", kInput);
  testing::ProgramRun run{.program = (folder / "norvex-cli").string(),
                          .args = {"ed50-etrs89", "--huso-entrada", "30", "--huso-salida",
                                   "30", "in.txt", "out.txt"},
                          .folder = dir.path().string()};
  const testing::ProgramResult result = testing::RunProgram(run);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(dir / "out.txt"), ReferenceOutput());

  Chmod(folder / "norvex-datum.so", 0664);
  const testing::ProgramResult refused = testing::RunProgram(run);
  const std::string shown = (dir.path() /
                             "a,b;c#d\xEF\xBF\xBD"
                             "e \"f\" 'g' +h=i\xEF\xBF\xBD"
                             "[2J/norvex-datum.so")
                                .string();
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "No se usa el módulo de cambio de datum ED50-ETRS89 " + shown +
                             ": " + shown +
                             " lo pueden modificar otros usuarios (permisos 0664)" +
                             kTrustedPlaces + kUnchanged);
}

// A grid PROJ reads as well as the shipped one, in NTv2: constant offsets
// of 10" in latitude and longitude over Spain, about 300 m from the true
// shift.
std::string ShiftedNtv2Grid() {
  std::string bytes;
  const auto text = [&](const char* key, const char* value) {
    bytes.append(key, 8);
    bytes.append(value, 8);
  };
  const auto number = [&](const char* key, auto value) {
    bytes.append(key, 8);
    char field[8] = {};
    std::memcpy(field, &value, sizeof value);
    bytes.append(field, 8);
  };
  number("NUM_OREC", std::int32_t{11});
  number("NUM_SREC", std::int32_t{11});
  number("NUM_FILE", std::int32_t{1});
  text("GS_TYPE ", "SECONDS ");
  text("VERSION ", "NTv2.0  ");
  text("SYSTEM_F", "ED50    ");
  text("SYSTEM_T", "ETRS89  ");
  number("MAJOR_F ", 6378388.0);
  number("MINOR_F ", 6356911.946);
  number("MAJOR_T ", 6378137.0);
  number("MINOR_T ", 6356752.314);
  // 35 to 45 degrees north, 10 degrees west to 5 east, every degree;
  // longitudes positive west, as NTv2 has them.
  constexpr int kRows = 11, kColumns = 16;
  text("SUB_NAME", "SPAIN   ");
  text("PARENT  ", "NONE    ");
  text("CREATED ", "20260101");
  text("UPDATED ", "20260101");
  number("S_LAT   ", 35.0 * 3600);
  number("N_LAT   ", 45.0 * 3600);
  number("E_LONG  ", -5.0 * 3600);
  number("W_LONG  ", 10.0 * 3600);
  number("LAT_INC ", 3600.0);
  number("LONG_INC", 3600.0);
  number("GS_COUNT", std::int32_t{kRows * kColumns});
  for (int node = 0; node < kRows * kColumns; ++node) {
    for (const float v : {10.0f, -10.0f, 0.0f, 0.0f}) {
      bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
  }
  text("END     ", "        ");
  return bytes;
}

// While jobs run, another grid is renamed over the checked one and the
// shipped one back, again and again.  Each job uses the bytes it checked:
// its results are exact, or it fails because what it found was no shipped
// grid; never a result of the other grid with exit status 0.
TEST(DatumTrust, GridRenamedDuringJobsNeverShiftsWrongly) {
  const std::string& reference = ReferenceOutput();
  const Install install;
  const fs::path shipped = install.grid_dir / "shipped.tif";
  const fs::path other = install.grid_dir / "other.tif";
  const fs::path next = install.grid_dir / "next.tif";
  fs::copy_file(install.grid, shipped);
  WriteFile(other.string(), ShiftedNtv2Grid());
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) {
      for (const fs::path* source : {&other, &shipped}) {
        ::link(source->c_str(), next.c_str());
        ::rename(next.c_str(), install.grid.c_str());
      }
    }
  });
  int exact = 0, refused = 0;
  for (int job = 0; job < 150; ++job) {
    fs::remove(install.work / "out.txt");
    const testing::ProgramResult run = install.Run();
    if (run.status == 0) {
      EXPECT_EQ(install.Output(), reference) << "job " << job;
      ++exact;
    } else {
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_EQ(run.err, GridDamaged(install.grid)) << "job " << job;
      ++refused;
    }
  }
  stop = true;
  swapper.join();
  std::printf("[ race       ] %d jobs exact, %d refused the other grid\n", exact,
              refused);
}

// Memory too short to load the module and PROJ: the job fails with its own
// Spanish text, whatever the allocation that failed.
TEST(DatumTrust, MemoryShortIsToldInSpanish) {
#ifdef NORVEX_SANITIZED
  GTEST_SKIP() << "a sanitized program reserves terabytes of address space for its "
                  "shadow memory and cannot start under an address-space limit";
#endif
  const Install install;
  testing::ProgramRun run{.program = install.program.string(),
                          .args = {"ed50-etrs89", "--huso-entrada", "30", "--huso-salida",
                                   "30", "in.txt", "out.txt"},
                          .folder = install.work.string()};
  for (const rlim_t megabytes : {16, 24, 28, 32, 40}) {
    SCOPED_TRACE(megabytes);
    run.limits = {{RLIMIT_AS, megabytes << 20}};
    const testing::ProgramResult result = testing::RunProgram(run);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "No hay memoria suficiente para el cálculo\n" + kUnchanged);
  }
}

}  // namespace
}  // namespace norvex
