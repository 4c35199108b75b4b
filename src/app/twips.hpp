// Places and sizes of the two windows are kept in twips, 1/1440 inch, so the
// windows keep their proportions on any screen; the screen's logical DPI
// turns them into the device-independent pixels that Qt places widgets in.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace norvex {

inline constexpr double kTwipsPerInch = 1440.0;

// One length, rounded to the nearest pixel.
int TwipsToPixels(int twips, double dots_per_inch);

// A rectangle given as left, top, width and height in twips, on the screen of
// `widget`.  The edges are rounded, not the sizes, so controls that touch in
// twips still touch in pixels.
QRect TwipsRect(const QWidget* widget, int left, int top, int width, int height);
QSize TwipsSize(const QWidget* widget, int width, int height);

}  // namespace norvex
