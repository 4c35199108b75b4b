#include "app/fonts.hpp"

#include <QStringList>
#include <cstring>

namespace norvex {

namespace {

struct Substitute {
  const char* family;
  const char* same_widths[2];
};

constexpr Substitute kSubstitutes[] = {
    {"MS Sans Serif", {"Arial", "Liberation Sans"}},
    {"MS Serif", {"Times New Roman", "Liberation Serif"}},
    {"Arial", {"Liberation Sans", nullptr}},
    {"Arial Narrow", {"Liberation Sans Narrow", nullptr}},
};

}  // namespace

QFont ClassicFont(const char* family, double points, bool bold, bool italic) {
  QStringList families{QString::fromLatin1(family)};
  for (const Substitute& s : kSubstitutes) {
    if (std::strcmp(s.family, family) != 0) continue;
    for (const char* name : s.same_widths) {
      if (name != nullptr) families << QString::fromLatin1(name);
    }
  }
  QFont font(families.first());
  font.setFamilies(families);
  font.setPointSizeF(points);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

QFont WindowFont() { return ClassicFont("MS Sans Serif", 8); }

}  // namespace norvex
