// The loader's own steps, shared by the datum shift (datum_shift.hpp) and
// the geoid (geoid.hpp), and defined in datum_shift.cpp: finding a file from
// the program's folder, loading the module, reading a shipped grid, the
// failure of a grid that cannot be used, the module's word on a point, and
// every call into the module with the floating-point flags kept.  Internal
// to datum/.
#pragma once

#include <cfenv>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "datum/datum_status.hpp"
#include "datum/shipped_grids.hpp"
#include "datum/trusted_file.hpp"
#include "texts/job_failure.hpp"

namespace norvex {

namespace datum_abi {
struct Module;
}  // namespace datum_abi

namespace loader {

// The first of `dir`/name and `dir`/`installed`/name that exists, whatever
// it is: one that may not be used is refused when it is opened, never passed
// over for the next.
std::string FindBeside(const std::filesystem::path& dir, std::string_view installed,
                       std::string_view name);

// The module at `path`, from a trusted place only, loaded once for the
// program's life.  Throws JobFailure when it cannot be used.
const datum_abi::Module* LoadModule(const std::string& path);

// The bytes of the shipped grid `grid`, read once from the trusted file at
// `path`, of the shipped grid's size.  Throws JobFailure when it cannot be
// used.
std::vector<unsigned char> ReadGrid(const std::string& path, const shipped::Grid& grid);

// Why the shipped grid `grid` at `path` cannot be used: `status`, with its
// opening `file` for the cause of an untrusted place.
JobFailure GridFailure(DatumStatus status, const shipped::Grid& grid,
                       const std::string& path, const TrustedFile& file = {});

// Why the module gave no shift or geoid over the checked bytes of `grid` at
// `path`, with `status` as it said: memory running out is told as memory,
// anything else as a damaged grid.
JobFailure OpenFailure(int status, const shipped::Grid& grid, const std::string& path);

// The module's word on a point: Ok, OutsideGrid or NoMemory as it says;
// any other status is no result.
DatumStatus PointStatus(int status);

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

}  // namespace loader
}  // namespace norvex
