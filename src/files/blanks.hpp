// Blanks around and between the fields that a person types or a file holds.
#pragma once

#include <string_view>

namespace norvex {

inline bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

inline std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace norvex
