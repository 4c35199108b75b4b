// norvex-datum.so: the ED50 -> ETRS89 shift on a shipped grid (the IGN's of
// Spain or the ICGC's of Catalonia) and the geoid heights of the IGN's
// EGM08-REDNAP, both by PROJ, behind the plain interface of
// datum_module_abi.hpp.  PROJ does the grids and nothing else: UTM on GRS80
// is NORVEX's own (geodesy/krueger_series.hpp), so that the program has one
// ETRS89 projection.
//
// One PROJ pipeline does the shift of a point: degrees -> radians,
// hgridshift on the grid (ED50 -> ETRS89), radians -> degrees (geographic
// ETRS89, on GRS80 as the grid gives it).  Run backwards, the same pipeline
// is the inverse, the grid shift inverted by iteration.
//
// The geoid is vgridshift alone, over both grids of the geoid (mainland
// and Balearic Islands, Canary Islands), given radians from proj_torad as
// PROJ's own cct gives them: it takes the first grid that covers the point
// and interpolates it bilinearly between the four nodes around it.  vgridshift adds
// multiplier x N to the height going forward and subtracts it going back;
// with multiplier 1 and a height of 0 it gives N itself, exactly.  The
// loader's H = h - N and h = H + N are then, to the bit, what vgridshift
// gives with its default multiplier -1 forward (h + (-N)) and backward
// (H - (-N)): one value serves both directions.
//
// PROJ reads exactly the bytes that were checked and nothing else.  The
// program hands over each grid's bytes, read once from the checked file;
// the module copies them, checks each copy against the SHA-256 of its
// shipped grid, and serves the copies to PROJ through PROJ's file API,
// under names that exist nowhere on disk.  Every other file PROJ asks for (proj.ini,
// proj.db, another grid, in any folder an environment variable names) is
// refused, before PROJ reads its first setting; the network is off whatever
// PROJ_NETWORK says.  A grid renamed over the shipped one during a job, or a
// proj.ini that is a pipe, thus changes nothing.
//
// The digest matters because PROJ reads a GeoTIFF grid lazily, tile by
// tile, and reports a tile it cannot decode as a point outside the grid; a
// truncated or altered grid would pass the opening and then either misreport
// every point of the lost tiles or shift them by wrong offsets.
//
// No exception leaves the module: memory running out, in the module or in
// PROJ, is the status NoMemory.
#include <nettle/sha2.h>
#include <proj.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "datum/datum_module_abi.hpp"
#include "datum/shipped_grids.hpp"

namespace norvex::datum_abi {

// One checked grid and the names PROJ knows it by.
struct ServedGrid {
  std::vector<unsigned char> bytes;  // the checked bytes PROJ reads
  std::string name;                  // the grid's name in the pipeline
  std::string served_name;           // the one path under which its bytes are served
};

// A PROJ context and its pipeline, reading only the grids served here: its
// own, or those of the operation it was shared from, which no one changes
// once they are checked.
struct Operation {
  Operation() = default;
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;
  ~Operation() {
    if (pipeline != nullptr) proj_destroy(pipeline);
    if (context != nullptr) proj_context_destroy(context);
  }

  std::shared_ptr<std::vector<ServedGrid>> grids =
      std::make_shared<std::vector<ServedGrid>>();
  PJ_CONTEXT* context = nullptr;
  PJ* pipeline = nullptr;
};

struct Shift : Operation {};
struct Geoid : Operation {};

}  // namespace norvex::datum_abi

namespace {

using norvex::DatumStatus;
using norvex::datum_abi::Geoid;
using norvex::datum_abi::Module;
using norvex::datum_abi::Operation;
using norvex::datum_abi::ServedGrid;
using norvex::datum_abi::Shift;
namespace abi = norvex::datum_abi;
namespace shipped = norvex::shipped;

// A status as it crosses the boundary.
constexpr int Code(DatumStatus status) { return static_cast<int>(status); }

bool HasDigest(const std::vector<unsigned char>& bytes, const char* expected) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), bytes.data());
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t b : digest) {
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 15]);
  }
  return hex == expected;
}

// PROJ's file API over the buffers of an Operation.  PROJ asks its file
// finder for a grid's name in the pipeline and gets the served name, a path
// that exists nowhere; every other name PROJ looks for (proj.ini, proj.db,
// a grid under another folder) finds nothing, and only the served names
// open.
constexpr char kServedFolder[] = "/norvex-datum-en-memoria";

