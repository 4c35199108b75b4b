// What the two windows use to build their controls in code: a caption's
// text, a control and its object name, and its place in twips.
#pragma once

#include <QString>
#include <QWidget>

#include "app/twips.hpp"

namespace norvex {

// The captions are kept as UTF-8.
inline QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

inline void Place(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(TwipsRect(w, left, top, width, height));
}

// A control of `parent`, under the name tests and readers look for.
template <typename T>
T* Make(QWidget* parent, const char* name) {
  auto* w = new T(parent);
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

}  // namespace norvex
