// Whole powers x^n, n = 2..10, correctly rounded: the exact power rounded
// once to the nearest double, ties to even (the default rounding mode).
//
// A library pow is not correctly rounded, and each C library rounds its own
// way, so the last bits of the series would depend on the libm a build links.
// The correctly rounded power is a definition instead: every build, with any
// compiler and library, gets the same bits.
//
// Method.  x^2 is x*x, one rounding of the exact product.  Higher powers are
// carried as an unevaluated sum h + l of two doubles and built by squaring
// and multiplying by x (x^9 = ((x^2)^2)^2 x).  Each step forms the leading
// product p exactly as p + e, e its rounding error, and adds the cross
// terms to the low part: (h + l)^2 = p + (2 h l + e), (h + l) x = p + (l x +
// e), dropping l^2.  After the steps h + l is x^n to a relative error below
// 59 2^-106 (n = 10, the worst; 49 for n = 9, less below), and one last
// addition rounds it.  That rounding is the correct one unless the exact power may lie on
// the other side of a rounding boundary, the midpoint between two doubles:
// when the remainder of the sum comes within 2^-99 of the result (the bound
// with a margin) of half an ulp, the power is computed exactly from the
// 53-bit significand raised to n in 32-bit limbs and rounded by hand.  The
// same exact path takes bases whose power underflows or overflows, and 0,
// infinities and NaN, so that the two-double steps only ever see normal
// numbers far from both ends of the range.
//
// The exact product.  The error e of p = a b is std::fma(a, b, -p) where the
// target has a fused multiply-add instruction; elsewhere (the baseline of
// x86-64 among others) std::fma is a library call that costs more than the
// library pow, and e comes from Veltkamp's splitting of a and b into 26-bit
// halves and Dekker's exact sum of their four products, which holds while
// nothing overflows or underflows and no multiply-add is fused, the rule of
// the whole program.  Both give the same e, so both give the same powers.
//
// Floating-point flags: a finite result in range raises none of invalid,
// division by zero or overflow; a result beyond the largest double is an
// infinity with overflow (and inexact) raised, as a real overflow would be;
// an inexact result below the normal range raises underflow and inexact.
// An infinity or NaN base gives what the plain product x*x*...*x gives.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace norvex {

namespace powers_detail {

// x^n by the exact route, for any double x and n = 2..10.
double ExactPower(double x, int n);

inline constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// 2^k for a normal exponent k, exactly.
constexpr double TwoTo(int k) {
  return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + k) << 52);
}

// The value h + l.
struct TwoDouble {
  double h, l;
};

// The rounding error of a*b by std::fma.  `Prepared` carries nothing.
struct FusedProduct {
  struct Prepared {};
  static Prepared Prepare(double) { return {}; }
  static double Error(double a, double b, Prepared, double p) {
    return std::fma(a, b, -p);
  }
  static double SquareError(double a, double p) { return std::fma(a, a, -p); }
};

// The rounding error of a*b by Veltkamp's splitting and Dekker's product;
// `Prepared` holds the halves of the factor used at every step.
struct SplitProduct {
  struct Prepared {
    double hi, lo;
  };
  // a = hi + lo, hi with 26 significant bits and lo with 27 at most: every
  // product of two halves is exact.
  static Prepared Prepare(double a) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
  }
  static double Error(double a, double, Prepared b, double p) {
    const Prepared s = Prepare(a);
    return ((s.hi * b.hi - p) + s.hi * b.lo + s.lo * b.hi) + s.lo * b.lo;
  }
  static double SquareError(double a, double p) {
    const Prepared s = Prepare(a);
    return ((s.hi * s.hi - p) + (s.hi * s.lo + s.hi * s.lo)) + s.lo * s.lo;
  }
};

#ifdef __FMA__
using ExactProduct = FusedProduct;
#else
using ExactProduct = SplitProduct;
#endif

// x^N as h + l.  Powers of one base share their steps once inlined.
template <int N, typename Product>
inline TwoDouble PowerSum(double x, typename Product::Prepared xs) {
  if constexpr (N == 1) {
    return {x, 0.0};
  } else if constexpr (N % 2 == 0) {
    const TwoDouble a = PowerSum<N / 2, Product>(x, xs);
    const double p = a.h * a.h;
    return {p, (a.h * a.l) * 2.0 + Product::SquareError(a.h, p)};
  } else {
    const TwoDouble a = PowerSum<N - 1, Product>(x, xs);
    const double p = a.h * x;
    return {p, a.l * x + Product::Error(a.h, x, xs, p)};
  }
}

// x^N correctly rounded, the exact products formed by `Product`.
template <int N, typename Product>
inline double PowWith(double x) {
  static_assert(N >= 2 && N <= 10, "whole powers 2 to 10");
  if constexpr (N == 2) {
    return x * x;
  } else {
    // |x|^N within [2^-900, 2^995]: every partial product, its error term
    // and the error bound stay normal, and nothing overflows, not even the
    // splitting of a partial product by 2^27 + 1.  The test is
    // on the bits of |x|, which order like the values and keep a NaN out
    // without the invalid operation a comparison would raise.
    const std::uint64_t abs_bits = std::bit_cast<std::uint64_t>(x) & ~kSignBit;
    if (abs_bits < std::bit_cast<std::uint64_t>(TwoTo(-(900 / N))) ||
        abs_bits > std::bit_cast<std::uint64_t>(TwoTo(995 / N))) {
      return ExactPower(x, N);
    }
    const TwoDouble s = PowerSum<N, Product>(x, Product::Prepare(x));
    // hi = h + l rounded, lo its exact remainder (|l| is far below |h|).
    const double hi = s.h + s.l;
    const double lo = s.l - (hi - s.h);
    // Half an ulp of hi, from its exponent bits.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(hi);
    const double half_ulp =
        std::bit_cast<double>(bits & 0x7ff0000000000000u) * TwoTo(-53);
    // Below a power of two the doubles lie twice as close: the boundary on
    // that side is a quarter of hi's ulp away; such cases go the exact way.
    const bool toward_smaller_binade =
        (bits & 0x000fffffffffffffu) == 0 && (lo < 0) != (hi < 0) && lo != 0;
    if (std::fabs(lo) < half_ulp - std::fabs(hi) * TwoTo(-99) && !toward_smaller_binade) {
      return hi;
    }
    return ExactPower(x, N);
  }
}

}  // namespace powers_detail

// x^N correctly rounded, N = 2..10.
template <int N>
inline double Pow(double x) {
  return powers_detail::PowWith<N, powers_detail::ExactProduct>(x);
}

}  // namespace norvex