const ServedGrid* ServedNamed(const void* user, const char* served_name) {
  for (const ServedGrid& grid : *static_cast<const Operation*>(user)->grids) {
    if (grid.served_name == served_name) return &grid;
  }
  return nullptr;
}

const char* FindServed(PJ_CONTEXT*, const char* name, void* user) {
  for (const ServedGrid& grid : *static_cast<const Operation*>(user)->grids) {
    if (grid.name == name) return grid.served_name.c_str();
  }
  return nullptr;
}

struct Reader {
  const std::vector<unsigned char>* bytes;
  unsigned long long position;
};

PROJ_FILE_HANDLE* OpenServed(PJ_CONTEXT*, const char* name, PROJ_OPEN_ACCESS access,
                             void* user) {
  const ServedGrid* grid = ServedNamed(user, name);
  if (access != PROJ_OPEN_ACCESS_READ_ONLY || grid == nullptr) return nullptr;
  return reinterpret_cast<PROJ_FILE_HANDLE*>(new (std::nothrow) Reader{&grid->bytes, 0});
}

std::size_t ReadServed(PJ_CONTEXT*, PROJ_FILE_HANDLE* handle, void* buffer,
                       std::size_t size, void*) {
  auto* r = reinterpret_cast<Reader*>(handle);
  const unsigned long long length = r->bytes->size();
  if (r->position >= length) return 0;
  const std::size_t n =
      static_cast<std::size_t>(std::min<unsigned long long>(size, length - r->position));
  std::memcpy(buffer, r->bytes->data() + r->position, n);
  r->position += n;
  return n;
}

std::size_t WriteNothing(PJ_CONTEXT*, PROJ_FILE_HANDLE*, const void*, std::size_t,
                         void*) {
  return 0;
}

int SeekServed(PJ_CONTEXT*, PROJ_FILE_HANDLE* handle, long long offset, int whence,
               void*) {
  auto* r = reinterpret_cast<Reader*>(handle);
  const long long length = static_cast<long long>(r->bytes->size());
  long long base = 0;
  if (whence == SEEK_CUR) base = static_cast<long long>(r->position);
  if (whence == SEEK_END) base = length;
  if (offset < -base) return 0;
  r->position = static_cast<unsigned long long>(base + offset);
  return 1;
}

unsigned long long TellServed(PJ_CONTEXT*, PROJ_FILE_HANDLE* handle, void*) {
  return reinterpret_cast<Reader*>(handle)->position;
}

void CloseServed(PJ_CONTEXT*, PROJ_FILE_HANDLE* handle, void*) {
  delete reinterpret_cast<Reader*>(handle);
}

int ExistsServed(PJ_CONTEXT*, const char* name, void* user) {
  return ServedNamed(user, name) != nullptr ? 1 : 0;
}

int Refuse(PJ_CONTEXT*, const char*, void*) { return 0; }
int RefuseRename(PJ_CONTEXT*, const char*, const char*, void*) { return 0; }

constexpr PROJ_FILE_API kServedFiles{1,          OpenServed, ReadServed,  WriteNothing,
                                     SeekServed, TellServed, CloseServed, ExistsServed,
                                     Refuse,     Refuse,     RefuseRename};

std::string ShiftDefinition(const std::string& grid_name) {
  return "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad"
         " +step +proj=hgridshift +grids=" +
         grid_name + " +step +proj=unitconvert +xy_in=rad +xy_out=deg";
}

std::string GeoidDefinition(const Operation& geoid) {
  std::string grids;
  for (const ServedGrid& grid : *geoid.grids) {
    grids += (grids.empty() ? "" : ",") + grid.name;
  }
  return "+proj=vgridshift +grids=" + grids + " +multiplier=1";
}

// PROJ's log and libtiff's messages would print English lines on stderr:
// they are taken here instead, and the status codes speak for the call.  The
// grid PROJ decodes is the checked shipped grid, served from memory, so an
// error reported while it is decoded can only mean that memory ran out;
// PROJ then reports the point as outside the grid, or builds a pipeline
// without its grid, and neither may be believed.  Such a report marks the
// call it happened in.
thread_local bool g_error_reported = false;

void TakeProjLog(void*, int level, const char*) {
  if (level == PJ_LOG_ERROR) g_error_reported = true;
}

