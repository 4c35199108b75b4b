// Meridian arc from the equator to a latitude, and its inverse, the
// footpoint latitude.
//
// The arc is the classical expansion of
//   M(phi) = a (1 - e^2) * integral_0^phi (1 - e^2 sin^2 t)^(-3/2) dt
// by the binomial series of (1 - x)^(-3/2) up to e^10,
//   M = a (1 - e^2) (phi + 3/2 e^2 I2 + 15/8 e^4 I4 + 35/16 e^6 I6
//                        + 315/128 e^8 I8 + 693/256 e^10 I10),
// where Ik = integral_0^phi sin^k t dt, written out in powers of sin and cos.
// The footpoint latitude inverts it by fixed-point iteration on
//   phi = q - (T2 + ... + T10)(phi),   q = y' / (a (1 - e^2)),
// which contracts by a factor of about 100 a pass.
#pragma once

#include "geodesy/ellipsoid.hpp"

namespace norvex {

struct MeridianArcTermValues {
  double T2, T4, T6, T8, T10;
};

// The five correction terms (coefficient * e^k) * Ik at phi (radians).
MeridianArcTermValues MeridianArcTerms(const EllipsoidConstants& k, double phi);

// Meridian arc in metres at latitude phi (radians).
double MeridianArc(const EllipsoidConstants& k, double phi);

// Latitude (radians) whose meridian arc is yp = northing / k0 (metres).
// Iterates until two successive values differ by no more than 1e-12 rad.
// Earth-size northings need at most six passes; past kFootpointMaxPasses the
// result is a NaN, which the caller treats as an arithmetic fault.
inline constexpr int kFootpointMaxPasses = 100;
double FootpointLatitude(const EllipsoidConstants& k, double yp);

}  // namespace norvex
