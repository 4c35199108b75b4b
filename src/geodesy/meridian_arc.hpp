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
//
// Powers: every whole power in these formulas is the exact power rounded
// once, Pow<n> of geodesy/powers.hpp (a square is x*x), and every power 0.5
// is std::sqrt.  Never std::pow, whose last bit differs between C libraries,
// and never x*x*x, which rounds twice.
#pragma once

#include <cmath>

#include "geodesy/ellipsoid.hpp"
#include "geodesy/powers.hpp"

namespace norvex {

struct MeridianArcTermValues {
  double T2, T4, T6, T8, T10;
};

// The five correction terms (coefficient * e^k) * Ik at phi, given
// s = sin phi and c = cos phi.  The forward series has both at hand already;
// taking them here spares a second evaluation of the same sine and cosine.
inline MeridianArcTermValues MeridianArcTerms(const EllipsoidConstants& k, double phi,
                                              double s, double c) {
  // sn = s^n.  Each integral is written with its products formed left to
  // right, subtracted in turn, the phi term last.
  const double s3 = Pow<3>(s);
  const double s5 = Pow<5>(s);
  const double s7 = Pow<7>(s);
  const double s9 = Pow<9>(s);

  const double I2 = -(1.0 / 2.0) * s * c + (1.0 / 2.0) * phi;
  const double I4 = -(1.0 / 4.0) * s3 * c - (3.0 / 8.0) * s * c + (3.0 / 8.0) * phi;
  const double I6 = -(1.0 / 6.0) * s5 * c - (5.0 / 24.0) * s3 * c - (5.0 / 16.0) * s * c +
                    (5.0 / 16.0) * phi;
  const double I8 = -(1.0 / 8.0) * s7 * c - (7.0 / 48.0) * s5 * c -
                    (35.0 / 192.0) * s3 * c - (35.0 / 128.0) * s * c +
                    (35.0 / 128.0) * phi;
  const double I10 = -(1.0 / 10.0) * s9 * c - (9.0 / 80.0) * s7 * c -
                     (21.0 / 160.0) * s5 * c - (21.0 / 128.0) * s3 * c -
                     (63.0 / 256.0) * s * c + (63.0 / 256.0) * phi;

  // Binomial coefficients of (1 - x)^(-3/2), all exact in binary; the
  // powers of e are those of the constants.
  return {(1.5 * k.e2) * I2, (1.875 * k.e4) * I4, (2.1875 * k.e6) * I6,
          (2.4609375 * k.e8) * I8, (2.70703125 * k.e10) * I10};
}

// The five correction terms at phi (radians).
inline MeridianArcTermValues MeridianArcTerms(const EllipsoidConstants& k, double phi) {
  return MeridianArcTerms(k, phi, std::sin(phi), std::cos(phi));
}

// Meridian arc in metres at latitude phi, given s = sin phi, c = cos phi.
inline double MeridianArc(const EllipsoidConstants& k, double phi, double s, double c) {
  const MeridianArcTermValues T = MeridianArcTerms(k, phi, s, c);
  return k.a1me2 * (((((T.T2 + phi) + T.T4) + T.T6) + T.T8) + T.T10);
}

// Meridian arc in metres at latitude phi (radians).
inline double MeridianArc(const EllipsoidConstants& k, double phi) {
  return MeridianArc(k, phi, std::sin(phi), std::cos(phi));
}

// Latitude (radians) whose meridian arc is yp = northing / k0 (metres).
// Iterates until two successive values differ by no more than 1e-12 rad.
// Earth-size northings need at most six passes; past kFootpointMaxPasses the
// result is a NaN, which the caller treats as an arithmetic fault.
inline constexpr int kFootpointMaxPasses = 100;
double FootpointLatitude(const EllipsoidConstants& k, double yp);

}  // namespace norvex
