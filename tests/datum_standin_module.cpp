// A stand-in for the datum module norvex-datum.so, for the loader's tests:
// its shift moves no point, and each direction answers as the test sets it
// (norvex_standin_answer), so that the test sees what the loader makes of
// answers the shipped grids never give at will: memory running out in the
// return trip, a result that the other direction misses by a chosen
// distance.  It takes any grid bytes and opens no geoid.
#include <string_view>

#include "datum/datum_module_abi.hpp"

namespace norvex::datum_abi {
struct Shift {
  int unused;
};
}  // namespace norvex::datum_abi

namespace {

using norvex::DatumStatus;
using norvex::datum_abi::Geoid;
using norvex::datum_abi::GridBytes;
using norvex::datum_abi::Module;
using norvex::datum_abi::Shift;

// What each direction answers: its status, and the degrees of latitude it
// adds to the point when that is Ok.
struct Answer {
  int status = static_cast<int>(DatumStatus::Ok);
  double north = 0;
};
Answer g_forward;
Answer g_inverse;

int Move(const Answer& answer, double lon, double lat, double* out_lon, double* out_lat) {
  if (answer.status != static_cast<int>(DatumStatus::Ok)) return answer.status;
  *out_lon = lon;
  *out_lat = lat + answer.north;
  return answer.status;
}

Shift* Open(int, const unsigned char*, unsigned long long, int* status) {
  *status = static_cast<int>(DatumStatus::Ok);
  return new Shift{};
}
int Forward(Shift*, double lon, double lat, double* out_lon, double* out_lat) {
  return Move(g_forward, lon, lat, out_lon, out_lat);
}
int Inverse(Shift*, double lon, double lat, double* out_lon, double* out_lat) {
  return Move(g_inverse, lon, lat, out_lon, out_lat);
}
void Close(Shift* shift) { delete shift; }
Shift* Share(const Shift*, int* status) {
  *status = static_cast<int>(DatumStatus::Ok);
  return new Shift{};
}
Geoid* OpenGeoid(const GridBytes*, int, int* status, int* at_fault) {
  *status = static_cast<int>(DatumStatus::NotConverted);
  *at_fault = 0;
  return nullptr;
}
int GeoidHeight(Geoid*, double, double, double*) {
  return static_cast<int>(DatumStatus::NotConverted);
}
void CloseGeoid(Geoid*) {}
Geoid* ShareGeoid(const Geoid*, int* status) {
  *status = static_cast<int>(DatumStatus::NotConverted);
  return nullptr;
}

constexpr Module kModule{.open = Open,
                         .forward = Forward,
                         .inverse = Inverse,
                         .close = Close,
                         .share = Share,
                         .open_geoid = OpenGeoid,
                         .geoid_height = GeoidHeight,
                         .close_geoid = CloseGeoid,
                         .share_geoid = ShareGeoid};

}  // namespace

// The entry the loader looks for, of this version of the boundary.
static_assert(std::string_view(norvex::datum_abi::kEntrySymbol) ==
              "norvex_datum_module_v6");
extern "C" __attribute__((visibility("default"))) const Module* norvex_datum_module_v6() {
  return &kModule;
}

// The answers of the two directions from now on.
extern "C" __attribute__((visibility("default"))) void norvex_standin_answer(
    int forward_status, double forward_north, int inverse_status, double inverse_north) {
  g_forward = {forward_status, forward_north};
  g_inverse = {inverse_status, inverse_north};
}
