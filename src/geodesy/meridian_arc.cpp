#include "geodesy/meridian_arc.hpp"

#include <cmath>
#include <limits>

namespace norvex {

MeridianArcTermValues MeridianArcTerms(const EllipsoidConstants& k,
                                       double phi) {
  // s = sin phi, c = cos phi; sn = s^n.  Each integral is written with its
  // products formed left to right, subtracted in turn, the phi term last.
  const double s = std::sin(phi);
  const double c = std::cos(phi);
  const double s3 = std::pow(s, 3);
  const double s5 = std::pow(s, 5);
  const double s7 = std::pow(s, 7);
  const double s9 = std::pow(s, 9);

  const double I2 = -(1.0 / 2.0) * s * c + (1.0 / 2.0) * phi;
  const double I4 =
      -(1.0 / 4.0) * s3 * c - (3.0 / 8.0) * s * c + (3.0 / 8.0) * phi;
  const double I6 = -(1.0 / 6.0) * s5 * c - (5.0 / 24.0) * s3 * c -
                    (5.0 / 16.0) * s * c + (5.0 / 16.0) * phi;
  const double I8 = -(1.0 / 8.0) * s7 * c - (7.0 / 48.0) * s5 * c -
                    (35.0 / 192.0) * s3 * c - (35.0 / 128.0) * s * c +
                    (35.0 / 128.0) * phi;
  const double I10 = -(1.0 / 10.0) * s9 * c - (9.0 / 80.0) * s7 * c -
                     (21.0 / 160.0) * s5 * c - (21.0 / 128.0) * s3 * c -
                     (63.0 / 256.0) * s * c + (63.0 / 256.0) * phi;

  // Binomial coefficients of (1 - x)^(-3/2), all exact in binary.
  return {(1.5 * k.e2) * I2, (1.875 * k.e4) * I4, (2.1875 * k.e6) * I6,
          (2.4609375 * k.e8) * I8, (2.70703125 * k.e10) * I10};
}

double MeridianArc(const EllipsoidConstants& k, double phi) {
  const MeridianArcTermValues T = MeridianArcTerms(k, phi);
  return k.a1me2 * (((((T.T2 + phi) + T.T4) + T.T6) + T.T8) + T.T10);
}

double FootpointLatitude(const EllipsoidConstants& k, double yp) {
  const double q = yp / k.a1me2;
  double phi = q;
  for (int pass = 0; pass < kFootpointMaxPasses; ++pass) {
    const double phi_prev = phi;
    const MeridianArcTermValues T = MeridianArcTerms(k, phi_prev);
    // The e^4 term leads here, unlike in the arc itself.
    const double S = (((T.T4 + T.T2) + T.T6) + T.T8) + T.T10;
    phi = q - S;
    // A NaN difference stops the loop as well: !(d > 1e-12).
    if (!(std::fabs(phi - phi_prev) > 1e-12)) return phi;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace norvex