void TakeTiffError(const char*, const char*, va_list) { g_error_reported = true; }
void TakeTiffWarning(const char*, const char*, va_list) {}

void Close(Shift* shift) { delete shift; }
void CloseGeoid(Geoid* geoid) { delete geoid; }

// A PROJ context that opens no file but the served grids and reaches no
// network.  The file API goes in first: PROJ reads proj.ini (and with it
// PROJ_NETWORK and the user's folders) the first time a setting is asked
// for, and that read must already go through it.
bool PrepareContext(Operation& op) {
  op.context = proj_context_create();
  if (op.context == nullptr) return false;
  // Errors only, whatever PROJ_DEBUG asks for.
  proj_log_level(op.context, PJ_LOG_ERROR);
  proj_log_func(op.context, nullptr, TakeProjLog);
  TIFFSetErrorHandler(TakeTiffError);
  TIFFSetWarningHandler(TakeTiffWarning);
  if (!proj_context_set_fileapi(op.context, &kServedFiles, &op)) return false;
  proj_context_set_file_finder(op.context, FindServed, &op);
  proj_context_set_enable_network(op.context, 0);
  return true;
}

// Takes a copy of the `size` bytes at `bytes` as the grid `id`, when they
// are those of a shipped grid for `use`.
int Serve(Operation& op, int id, const unsigned char* bytes, unsigned long long size,
          shipped::GridUse use) {
  if (id < 0 || id >= static_cast<int>(std::size(shipped::kGrids)) ||
      shipped::kGrids[id].use != use || size != shipped::kGrids[id].size) {
    return Code(DatumStatus::GridDamaged);
  }
  ServedGrid& grid = op.grids->emplace_back();
  grid.bytes.assign(bytes, bytes + size);
  if (!HasDigest(grid.bytes, shipped::kGrids[id].sha256)) {
    return Code(DatumStatus::GridDamaged);
  }
  grid.name = shipped::kGrids[id].file_name;
  grid.served_name = std::string(kServedFolder) + "/" + grid.name;
  return Code(DatumStatus::Ok);
}

// Builds the pipeline `definition` over the grids served by `op`.
int Build(Operation& op, const std::string& definition) {
  if (!PrepareContext(op)) return Code(DatumStatus::NoMemory);
  g_error_reported = false;
  op.pipeline = proj_create(op.context, definition.c_str());
  if (op.pipeline == nullptr || g_error_reported) {
    return g_error_reported || proj_context_errno(op.context) == PROJ_ERR_OTHER
               ? Code(DatumStatus::NoMemory)
               : Code(DatumStatus::GridDamaged);
  }
  return Code(DatumStatus::Ok);
}

// The opened operation, or null with the cause in *status.
template <typename Opened>
Opened* Opening(std::unique_ptr<Opened> op, int result, int* status) {
  *status = result;
  return result == Code(DatumStatus::Ok) ? op.release() : nullptr;
}

Shift* Open(int id, const unsigned char* grid, unsigned long long size, int* status) {
  try {
    auto shift = std::make_unique<Shift>();
    int result = Serve(*shift, id, grid, size, shipped::GridUse::Shift);
    if (result == Code(DatumStatus::Ok)) {
      result = Build(*shift, ShiftDefinition(shift->grids->front().name));
    }
    return Opening(std::move(shift), result, status);
  } catch (const std::bad_alloc&) {
    *status = Code(DatumStatus::NoMemory);
    return nullptr;
  }
}

Geoid* OpenGeoid(const abi::GridBytes* grids, int count, int* status, int* at_fault) {
  *at_fault = 0;
  try {
    auto geoid = std::make_unique<Geoid>();
    int result = count > 0 ? Code(DatumStatus::Ok) : Code(DatumStatus::GridDamaged);
    // The served buffers stay where they are once PROJ reads them.
    geoid->grids->reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count && result == Code(DatumStatus::Ok); ++i) {
      result = Serve(*geoid, grids[i].id, grids[i].bytes, grids[i].size,
                     shipped::GridUse::Geoid);
      if (result != Code(DatumStatus::Ok)) *at_fault = i;
    }
    if (result == Code(DatumStatus::Ok)) result = Build(*geoid, GeoidDefinition(*geoid));
    return Opening(std::move(geoid), result, status);
  } catch (const std::bad_alloc&) {
    *status = Code(DatumStatus::NoMemory);
    return nullptr;
  }
}

