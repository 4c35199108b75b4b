#include "files/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "files/blanks.hpp"

namespace norvex {

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The two cuts: decimals, and 10 to their power.
struct Cut {
  int decimals;
  double scale;
};
constexpr Cut kCuts[] = {{4, 1e4}, {8, 1e8}};

// v as "[-]whole[.fraction]" when it is the double nearest k / 10^d for a
// whole k and d decimals (d = 4, grid values cut to 0.1 mm, or d = 8,
// degrees cut to 8 decimals) and small enough that the 10^-d steps are
// wider than the spacing of doubles: then no other text of as few digits
// reads back to v, and k / 10^d without its trailing zeros is the shortest
// text, the very text to_chars writes.  Null otherwise.
char* PutGridDecimal(char* out, double v) {
  for (const auto [d, scale] : kCuts) {
    // |v| 10^d below 2^52 keeps k exact and the steps wider than an ulp.
    const double scaled = std::fabs(v) * scale;
    if (!(scaled < 0x1p52)) return nullptr;
    const double k = std::nearbyint(scaled);
    if (k / scale != std::fabs(v)) continue;
    auto whole = static_cast<std::uint64_t>(k);
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole != 0);
    while (n <= d) digits[n++] = '0';  // a zero before the point
    int first = 0;                     // trailing zeros of the fraction dropped
    while (first < d && digits[first] == '0') ++first;
    if (v < 0) *out++ = '-';
    for (int i = n - 1; i >= d; --i) *out++ = digits[i];
    if (first < d) {
      *out++ = '.';
      for (int i = d - 1; i >= first; --i) *out++ = digits[i];
    }
    return out;
  }
  return nullptr;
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

std::string NumberText(double v) {
  char text[kNumberRoom];
  return std::string(text, PutNumber(text, v));
}

}  // namespace norvex
