#include "files/number_text.hpp"

#include <charconv>
#include <cmath>

#include "files/blanks.hpp"

namespace norvex {

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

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
  return std::to_chars(out, out + kNumberRoom, v, std::chars_format::fixed).ptr;
}

std::string NumberText(double v) {
  char text[kNumberRoom];
  return std::string(text, PutNumber(text, v));
}

}  // namespace norvex
