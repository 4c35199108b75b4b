// Packed sexagesimal angles, P = D*10000 + M*100 + S with the sign on every
// component and the seconds never rounded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "angles/sexagesimal.hpp"

namespace norvex {
namespace {

TEST(PackSexagesimal, WorkedValues) {
  struct Row {
    double degrees, packed;
  };
  const Row rows[] = {
      {40.5, 403000},
      {40.00362978, 400013.067208},  // seconds 13.067208, unrounded
      {-9.04194584, -90231.005024},
      {3.5, 33000},
      {-3.5, -33000},
      {-0.5, -3000},  // the sign is carried by the minutes
      // Minutes come out as 8.999999999999995 and seconds as
      // 59.99999999999968: one degree, eight minutes and "60" seconds.
      {1.15, 10860},
      {0, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(PackSexagesimal(r.degrees), r.packed) << r.degrees;
}

TEST(PackSexagesimal, DegreeDigitsAreNotFixed) {
  EXPECT_NEAR(PackSexagesimal(-64.81944977), -644910, 0.5);
  EXPECT_NEAR(PackSexagesimal(179.5), 1793000, 1e-9);
}

TEST(UnpackSexagesimal, WorkedValues) {
  struct Row {
    double packed, degrees;
  };
  const Row rows[] = {
      {403015.5, 40.504305555555554},
      {100199.5, 10.044305555555555},  // 99.5 seconds taken as seconds
      {107500, 11.25},                 // 75 minutes taken as minutes
      {10860, 1.15},
      {-3000, -0.5},
      {-30.5, -0.008472222222222223},
      {-33000, -3.5},
      {0, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(UnpackSexagesimal(r.packed), r.degrees) << r.packed;
}

// Packing cuts toward zero and never rounds, so unpacking gives the angle
// back to the rounding of the few operations in between.
TEST(Sexagesimal, UnpackUndoesPack) {
  std::uint64_t state = 7;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) * 0x1.0p-53;
  };
  auto check = [](double v) {
    const double back = UnpackSexagesimal(PackSexagesimal(v));
    // A few units in the last place of the largest intermediate, the
    // packed degrees, taken back to degrees.
    const double ulp =
        std::max(std::fabs(v), 1.0) * std::numeric_limits<double>::epsilon();
    EXPECT_NEAR(back, v, 8 * ulp) << std::hexfloat << v;
  };
  for (int i = 0; i < 20000; ++i) check(-180 + 360 * next());
  for (int i = 0; i < 2000; ++i) check(-1 + 2 * next());  // signs in the minutes
  // Whole minutes and seconds, where the cut sits right at a boundary.
  for (int d = -90; d <= 90; d += 7) {
    for (int m = 0; m < 60; m += 11) {
      for (int s = 0; s < 60; s += 13) {
        const double mag = std::abs(d) + m / 60.0 + s / 3600.0;
        check(d < 0 ? -mag : mag);
      }
    }
  }
}

}  // namespace
}  // namespace norvex
