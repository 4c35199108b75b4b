// Geoid heights on the IGN's official geoid model EGM08-REDNAP (accuracy
// 0.05 m), for the conversion job: the geoid height N at a geographic
// position on GRS80, ETRS89 on the mainland and the Balearic Islands,
// REGCAN95 on the Canary Islands.  The job writes orthometric heights
// H = h - N from ellipsoidal heights h, and ellipsoidal heights h = H + N
// from orthometric ones (Alicante heights on the mainland, each island's own
// datum on the Canary Islands), computed as written and floored to 1 mm.
//
// N comes from PROJ's vgridshift on the two shipped grids of the model,
// served from memory by the datum module (proj_datum_module.cpp): the grid
// that covers the point (the two do not overlap), bilinear between the four
// nodes around it.  h - N and H + N computed with this N are, to the bit,
// what vgridshift itself gives forward and backward with its default
// multiplier -1, so one value serves both directions.  A point that neither
// grid covers has no height: never a value of a global model.
//
// The grids are found, checked and read exactly as the datum shift's
// (datum_shift.hpp): beside the program or under its prefix only, from a
// trusted place, of the shipped size, read once, their SHA-256 checked by
// the module before PROJ sees them.  Nothing is loaded until a Geoid is
// opened, which only a job that converts heights does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "datum/datum_status.hpp"
#include "datum/shipped_grids.hpp"

namespace norvex {

namespace datum_abi {
struct Module;
struct Geoid;
}  // namespace datum_abi

// One shipped grid as the program found it: its absolute path, empty when
// not found.
struct GridFile {
  shipped::GridId id;
  std::string path;
};

// The module and every grid of the geoid (the rows of shipped::kGrids used
// as a geoid, in the table's order).  A grid of the geoid left out is a
// missing grid.
struct GeoidFiles {
  std::string module;
  std::vector<GridFile> grids;
};

// Found as FindDatumFiles finds the shift's (datum_shift.hpp): beside the
// program, else under its prefix; nothing for a program folder that is empty
// or relative.
GeoidFiles FindGeoidFiles(const std::string& program_dir);

// The geoid height at a point, uncut: `status` Ok, or OutsideGrid (neither
// grid covers the point: no height), NotConverted (PROJ gave no finite
// value) or NoMemory.
struct GeoidHeight {
  DatumStatus status;
  double n;  // metres
};

// The geoid opened for one job, both grids at once.  It is used from one
// thread at a time; each of a job's workers has its own (Another).
class Geoid {
 public:
  // Loads the module and reads every grid, each from a trusted place only,
  // and hands their bytes to the module, which checks their digests and
  // serves them to PROJ.  Throws JobFailure with the Spanish text, naming
  // the grid, when the module or a grid is missing, in an untrusted place,
  // cannot be loaded or read, or is damaged, or when memory runs out.
  explicit Geoid(const GeoidFiles& files);
  ~Geoid();
  Geoid(const Geoid&) = delete;
  Geoid& operator=(const Geoid&) = delete;

  // Another geoid on the same grids, as read and checked for this one, with
  // a PROJ context of its own: for another thread.  Throws JobFailure when
  // memory runs out.
  std::unique_ptr<Geoid> Another() const;

  // N at longitude `lon` and latitude `lat` (degrees, ETRS89 or REGCAN95).
  GeoidHeight Height(double lon, double lat) const;

  // The Spanish text of the point `point` (line `line` of the input) for
  // which Height gave `status` (not Ok).
  std::string PointFailure(DatumStatus status, long point, long line) const;

 private:
  Geoid(const datum_abi::Module* module, datum_abi::Geoid* geoid, GridFile first);

  const datum_abi::Module* module_ = nullptr;
  datum_abi::Geoid* geoid_ = nullptr;
  GridFile first_{};  // the grid a failure of them all names
};

}  // namespace norvex
