// The boundary between NORVEX and its datum module, norvex-datum.so: the one
// part of the program linked with PROJ.  The program loads the module with
// dlopen only when a datum conversion runs, so that every other run starts
// without PROJ and its forty-odd libraries.
//
// Only plain C types cross this boundary (numbers, an opaque handle, status
// codes, bytes lent for the length of a call): no exception,
// no standard-library object, no memory freed on the other side.  The module may
// therefore be built with another compiler or linked with another copy of the C++ runtime
// than the program that loads it.  A change here is a new entry symbol (the next _vN), so
// that a module left over from another build is refused instead of misread.
#pragma once

#include "datum/datum_status.hpp"

namespace norvex::datum_abi {

// Every int status that crosses the boundary is a DatumStatus: Ok,
// OutsideGrid, NotConverted, GridDamaged or NoMemory.  A grid is named by its
// row of shipped::kGrids (shipped::GridId, as an int).

// One opened shift: a PROJ context and its pipeline, owned by the module,
// and the module's own copy of the grid's bytes, from which PROJ reads (one
// copy for the shifts shared from it, each used from one thread at a time).
struct Shift;
// One opened geoid: the same, over the copies of every grid of the geoid.
struct Geoid;

// The bytes of one shipped grid, lent for the length of a call.
struct GridBytes {
  int id;  // a shipped::GridId
  const unsigned char* bytes;
  unsigned long long size;
};

struct Module {
  // Takes a copy of the `size` bytes at `grid`, checks them against the
  // digest of the shipped grid `id` (a shipped::GridId), and builds the
  // pipeline ED50 geographic -> ETRS89 geographic (on GRS80, as the grid
  // gives it), PROJ reading the grid from that copy and no file at all.
  // Null on failure, with the cause in *status.
  Shift* (*open)(int id, const unsigned char* grid, unsigned long long size, int* status);
  // ED50 longitude and latitude (degrees) to ETRS89's (degrees, uncut).
  int (*forward)(Shift* shift, double lon, double lat, double* etrs89_lon,
                 double* etrs89_lat);
  // ETRS89 longitude and latitude (degrees) to ED50's (degrees, uncut).
  int (*inverse)(Shift* shift, double etrs89_lon, double etrs89_lat, double* lon,
                 double* lat);
  void (*close)(Shift* shift);
  // Another shift over the grid of `shift`, with a PROJ context and pipeline
  // of its own, for another thread: the checked copy of the grid is shared,
  // neither copied nor checked again.  Null on failure, with the cause in
  // *status.
  Shift* (*share)(const Shift* shift, int* status);

  // Takes a copy of each of the `count` grids, checks each against the
  // digest of its shipped grid (each one a shipped grid of the geoid), and
  // builds PROJ's vgridshift over all of them, in the order given, reading
  // them from those copies and no file at all.  Null on failure, with the
  // cause in *status and, when it is GridDamaged, the index in `grids` of
  // the grid at fault in *at_fault (0 when PROJ refuses the checked grids
  // as a whole, which it does not say of one).
  Geoid* (*open_geoid)(const GridBytes* grids, int count, int* status, int* at_fault);
  // The geoid height N (metres, uncut) at a geographic position on GRS80
  // (ETRS89 or REGCAN95, degrees): from the first grid that covers it,
  // bilinear between its four nodes.
  int (*geoid_height)(Geoid* geoid, double lon, double lat, double* n);
  void (*close_geoid)(Geoid* geoid);
  // Another geoid over the grids of `geoid`, as `share` for a shift.
  Geoid* (*share_geoid)(const Geoid* geoid, int* status);
};

// The module's one exported symbol: a function returning its table.
inline constexpr char kEntrySymbol[] = "norvex_datum_module_v6";
using EntryFunction = const Module* (*)();

}  // namespace norvex::datum_abi
