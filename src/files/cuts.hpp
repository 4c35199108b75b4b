// The cuts of the output format: every result is cut, never rounded, to the
// last digit the files hold.  Grid coordinates are floored to 0.1 mm (a
// negative value moves down, away from zero); decimal degrees and the
// meridian convergence are cut toward zero to 8 decimals; the point scale
// factor and the elevation and combined factors to 10 decimals; heights are
// floored to 1 mm.
//
// Each cut gives the number the writer takes (number_text.hpp), which keeps
// the whole number of last units the value was cut to, so that its digits
// are written from it; the cuts of coordinates also give the double the
// files hold, which the tests compare.
#pragma once

#include <cmath>

#include "files/number_text.hpp"

namespace norvex {

// v floored to 0.1 mm.
inline OutputNumber CutTenthMillimetre(double v) {
  const double units = std::floor(v * 10000.0);
  return {units / 10000.0, units, 4};
}
inline double FloorTenthMillimetre(double v) { return CutTenthMillimetre(v).value; }

// v cut toward zero to 8 decimals: the whole part toward zero, floor for
// v >= 0 and truncation below, so that the result never grows in magnitude.
inline OutputNumber CutDegrees(double v) {
  const double w = v * 100000000.0;
  const double units = v < 0 ? std::trunc(w) : std::floor(w);
  return {units / 100000000.0, units, 8};
}
inline double TruncateDegrees(double v) { return CutDegrees(v).value; }

// A scale factor (positive, near 1) cut to 10 decimals.
inline OutputNumber CutFactor(double v) {
  const double w = v * 1e10;
  const double units = v < 0 ? std::trunc(w) : std::floor(w);
  return {units / 1e10, units, 10};
}

// A height floored to 1 mm.
inline OutputNumber CutMillimetre(double v) {
  const double units = std::floor(v * 1000.0);
  return {units / 1000.0, units, 3};
}

}  // namespace norvex
