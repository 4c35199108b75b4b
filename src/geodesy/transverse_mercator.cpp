#include "geodesy/transverse_mercator.hpp"

#include <cmath>

#include "geodesy/meridian_arc.hpp"
#include "geodesy/powers.hpp"

namespace norvex {

namespace {

// Floor to 0.1 mm: negative values move down, away from zero.
double FloorTenthMillimetre(double v) { return std::floor(v * 10000.0) / 10000.0; }

}  // namespace

GeographicRadians GridToGeographic(const EllipsoidConstants& k,
                                   const ZoneMeridianTable& zones, double x, double y,
                                   int zone) {
  // x', y': reduced easting and northing.
  const double xp = (x - kFalseEasting) / k.k0;
  const double yp = y / k.k0;

  // phi1: footpoint latitude of y'.
  const double phi1 = FootpointLatitude(k, yp);
  const double s = std::sin(phi1);
  const double c = std::cos(phi1);
  const double t = std::tan(phi1);  // from tan, not s / c

  // N: radius of curvature in the prime vertical at phi1.
  const double N = k.a / std::sqrt(1.0 - k.e2 * Pow<2>(s));
  // eta^2 = e'^2 cos^2 phi1, taken as a power of eta itself.
  const double eta = std::sqrt(Pow<2>(c) * k.ep2);

  const double t2 = Pow<2>(t);
  const double t4 = Pow<4>(t);
  const double eta2 = Pow<2>(eta);
  const double eta4 = Pow<4>(eta);
  const double eta6 = Pow<6>(eta);
  const double eta8 = Pow<8>(eta);
  const double eta10 = Pow<10>(eta);
  const double N2 = Pow<2>(N);
  const double xp2 = Pow<2>(xp);
  const double xp3 = Pow<3>(xp);
  const double xp4 = Pow<4>(xp);
  const double xp5 = Pow<5>(xp);
  const double xp6 = Pow<6>(xp);

  // Longitude difference; a mixed term is t^m * (coefficient * eta^n).
  const double P5 = 5.0 + 28.0 * t2 + 24.0 * t4 + 6.0 * eta2 + t2 * (8.0 * eta2) -
                    3.0 * eta4 + t2 * (4.0 * eta4) - 4.0 * eta6 + t2 * (24.0 * eta6);
  const double L1 = xp / (N * c);
  const double L3 = xp3 / ((Pow<3>(N) * 6.0) * c);
  const double L5 = xp5 / ((Pow<5>(N) * 120.0) * c);
  const double dlambda = (L1 - (eta2 + ((t2 + t2) + 1.0)) * L3) + L5 * P5;

  const double lambda = DegreesToRadians(CentralMeridian(zones, zone)) + dlambda;

  // Latitude.
  const double B2 = (xp2 / (N2 + N2)) * t;
  const double P4 =
      5.0 + 3.0 * t2 + 6.0 * eta2 - t2 * (6.0 * eta2) - 3.0 * eta4 - t2 * (9.0 * eta4);
  const double B4 = ((xp4 / (Pow<4>(N) * 24.0)) * t) * P4;
  const double P6 = 61.0 + 90.0 * t2 + 45.0 * t4 + 107.0 * eta2 - t2 * (162.0 * eta2) -
                    t4 * (45.0 * eta2) + 43.0 * eta4 - t2 * (318.0 * eta4) +
                    t4 * (135.0 * eta4) + 97.0 * eta6 + t2 * (18.0 * eta6) +
                    t4 * (225.0 * eta6) + 188.0 * eta8 - t2 * (108.0 * eta8) +
                    88.0 * eta10 - t2 * (192.0 * eta10);
  const double B6 = ((xp6 / (Pow<6>(N) * 720.0)) * t) * P6;
  const double phi = ((phi1 - (eta2 + 1.0) * B2) + B4) - B6;

  return {lambda, phi};
}

double TruncateDegrees(double v) {
  // Whole part toward zero: floor for v >= 0, truncation below.
  const double w = v * 100000000.0;
  const double whole = v < 0 ? std::trunc(w) : std::floor(w);
  return whole / 100000000.0;
}

GridPoint GeographicToGridUncut(const EllipsoidConstants& k,
                                const ZoneMeridianTable& zones, GeographicRadians point,
                                int zone) {
  const double phi = point.phi;
  // Delta lambda from the central meridian, brought back by one turn when
  // the zones lie on either side of the antimeridian.
  double dl = point.lambda - DegreesToRadians(CentralMeridian(zones, zone));
  if (dl > kPi) {
    dl -= 2.0 * kPi;
  } else if (dl < -kPi) {
    dl += 2.0 * kPi;
  }

  const double c = std::cos(phi);
  const double s = std::sin(phi);
  const double t = std::tan(phi);
  const double c2 = Pow<2>(c);
  const double eta = std::sqrt(c2 * k.ep2);
  const double N = k.a / std::sqrt(1.0 - k.e2 * Pow<2>(s));
  const double M = MeridianArc(k, phi, s, c);

  const double t2 = Pow<2>(t);
  const double t4 = Pow<4>(t);
  const double eta2 = Pow<2>(eta);
  const double eta4 = Pow<4>(eta);
  const double eta6 = Pow<6>(eta);
  const double eta8 = Pow<8>(eta);
  const double c3 = Pow<3>(c);
  const double c4 = Pow<4>(c);
  const double c5 = Pow<5>(c);
  const double c6 = Pow<6>(c);

  // Easting.
  const double C5 = 5.0 - 18.0 * t2 + t4 + 14.0 * eta2 - t2 * (58.0 * eta2) +
                    13.0 * eta4 - t2 * (64.0 * eta4) + 4.0 * eta6 - t2 * (24.0 * eta6);
  const double E1 = dl * N * c;
  const double E3 = (Pow<3>(dl) / 6.0) * N * c3 * (eta2 + (1.0 - t2));
  const double E5 = (Pow<5>(dl) / 120.0) * N * c5 * C5;
  const double x = kFalseEasting + k.k0 * (E3 + E1 + E5);

  // Northing.
  const double C6 = 61.0 - 58.0 * t2 + t4 + 270.0 * eta2 - t2 * (330.0 * eta2) +
                    445.0 * eta4 - t2 * (680.0 * eta4) + 324.0 * eta6 -
                    t2 * (600.0 * eta6) + 88.0 * eta8 - t2 * (192.0 * eta8);
  const double N2 = (Pow<2>(dl) / 2.0) * N * t * c2;
  const double N4 =
      (Pow<4>(dl) / 24.0) * N * t * c4 * ((9.0 * eta2 + (5.0 - t2)) + 4.0 * Pow<2>(eta2));
  const double N6 = (Pow<6>(dl) / 720.0) * N * t * c6 * C6;
  const double y = k.k0 * (N2 + M + N4 + N6);

  return {x, y};
}

GridPoint GeographicToGrid(const EllipsoidConstants& k, const ZoneMeridianTable& zones,
                           GeographicRadians point, int zone) {
  const GridPoint g = GeographicToGridUncut(k, zones, point, zone);
  return {FloorTenthMillimetre(g.x), FloorTenthMillimetre(g.y)};
}

GridPoint GeographicToGrid(const EllipsoidConstants& k, const ZoneMeridianTable& zones,
                           double lon_deg, double lat_deg, int zone) {
  return GeographicToGrid(k, zones,
                          {DegreesToRadians(lon_deg), DegreesToRadians(lat_deg)}, zone);
}

GridPoint ChangeZone(const EllipsoidConstants& k, const ZoneMeridianTable& zones,
                     double x, double y, int zone_in, int zone_out) {
  return GeographicToGrid(k, zones, GridToGeographic(k, zones, x, y, zone_in), zone_out);
}

}  // namespace norvex
