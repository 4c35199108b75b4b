#include "geodesy/meridian_arc.hpp"

#include <cmath>

namespace norvex {

double MeridianArc(const EllipsoidConstants& k, double phi) {
  return series_detail::ChosenSeries().meridian_arc(k, phi, std::sin(phi), std::cos(phi));
}

double FootpointLatitude(const EllipsoidConstants& k, double yp) {
  return series_detail::ChosenSeries().footpoint_latitude(k, yp);
}

}  // namespace norvex
