// norvex-datum.so: the ED50 -> ETRS89 shift of the IGN grid and UTM on GRS80,
// both by PROJ, behind the plain interface of datum_module_abi.hpp.
//
// One PROJ pipeline does the whole ETRS89 side of a point:
//   degrees -> radians, hgridshift on the grid (ED50 -> ETRS89), tmerc
// with k0 0.9996, false easting 500000 m, no false northing, on GRS80, by
// PROJ's exact transverse Mercator (Poder and Engsager's extension of the
// Krueger series), named explicitly so that no proj.ini can choose the
// approximate one.  Run backwards, the same pipeline is the inverse: tmerc
// inverse, the grid shift inverted by iteration, radians -> degrees.
//
// Nothing is looked up: the grid is given by its absolute path, the context
// searches only the grid's own folder (no proj.db, no proj.ini, no user
// folder, no PROJ_DATA) and the network is off.
//
// The grid is checked against the SHA-256 of the shipped file before PROJ
// opens it.  PROJ reads a GeoTIFF grid lazily, tile by tile, and reports a
// tile it cannot read as a point "outside the grid"; a truncated or altered
// file would thus pass the opening and then either misreport every point of
// the lost tiles or shift them by wrong offsets.  The digest catches both.
#include <fcntl.h>
#include <nettle/sha2.h>
#include <proj.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "datum/datum_module_abi.hpp"

#ifndef NORVEX_GRID_SHA256
#error "NORVEX_GRID_SHA256 must give the digest of the shipped grid"
#endif

namespace norvex::datum_abi {

struct Shift {
  PJ_CONTEXT* context = nullptr;
  PJ* pipeline = nullptr;
};

}  // namespace norvex::datum_abi

namespace {

using norvex::datum_abi::Module;
using norvex::datum_abi::Shift;
namespace abi = norvex::datum_abi;

// Reads the whole grid file; the status says why when it cannot.
int ReadGrid(const char* path, std::vector<unsigned char>& bytes) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? abi::kGridMissing : abi::kGridUnreadable;
  struct stat info {};
  int status = abi::kOk;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    status = abi::kGridUnreadable;
  } else {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // A file that shrank while it was read is short of its digest anyway.
    if (done != bytes.size()) status = abi::kGridUnreadable;
  }
  ::close(fd);
  return status;
}

bool IsShippedGrid(const std::vector<unsigned char>& bytes) {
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
  return hex == NORVEX_GRID_SHA256;
}

// A value of a PROJ string in double quotes, its own quotes doubled, so that
// a path with blanks or "+" in it stays one value.
std::string Quoted(const std::string& value) {
  std::string q = "\"";
  for (const char ch : value) {
    q.push_back(ch);
    if (ch == '"') q.push_back('"');
  }
  q.push_back('"');
  return q;
}

std::string PipelineDefinition(const std::string& grid_path, int central_meridian) {
  return "+proj=pipeline"
         " +step +proj=unitconvert +xy_in=deg +xy_out=rad"
         " +step +proj=hgridshift +grids=" +
         Quoted(grid_path) +
         " +step +proj=tmerc +lat_0=0 +lon_0=" + std::to_string(central_meridian) +
         " +k=0.9996 +x_0=500000 +y_0=0 +ellps=GRS80 +algo=poder_engsager";
}

// PROJ's log would print English lines on stderr (among them its search for
// the proj.db this pipeline never needs); the status codes say it all.
void Silence(void*, int, const char*) {}

void Close(Shift* shift) {
  if (shift == nullptr) return;
  if (shift->pipeline != nullptr) proj_destroy(shift->pipeline);
  if (shift->context != nullptr) proj_context_destroy(shift->context);
  delete shift;
}

Shift* Open(const char* grid_path, int central_meridian, int* status) {
  std::vector<unsigned char> bytes;
  *status = ReadGrid(grid_path, bytes);
  if (*status != abi::kOk) return nullptr;
  if (!IsShippedGrid(bytes)) {
    *status = abi::kGridDamaged;
    return nullptr;
  }

  auto* shift = new Shift;
  shift->context = proj_context_create();
  if (shift->context == nullptr) {
    delete shift;
    *status = abi::kGridDamaged;
    return nullptr;
  }
  proj_log_func(shift->context, nullptr, Silence);
  proj_context_set_enable_network(shift->context, 0);
  std::string folder(grid_path);
  folder.erase(folder.find_last_of('/') + 1);
  const char* const paths[] = {folder.c_str()};
  proj_context_set_search_paths(shift->context, 1, paths);

  shift->pipeline = proj_create(shift->context,
                                PipelineDefinition(grid_path, central_meridian).c_str());
  if (shift->pipeline == nullptr) {
    Close(shift);
    *status = abi::kGridDamaged;
    return nullptr;
  }
  *status = abi::kOk;
  return shift;
}

int Transform(Shift* shift, PJ_DIRECTION direction, double in1, double in2, double* out1,
              double* out2) {
  proj_errno_reset(shift->pipeline);
  const PJ_COORD r = proj_trans(shift->pipeline, direction, proj_coord(in1, in2, 0, 0));
  const int error = proj_errno(shift->pipeline);
  proj_errno_reset(shift->pipeline);
  if (error == PROJ_ERR_COORD_TRANSFM_OUTSIDE_GRID ||
      error == PROJ_ERR_COORD_TRANSFM_GRID_AT_NODATA) {
    return abi::kOutsideGrid;
  }
  if (error != 0 || !std::isfinite(r.xy.x) || !std::isfinite(r.xy.y)) {
    return abi::kNotConverted;
  }
  *out1 = r.xy.x;
  *out2 = r.xy.y;
  return abi::kOk;
}

int Forward(Shift* shift, double lon, double lat, double* x, double* y) {
  return Transform(shift, PJ_FWD, lon, lat, x, y);
}

int Inverse(Shift* shift, double x, double y, double* lon, double* lat) {
  return Transform(shift, PJ_INV, x, y, lon, lat);
}

constexpr Module kModule{Open, Forward, Inverse, Close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const Module* norvex_datum_module_v1() {
  return &kModule;
}
