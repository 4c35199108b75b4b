#include "datum/datum_shift.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "datum/datum_module_abi.hpp"
#include "datum/loader.hpp"
#include "datum/shipped_grids.hpp"
#include "datum/trusted_file.hpp"
#include "posix/descriptor.hpp"
#include "posix/room.hpp"
#include "texts/datum_texts.hpp"
#include "texts/job_failure.hpp"
#include "texts/messages.hpp"
#include "texts/shown_text.hpp"

#ifndef NORVEX_DATUM_MODULE_DIR
#error "NORVEX_DATUM_MODULE_DIR: the module's folder relative to the program's"
#endif
#ifndef NORVEX_DATUM_DATA_DIR
#error "NORVEX_DATUM_DATA_DIR: the grid's folder relative to the program's"
#endif

// The ELF header of this program, where the linker puts its start.
extern "C" const ElfW(Ehdr) __ehdr_start;
extern char** environ;

namespace norvex {

namespace fs = std::filesystem;

namespace loader {

namespace {

bool Exists(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// What stopped a trusted opening, as the cause in a message.
std::string TrustCause(const TrustedFile& file) {
  if (file.status == DatumStatus::ForeignOwner)
    return text::NotTrustedOwner(file.at_fault, file.owner);
  return text::NotTrustedWritable(file.at_fault, file.mode & 07777);
}

std::string NotRegularCause(const TrustedFile& file) {
  return std::string(S_ISDIR(file.mode) ? text::kCauseFolder : text::kCauseNotRegular);
}

// Why the module at `path` cannot be used (`file`, its opening).
JobFailure ModuleFailure(const std::string& path, const TrustedFile& file) {
  switch (file.status) {
    case DatumStatus::Missing:
      return JobFailure(std::string(text::kDatumModuleMissing));
    case DatumStatus::NotRegular:
      return JobFailure(text::DatumModuleNotLoaded(path, NotRegularCause(file)));
    case DatumStatus::ForeignOwner:
    case DatumStatus::Writable:
      return JobFailure(text::DatumModuleNotTrusted(path, TrustCause(file)));
    default:
      return JobFailure(text::DatumModuleNotLoaded(path, text::InputCause(file.error)));
  }
}

}  // namespace

std::string FindBeside(const fs::path& dir, std::string_view installed,
                       std::string_view name) {
  for (const fs::path& candidate : {dir / name, dir / installed / name}) {
    if (Exists(candidate)) return candidate.lexically_normal().string();
  }
  return {};
}

JobFailure GridFailure(DatumStatus status, const shipped::Grid& grid,
                       const std::string& path, const TrustedFile& file) {
  switch (status) {
    case DatumStatus::Missing:
      return JobFailure(text::DatumGridMissing(grid.name, grid.file_name));
    case DatumStatus::Unreadable:
    case DatumStatus::NotRegular:
      return JobFailure(text::DatumGridUnreadable(grid.name, path));
    case DatumStatus::ForeignOwner:
    case DatumStatus::Writable:
      return JobFailure(text::DatumGridNotTrusted(grid.name, path, TrustCause(file)));
    case DatumStatus::NoMemory:
      return JobFailure(std::string(text::kNoMemory));
    default:
      return JobFailure(text::DatumGridDamaged(grid.name, path));
  }
}

JobFailure OpenFailure(int status, const shipped::Grid& grid, const std::string& path) {
  return GridFailure(static_cast<DatumStatus>(status) == DatumStatus::NoMemory
                         ? DatumStatus::NoMemory
                         : DatumStatus::GridDamaged,
                     grid, path);
}

DatumStatus PointStatus(int status) {
  switch (static_cast<DatumStatus>(status)) {
    case DatumStatus::Ok:
    case DatumStatus::OutsideGrid:
    case DatumStatus::NoMemory:
      return static_cast<DatumStatus>(status);
    default:
      return DatumStatus::NotConverted;
  }
}

// Loading the module maps PROJ and the forty-odd libraries under it, about
// 25 MB of address space, and runs their constructors, some of which end
// the program (std::terminate, in English) when an allocation fails.  So the
// space is asked for first, with room to spare, and given back at once: a
// job short of memory fails with its own message before anything is loaded.
constexpr std::size_t kLoadingSpace = std::size_t{64} << 20;

// The variables that the libraries under PROJ read for their configuration
// as they are loaded: GnuTLS opens the file GNUTLS_SYSTEM_PRIORITY_FILE names
// (a FIFO there would hang every datum job) and prints what
// GNUTLS_DEBUG_LEVEL asks for, p11-kit and nettle print their own debugging
// (P11_KIT_DEBUG, NETTLE_FAT_VERBOSE), nettle and OpenSSL's libcrypto take
// their processor features from NETTLE_FAT_OVERRIDE and OPENSSL_ia32cap.
// PROJ itself reads none of its own: the module gives it its settings.
constexpr std::string_view kLibraryVariables[] = {"GNUTLS_", "NETTLE_", "P11_KIT_",
                                                  "OPENSSL_"};

bool ConfiguresALibrary(std::string_view entry) {
  for (const std::string_view prefix : kLibraryVariables) {
    if (entry.starts_with(prefix)) return true;
  }
  return false;
}

// The environment without those variables, for the time of the load: the
// process's environment is a copy that leaves them out, and then the very
// array it was, untouched, so that nothing is freed or moved under a reader.
class EnvironmentForLoading {
 public:
  EnvironmentForLoading() : saved_(environ) {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      if (!ConfiguresALibrary(*entry)) kept_.push_back(*entry);
    }
    kept_.push_back(nullptr);
    environ = kept_.data();
  }
  ~EnvironmentForLoading() { environ = saved_; }
  EnvironmentForLoading(const EnvironmentForLoading&) = delete;
  EnvironmentForLoading& operator=(const EnvironmentForLoading&) = delete;

