// datum/: the ED50 <-> ETRS89 shift and the geoid heights (geoid.hpp), the
// only part of NORVEX that uses PROJ, and only inside its module
// (proj_datum_module.cpp, built as norvex-datum.so); its texts live in
// texts/datum_texts.hpp, the grids it ships in the generated table
// datum/shipped_grids.hpp.
//
// ED50 <-> ETRS89 on an official grid, for the conversion job: the IGN's of
// Spain (EPSG transformation 15932) or the ICGC's of Catalonia (5661).
//
// This interface is the grid shift alone, geographic to geographic: ED50
// longitude and latitude to ETRS89's, on GRS80 as the grid gives them, and
// back.  UTM on either side stays with NORVEX's own series: the classical
// ones on the International ellipsoid for ED50, Krueger's on GRS80 for
// ETRS89 (geodesy/).
//
// Both directions agree: a result whose other direction does not bring it
// back within 0.1 mm, as happens near the edges of a grid and of its
// sub-grids (where PROJ's inverse looks the offsets up at the ETRS89
// position, or converges into the neighbouring sub-grid), is no result but
// a point at the grid's edge.  So a point is either brought back by the two
// commands within the cut of its files or refused by one of them, never
// moved with exit status 0.
//
// PROJ lives in a separate module, norvex-datum.so, which this code loads
// with dlopen when a shift is opened; nothing here includes PROJ, and a
// program that never opens a shift never loads it.  The module and the grid
// are looked for from the running program's own folder only, never from the
// current folder or the environment.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "datum/datum_status.hpp"
#include "datum/shipped_grids.hpp"

namespace norvex {

namespace datum_abi {
struct Module;
struct Shift;
}  // namespace datum_abi

inline constexpr std::string_view kDatumModuleName = "norvex-datum.so";

// The absolute paths of the module and of the grid `which`; empty when not
// found.
struct DatumFiles {
  std::string module;
  std::string grid;
  shipped::GridId which = shipped::GridId::Ign;
};

// Each file is looked for beside the program (the build tree), then where
// the program's prefix installs it (lib/<multiarch>/norvex/ and share/norvex/
// as the build configured them, relative to the program's folder).  A
// program folder that is empty or relative finds nothing.  The first name
// that exists is the one: whether it may be used is decided when it is
// opened (trusted_file.hpp).
DatumFiles FindDatumFiles(const std::string& program_dir,
                          shipped::GridId grid = shipped::GridId::Ign);

// The folder of the running program's executable, links resolved, from
// /proc/self/exe; empty when the system does not say.
std::string RunningProgramDirectory();

// A point through the shift, uncut (the job cuts it as it cuts every
// result): `status` Ok, or OutsideGrid (the grid does not cover the point:
// no result, never a fallback), AtGridEdge (the other direction would not
// bring the result back), NotConverted (PROJ gave another error, or no
// finite result) or NoMemory.
struct ShiftResult {
  DatumStatus status;
  // Longitude (east positive) and latitude, degrees: ED50, or ETRS89 on
  // GRS80.
  double first;
  double second;
};

// One opened shift for one job: both directions.  It is used from one
// thread at a time; each of a job's workers has its own (Another).
class DatumShift {
 public:
  // Loads the module and reads the grid, each from a trusted place only
  // (trusted_file.hpp), refuses a grid of another size than the shipped
  // one, and hands its bytes to the module, which checks their digest and
  // serves them to PROJ.  Throws JobFailure with the Spanish text when the
  // module or the grid is missing, in an untrusted place, cannot be loaded
  // or read, or is damaged, or when memory runs out.
  explicit DatumShift(const DatumFiles& files);
  ~DatumShift();
  DatumShift(const DatumShift&) = delete;
  DatumShift& operator=(const DatumShift&) = delete;

  // Another shift on the same grid, as read and checked for this one, with
  // a PROJ context of its own: for another thread.  Throws JobFailure when
  // memory runs out.
  std::unique_ptr<DatumShift> Another() const;

  // ED50 longitude and latitude (degrees) to ETRS89's.
  ShiftResult Forward(double ed50_lon, double ed50_lat) const;
  // ETRS89 longitude and latitude (degrees) to ED50's.
  ShiftResult Inverse(double etrs89_lon, double etrs89_lat) const;

  // The Spanish text of the point `point` (line `line` of the input) for
  // which Forward or Inverse gave `status` (not Ok).
  std::string PointFailure(DatumStatus status, long point, long line) const;

 private:
  DatumShift(const datum_abi::Module* module, datum_abi::Shift* shift,
             shipped::GridId which, std::string grid_path);

  const datum_abi::Module* module_ = nullptr;
  datum_abi::Shift* shift_ = nullptr;
  shipped::GridId which_ = shipped::GridId::Ign;
  std::string grid_path_;  // for a failure that names it
};

}  // namespace norvex
