#include "datum/datum_shift.hpp"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cfenv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "datum/datum_module_abi.hpp"
#include "texts/datum_texts.hpp"
#include "texts/job_failure.hpp"

#ifndef NORVEX_DATUM_MODULE_DIR
#error "NORVEX_DATUM_MODULE_DIR: the module's folder relative to the program's"
#endif
#ifndef NORVEX_DATUM_DATA_DIR
#error "NORVEX_DATUM_DATA_DIR: the grid's folder relative to the program's"
#endif

namespace norvex {

namespace {

namespace fs = std::filesystem;

bool IsRegularFile(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The first of `dir`/name and `dir`/`installed`/name that is a file.
std::string FindBeside(const fs::path& dir, std::string_view installed,
                       std::string_view name) {
  for (const fs::path& candidate : {dir / name, dir / installed / name}) {
    if (IsRegularFile(candidate)) return candidate.lexically_normal().string();
  }
  return {};
}

// Floor to 0.1 mm: negative values move down, away from zero.
double FloorTenthMillimetre(double v) { return std::floor(v * 10000.0) / 10000.0; }

ShiftOutcome OutcomeOf(int status) {
  switch (status) {
    case datum_abi::kOk:
      return ShiftOutcome::Shifted;
    case datum_abi::kOutsideGrid:
      return ShiftOutcome::OutsideGrid;
    default:
      return ShiftOutcome::NotConverted;
  }
}

// PROJ's own arithmetic (iterations, tests against HUGE_VAL) may raise IEEE
// flags that say nothing of the point, while the job reads the flags after
// every point to catch its own faults.  The module's word on a point is its
// status and the finiteness of its result, so the flags are put back as they
// were before the call.
class KeepFloatingPointFlags {
 public:
  KeepFloatingPointFlags() { std::fegetexceptflag(&saved_, FE_ALL_EXCEPT); }
  ~KeepFloatingPointFlags() { std::fesetexceptflag(&saved_, FE_ALL_EXCEPT); }
  KeepFloatingPointFlags(const KeepFloatingPointFlags&) = delete;
  KeepFloatingPointFlags& operator=(const KeepFloatingPointFlags&) = delete;

 private:
  std::fexcept_t saved_{};
};

// One call into the module, the flags kept.
template <typename Function, typename... Args>
auto CallKeepingFlags(Function function, Args... args) {
  const KeepFloatingPointFlags keep;
  return function(args...);
}

// The module stays loaded until the program ends: PROJ and the libraries
// under it keep process-wide state (caches, thread-local data, handlers)
// that must not be unmapped under a later call or at exit.  dlopen of an
// already loaded module only counts one more reference.
const datum_abi::Module* LoadModule(const std::string& path) {
  if (path.empty()) throw JobFailure(std::string(text::kDatumModuleMissing));
  // An absolute path: dlopen searches no library path for it.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* cause = ::dlerror();
    throw JobFailure(text::DatumModuleNotLoaded(path, cause != nullptr ? cause : ""));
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

}  // namespace

DatumFiles FindDatumFiles(const std::string& program_dir) {
  const fs::path dir(program_dir);
  if (!dir.is_absolute()) return {};
  return {FindBeside(dir, NORVEX_DATUM_MODULE_DIR, kDatumModuleName),
          FindBeside(dir, NORVEX_DATUM_DATA_DIR, kDatumGridName)};
}

std::string RunningProgramDirectory() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute()) return {};
  return exe.parent_path().string();
}

DatumShift::DatumShift(const DatumFiles& files, int etrs89_central_meridian) {
  const datum_abi::Module* module = LoadModule(files.module);
  if (files.grid.empty()) throw JobFailure(std::string(text::kDatumGridMissing));
  int status = datum_abi::kOk;
  datum_abi::Shift* const shift = CallKeepingFlags(module->open, files.grid.c_str(),
                                                   etrs89_central_meridian, &status);
  if (shift == nullptr) {
    switch (status) {
      case datum_abi::kGridMissing:
        throw JobFailure(std::string(text::kDatumGridMissing));
      case datum_abi::kGridUnreadable:
        throw JobFailure(text::DatumGridUnreadable(files.grid));
      default:
        throw JobFailure(text::DatumGridDamaged(files.grid));
    }
  }
  module_ = module;
  shift_ = shift;
}

DatumShift::~DatumShift() { module_->close(shift_); }

Etrs89Utm DatumShift::ToEtrs89(double ed50_lon, double ed50_lat) const {
  double x = 0;
  double y = 0;
  const int status =
      CallKeepingFlags(module_->forward, shift_, ed50_lon, ed50_lat, &x, &y);
  if (status != datum_abi::kOk) return {OutcomeOf(status), 0.0, 0.0};
  return {ShiftOutcome::Shifted, FloorTenthMillimetre(x), FloorTenthMillimetre(y)};
}

Ed50Geographic DatumShift::ToEd50(double etrs89_x, double etrs89_y) const {
  double lon = 0;
  double lat = 0;
  const int status =
      CallKeepingFlags(module_->inverse, shift_, etrs89_x, etrs89_y, &lon, &lat);
  if (status != datum_abi::kOk) return {OutcomeOf(status), 0.0, 0.0};
  return {ShiftOutcome::Shifted, lon, lat};
}

}  // namespace norvex
