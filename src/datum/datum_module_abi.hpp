// The boundary between NORVEX and its datum module, norvex-datum.so: the one
// part of the program linked with PROJ.  The program loads the module with
// dlopen only when a datum conversion runs, so that every other run starts
// without PROJ and its forty-odd libraries.
//
// Only plain C types cross this boundary (numbers, a C string, an opaque
// handle, status codes): no exception, no standard-library object, no memory
// freed on the other side.  The module may therefore be built with another
// compiler or linked with another copy of the C++ runtime than the program
// that loads it.  A change here is a new entry symbol (_v2), so that a module
// left over from another build is refused instead of misread.
#pragma once

namespace norvex::datum_abi {

// What the module says of an opening or of one point.
enum Status : int {
  kOk = 0,
  kOutsideGrid = 1,     // the point lies outside every sub-grid of the shift
  kNotConverted = 2,    // PROJ gave no finite result for an inside point
  kGridMissing = 3,     // the grid file does not exist
  kGridUnreadable = 4,  // it exists but cannot be read (permission, a folder, I/O)
  kGridDamaged = 5,     // its SHA-256 is not the shipped grid's, or PROJ refuses it
};

// One opened shift: a PROJ context and its pipeline, owned by the module.
struct Shift;

struct Module {
  // Checks the grid at the absolute path `grid_path` against its digest and
  // builds the pipeline ED50 geographic -> ETRS89 UTM on GRS80 about the
  // central meridian `central_meridian` (whole degrees).  Null on failure,
  // with the cause in *status.
  Shift* (*open)(const char* grid_path, int central_meridian, int* status);
  // ED50 longitude and latitude (degrees) to ETRS89 easting and northing
  // (metres, uncut).
  int (*forward)(Shift* shift, double lon, double lat, double* x, double* y);
  // ETRS89 easting and northing (metres) to ED50 longitude and latitude
  // (degrees, uncut).
  int (*inverse)(Shift* shift, double x, double y, double* lon, double* lat);
  void (*close)(Shift* shift);
};

// The module's one exported symbol: a function returning its table.
inline constexpr char kEntrySymbol[] = "norvex_datum_module_v1";
using EntryFunction = const Module* (*)();

}  // namespace norvex::datum_abi