 private:
  char** saved_;
  std::vector<char*> kept_;
};

// What is at `file` when it is no shared library for this program: a text,
// an empty file, or a library for another kind of processor would be told
// by the loader in English ("file too short", "invalid ELF header").
std::optional<std::string_view> NotALibraryForThisProgram(const TrustedFile& file) {
  const Descriptor in(
      ::open(DescriptorPath(file.fd.get()).c_str(), O_RDONLY | O_CLOEXEC));
  ElfW(Ehdr) header{};
  const ssize_t n =
      in.valid()
          ? RetryOnInterrupt([&] { return ::read(in.get(), &header, sizeof header); })
          : -1;
  if (n < 0) return std::nullopt;  // the loader says why it cannot read it
  if (static_cast<std::size_t>(n) < sizeof header ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_type != ET_DYN) {
    return text::kDatumModuleNotAProgram;
  }
  // This program's own header, as the linker puts it at its start.
  if (header.e_ident[EI_CLASS] != __ehdr_start.e_ident[EI_CLASS] ||
      header.e_ident[EI_DATA] != __ehdr_start.e_ident[EI_DATA] ||
      header.e_machine != __ehdr_start.e_machine) {
    return text::kDatumModuleOtherMachine;
  }
  return std::nullopt;
}

// The module stays loaded until the program ends: PROJ and the libraries
// under it keep process-wide state (caches, thread-local data, handlers)
// that must not be unmapped under a later call or at exit.  dlopen of an
// already loaded module only counts one more reference.
//
// It is loaded from the descriptor of the checked file: dlopen of
// /proc/self/fd/N maps exactly that inode, whatever its name has become.
const datum_abi::Module* LoadModule(const std::string& path) {
  if (path.empty()) throw JobFailure(std::string(text::kDatumModuleMissing));
  const TrustedFile file = OpenTrusted(path);
  if (file.status != DatumStatus::Ok) throw ModuleFailure(path, file);
  if (const std::optional<std::string_view> cause = NotALibraryForThisProgram(file))
    throw JobFailure(text::DatumModuleNotLoaded(path, *cause));
  if (!RoomInAddressSpace(kLoadingSpace)) throw JobFailure(std::string(text::kNoMemory));
  void* handle = nullptr;
  {
    const EnvironmentForLoading environment;
    handle = ::dlopen(DescriptorPath(file.fd.get()).c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (handle == nullptr) {
    const char* cause = ::dlerror();
    throw JobFailure(
        text::DatumModuleNotLoaded(path, text::ShownName(cause != nullptr ? cause : "")));
  }
  void* entry = ::dlsym(handle, datum_abi::kEntrySymbol);
  if (entry == nullptr) {
    throw JobFailure(text::DatumModuleNotLoaded(path, text::kDatumModuleForeign));
  }
  const datum_abi::Module* module = reinterpret_cast<datum_abi::EntryFunction>(entry)();
  if (module == nullptr) {
    throw JobFailure(text::DatumModuleNotLoaded(path, text::kDatumModuleForeign));
  }
  return module;
}

// The grid's bytes, read once from the checked file.  A file of another
// size than the shipped grid is refused before a byte is read, so that a
// large file in its place costs nothing.
std::vector<unsigned char> ReadGrid(const std::string& path, const shipped::Grid& grid) {
  if (path.empty()) throw GridFailure(DatumStatus::Missing, grid, path);
  const TrustedFile file = OpenTrusted(path);
  if (file.status != DatumStatus::Ok) throw GridFailure(file.status, grid, path, file);
  if (static_cast<std::uint64_t>(file.info.st_size) != grid.size) {
    throw GridFailure(DatumStatus::GridDamaged, grid, path);
  }
  const Descriptor in(
      ::open(DescriptorPath(file.fd.get()).c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) throw GridFailure(DatumStatus::Unreadable, grid, path);
  // One byte more than the size: a file that grew since is no shipped grid.
  std::vector<unsigned char> bytes(grid.size + 1);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = RetryOnInterrupt(
        [&] { return ::read(in.get(), bytes.data() + done, bytes.size() - done); });
    if (n < 0) throw GridFailure(DatumStatus::Unreadable, grid, path);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done != grid.size) throw GridFailure(DatumStatus::GridDamaged, grid, path);
  bytes.resize(done);
  return bytes;
}

}  // namespace loader

DatumFiles FindDatumFiles(const std::string& program_dir, shipped::GridId grid) {
  const fs::path dir(program_dir);
  if (!dir.is_absolute()) return {{}, {}, grid};
  return {loader::FindBeside(dir, NORVEX_DATUM_MODULE_DIR, kDatumModuleName),
          loader::FindBeside(dir, NORVEX_DATUM_DATA_DIR, shipped::GridOf(grid).file_name),
          grid};
}

std::string RunningProgramDirectory() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute()) return {};
  return exe.parent_path().string();
}

DatumShift::DatumShift(const DatumFiles& files)
    : which_(files.which), grid_path_(files.grid) {
  const datum_abi::Module* module = loader::LoadModule(files.module);
  const shipped::Grid& grid = shipped::GridOf(files.which);
  const std::vector<unsigned char> bytes = loader::ReadGrid(files.grid, grid);
  int status = static_cast<int>(DatumStatus::Ok);
  datum_abi::Shift* const shift =
      loader::CallKeepingFlags(module->open, static_cast<int>(grid.id), bytes.data(),
                               static_cast<unsigned long long>(bytes.size()), &status);
  if (shift == nullptr) throw loader::OpenFailure(status, grid, files.grid);
  module_ = module;
  shift_ = shift;
}

DatumShift::DatumShift(const datum_abi::Module* module, datum_abi::Shift* shift,
                       shipped::GridId which, std::string grid_path)
    : module_(module), shift_(shift), which_(which), grid_path_(std::move(grid_path)) {}

DatumShift::~DatumShift() { module_->close(shift_); }

std::unique_ptr<DatumShift> DatumShift::Another() const {
  int status = static_cast<int>(DatumStatus::Ok);
  datum_abi::Shift* const shift =
      loader::CallKeepingFlags(module_->share, shift_, &status);
  if (shift == nullptr)
    throw loader::OpenFailure(status, shipped::GridOf(which_), grid_path_);
  try {
    return std::unique_ptr<DatumShift>(
        new DatumShift(module_, shift, which_, grid_path_));
  } catch (...) {
    module_->close(shift);
    throw;
  }
}

namespace {

// How far apart two positions may be, in metres, for a result to count as
// brought back by the other direction: 0.1 mm, the cut of the grid files.
constexpr double kComeBack = 0.0001;

// Metres between two nearby geographic positions (degrees): the local
// scale of a sphere of the Earth's mean radius, ample for 0.1 mm.
double GeographicMetres(double lon1, double lat1, double lon2, double lat2) {
  constexpr double kMetresPerDegree = 6371000.0 * 3.141592653589793 / 180.0;
  const double north = (lat1 - lat2) * kMetresPerDegree;
  const double east =
      (lon1 - lon2) * kMetresPerDegree * std::cos(lat1 * 3.141592653589793 / 180.0);
  return std::hypot(north, east);
}

}  // namespace

// ED50 degrees to the ETRS89 side, refused unless the inverse brings the
// result back.
ShiftResult DatumShift::Forward(double lon, double lat) const {
  ShiftResult there{DatumStatus::Ok, 0, 0};
  DatumStatus status = loader::PointStatus(loader::CallKeepingFlags(
      module_->forward, shift_, lon, lat, &there.first, &there.second));
  if (status != DatumStatus::Ok) return {status, 0, 0};
  double back_lon = 0, back_lat = 0;
  status = loader::PointStatus(loader::CallKeepingFlags(
      module_->inverse, shift_, there.first, there.second, &back_lon, &back_lat));
  if (status == DatumStatus::NoMemory) return {DatumStatus::NoMemory, 0, 0};
  if (status != DatumStatus::Ok ||
      !(GeographicMetres(back_lon, back_lat, lon, lat) <= kComeBack)) {
    return {DatumStatus::AtGridEdge, 0, 0};
  }
  return there;
}

// ETRS89 degrees to ED50 degrees, refused unless the forward shift brings
// the result back.
ShiftResult DatumShift::Inverse(double etrs89_lon, double etrs89_lat) const {
  ShiftResult ed50{DatumStatus::Ok, 0, 0};
  DatumStatus status = loader::PointStatus(loader::CallKeepingFlags(
      module_->inverse, shift_, etrs89_lon, etrs89_lat, &ed50.first, &ed50.second));
  if (status != DatumStatus::Ok) return {status, 0, 0};
  double again_first = 0, again_second = 0;
  status = loader::PointStatus(loader::CallKeepingFlags(
      module_->forward, shift_, ed50.first, ed50.second, &again_first, &again_second));
  if (status == DatumStatus::NoMemory) return {DatumStatus::NoMemory, 0, 0};
  const double apart =
      GeographicMetres(again_first, again_second, etrs89_lon, etrs89_lat);
  if (status != DatumStatus::Ok || !(apart <= kComeBack)) {
    return {DatumStatus::AtGridEdge, 0, 0};
  }
  return ed50;
}

std::string DatumShift::PointFailure(DatumStatus status, long point, long line) const {
  const text::GridName& grid = shipped::GridOf(which_).name;
  switch (status) {
    case DatumStatus::OutsideGrid:
      return text::OutsideDatumGrid(grid, point, line);
    case DatumStatus::AtGridEdge:
      return text::DatumPointAtGridEdge(grid, point, line);
    case DatumStatus::NoMemory:
      return std::string(text::kNoMemory);
    default:
      return text::DatumPointNotConverted(point, line);
  }
}

}  // namespace norvex