// The status of one transformed point.  PROJ names its errors by class:
// outside the grid is its own.  PROJ_ERR_OTHER is what it reports when an
// allocation fails (its own comments pair it with ENOMEM); and PROJ opens
// the grid at the first point, so that a grid "not found or invalid" there,
// when the one served is the checked shipped grid, is an allocation that
// failed on the way to it.
int StatusOf(int error, const PJ_COORD& r) {
  if (g_error_reported || error == PROJ_ERR_OTHER ||
      error == PROJ_ERR_INVALID_OP_FILE_NOT_FOUND_OR_INVALID) {
    return Code(DatumStatus::NoMemory);
  }
  if (error == PROJ_ERR_COORD_TRANSFM_OUTSIDE_GRID) return Code(DatumStatus::OutsideGrid);
  if (error != 0 || !std::isfinite(r.xy.x) || !std::isfinite(r.xy.y)) {
    return Code(DatumStatus::NotConverted);
  }
  return Code(DatumStatus::Ok);
}

// Another operation over the grids of `from`, its pipeline built from
// `definition` in a context of its own.
template <typename Opened>
Opened* Share(const Opened* from, const std::string& definition, int* status) {
  auto op = std::make_unique<Opened>();
  op->grids = from->grids;
  const int result = Build(*op, definition);
  return Opening(std::move(op), result, status);
}

Shift* ShareShift(const Shift* shift, int* status) {
  try {
    return Share(shift, ShiftDefinition(shift->grids->front().name), status);
  } catch (const std::bad_alloc&) {
    *status = Code(DatumStatus::NoMemory);
    return nullptr;
  }
}

Geoid* ShareGeoid(const Geoid* geoid, int* status) {
  try {
    return Share(geoid, GeoidDefinition(*geoid), status);
  } catch (const std::bad_alloc&) {
    *status = Code(DatumStatus::NoMemory);
    return nullptr;
  }
}

// One point through the operation's pipeline: its status, and the result
// when it is Ok.
int Transform(Operation* op, PJ_DIRECTION direction, PJ_COORD in, PJ_COORD* out) {
  try {
    proj_errno_reset(op->pipeline);
    g_error_reported = false;
    const PJ_COORD r = proj_trans(op->pipeline, direction, in);
    const int error = proj_errno(op->pipeline);
    proj_errno_reset(op->pipeline);
    const int status = StatusOf(error, r);
    if (status == Code(DatumStatus::Ok)) *out = r;
    return status;
  } catch (const std::bad_alloc&) {
    return Code(DatumStatus::NoMemory);
  }
}

int Forward(Shift* shift, double lon, double lat, double* x, double* y) {
  PJ_COORD r{};
  const int status = Transform(shift, PJ_FWD, proj_coord(lon, lat, 0, 0), &r);
  if (status == Code(DatumStatus::Ok)) {
    *x = r.xy.x;
    *y = r.xy.y;
  }
  return status;
}

int Inverse(Shift* shift, double x, double y, double* lon, double* lat) {
  PJ_COORD r{};
  const int status = Transform(shift, PJ_INV, proj_coord(x, y, 0, 0), &r);
  if (status == Code(DatumStatus::Ok)) {
    *lon = r.xy.x;
    *lat = r.xy.y;
  }
  return status;
}

// A height of 0 through vgridshift with multiplier 1 comes out as N.  The
// degrees become radians by PROJ's own proj_torad, as its tools convert
// them.
int GeoidHeight(Geoid* geoid, double lon, double lat, double* n) {
  PJ_COORD r{};
  int status =
      Transform(geoid, PJ_FWD, proj_coord(proj_torad(lon), proj_torad(lat), 0, 0), &r);
  if (status == Code(DatumStatus::Ok) && !std::isfinite(r.xyz.z)) {
    status = Code(DatumStatus::NotConverted);
  }
  if (status == Code(DatumStatus::Ok)) *n = r.xyz.z;
  return status;
}

constexpr Module kModule{Open,      Forward,     Inverse,    Close,     ShareShift,
                         OpenGeoid, GeoidHeight, CloseGeoid, ShareGeoid};

}  // namespace

extern "C" __attribute__((visibility("default"))) const Module* norvex_datum_module_v6() {
  return &kModule;
}
