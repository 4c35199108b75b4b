#include "geodesy/meridian_arc.hpp"

#include <cmath>
#include <limits>

namespace norvex {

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
