#include "files/number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "files/blanks.hpp"

namespace norvex {

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// "00" to "99": the digits of a whole number are written two a step.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void PutPair(char* at, unsigned pair) { std::memcpy(at, kDigitPairs + 2 * pair, 2); }

// The digits of `u` at `out`; their end.
char* PutWhole(char* out, std::uint64_t u) {
  char digits[20];
  char* p = digits + sizeof digits;
  while (u >= 100) {
    p -= 2;
    PutPair(p, static_cast<unsigned>(u % 100));
    u /= 100;
  }
  if (u >= 10) {
    p -= 2;
    PutPair(p, static_cast<unsigned>(u));
  } else {
    *--p = static_cast<char>('0' + u);
  }
  const auto n = static_cast<std::size_t>(digits + sizeof digits - p);
  std::memcpy(out, p, n);
  return out + n;
}

// `count` digits of `u` (below 10^count), zeros in front, at `out`.
char* PutDigits(char* out, std::uint64_t u, int count) {
  char* const end = out + count;
  char* p = end;
  for (; count >= 2; count -= 2) {
    p -= 2;
    PutPair(p, static_cast<unsigned>(u % 100));
    u /= 100;
  }
  if (count == 1) *--p = static_cast<char>('0' + u);
  return end;
}

// "[-]whole[.fraction]" of units / 10^d (d decimals, trailing zeros of the
// fraction dropped), with `mark` for the point.  The division by 10^d is
// one by a constant for each of the cuts.
template <int d>
char* PutScaled(char* out, std::uint64_t u, char mark) {
  constexpr std::uint64_t scale = [] {
    std::uint64_t p = 1;
    for (int i = 0; i < d; ++i) p *= 10;
    return p;
  }();
  out = PutWhole(out, u / scale);
  std::uint64_t fraction = u % scale;
  if (fraction == 0) return out;
  int digits = d;
  for (; fraction % 10 == 0; --digits) fraction /= 10;
  *out++ = mark;
  return PutDigits(out, fraction, digits);
}

// units / 10^d as text, for |units| below 2^51, where no other text of as
// few digits reads back to the double nearest units / 10^d: its spacing
// there, less than |units| 10^-d 2^-52, is below 10^-d, so no two
// multiples of 10^-d round to it and none with fewer digits does; so
// units / 10^d without its trailing zeros is the shortest text, the very
// text to_chars writes.  Null for a larger |units| or another d.
char* PutUnits(char* out, double units, int d, char mark) {
  if (!(std::fabs(units) < 0x1p51)) return nullptr;
  const auto u = static_cast<std::uint64_t>(std::fabs(units));
  if (u == 0) {  // also a negative zero
    *out = '0';
    return out + 1;
  }
  if (units < 0) *out++ = '-';
  switch (d) {
    case 3:
      return PutScaled<3>(out, u, mark);
    case 4:
      return PutScaled<4>(out, u, mark);
    case 8:
      return PutScaled<8>(out, u, mark);
    case 10:
      return PutScaled<10>(out, u, mark);
    default:
      return nullptr;
  }
}

// The two cuts: decimals, and 10 to their power.
struct Cut {
  int decimals;
  double scale;
};
constexpr Cut kCuts[] = {{4, 1e4}, {8, 1e8}};

// v as "[-]whole[.fraction]" when it is the double nearest k / 10^d for a
// whole k and d decimals (d = 4, grid values cut to 0.1 mm, or d = 8,
// degrees cut to 8 decimals) and small enough that the 10^-d steps are
// wider than the spacing of doubles: then the text is that of k / 10^d, as
// PutUnits says.  Null otherwise.
char* PutGridDecimal(char* out, double v) {
  for (const auto [d, scale] : kCuts) {
    const double scaled = std::fabs(v) * scale;
    if (!(scaled < 0x1p51)) return nullptr;
    const double k = std::nearbyint(scaled);
    if (k / scale != std::fabs(v)) continue;
    return PutUnits(out, v < 0 ? -k : k, d, '.');
  }
  return nullptr;
}

// Clinger's fast path, for a field of digits with an optional period and
// fraction and nothing else (its sign taken off): with M the whole number
// its digits make and k the digits of its fraction, the field is M / 10^k.
// Where M is at most 2^53 and k at most 22, both are doubles exactly, and
// one IEEE division, correctly rounded (as every division is in the default
// rounding mode, which the program never leaves), gives the double nearest
// M / 10^k: what from_chars, which rounds correctly, gives for the field.
// None for any other field, or more than 19 digits (M might pass 2^64):
// from_chars reads it.
std::optional<double> PlainDecimal(std::string_view body) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = body.data();
  const char* const end = p + body.size();
  std::uint64_t m = 0;
  const auto digits = [&] {
    for (; p != end; ++p) {
      const unsigned d = static_cast<unsigned char>(*p) - unsigned{'0'};
      if (d > 9) break;
      m = m * 10 + d;
    }
  };
  digits();
  const std::size_t whole = static_cast<std::size_t>(p - body.data());
  std::size_t fraction = 0;
  if (p != end && *p == '.') {
    const char* const first = ++p;
    digits();
    fraction = static_cast<std::size_t>(p - first);
  }
  if (p != end || whole + fraction == 0 || whole + fraction > 19 || fraction > 22 ||
      m > (std::uint64_t{1} << 53)) {
    return std::nullopt;
  }
  const auto value = static_cast<double>(m);
  return fraction == 0 ? value : value / kPowers[fraction];
}

}  // namespace

std::optional<double> ParseZoneValue(std::string_view text) {
  // Grammar: [+|-] digits [. digits] | [+|-] [digits] . digits
  std::string_view t = TrimBlanks(text);
  if (!t.empty() && t.front() == '+') {
    t.remove_prefix(1);  // from_chars reads no plus sign
    if (!t.empty() && t.front() == '-') return std::nullopt;
  }
  std::size_t i = !t.empty() && t.front() == '-' ? 1 : 0;
  std::size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0 || i != t.size()) return std::nullopt;
  double value = 0;
  const auto [end, ec] =
      std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseField(std::string_view field) {
  std::string_view digits = field;
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
  std::string_view body = digits;
  if (!body.empty() && body.front() == '-') body.remove_prefix(1);
  if (body.empty() || !(body.front() == '.' || IsDigit(body.front())))
    return std::nullopt;
  if (const std::optional<double> plain = PlainDecimal(body)) {
    return body.size() == digits.size() ? *plain : -*plain;
  }
  double value = 0;
  const char* first = digits.data();
  const char* last = first + digits.size();
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

char* PutNumber(char* out, double v) {
  if (v == 0) {  // also a negative zero
    *out = '0';
    return out + 1;
  }
  if (char* end = PutGridDecimal(out, v)) return end;
  return std::to_chars(out, out + kNumberRoom, v, std::chars_format::fixed).ptr;
}

char* PutNumber(char* out, const OutputNumber& n, char mark) {
  if (n.decimals >= 0) {
    if (char* end = PutUnits(out, n.units, n.decimals, mark)) return end;
  }
  char* end = PutNumber(out, n.value);
  if (mark != '.') std::replace(out, end, '.', mark);
  return end;
}

std::string NumberText(double v) {
  char text[kNumberRoom];
  return std::string(text, PutNumber(text, v));
}

}  // namespace norvex
