#include "app/twips.hpp"

#include <QWidget>
#include <cmath>

namespace norvex {

int TwipsToPixels(int twips, double dots_per_inch) {
  return static_cast<int>(std::lround(twips * dots_per_inch / kTwipsPerInch));
}

QRect TwipsRect(const QWidget* widget, int left, int top, int width, int height) {
  const double dpi_x = widget->logicalDpiX();
  const double dpi_y = widget->logicalDpiY();
  const int x0 = TwipsToPixels(left, dpi_x);
  const int y0 = TwipsToPixels(top, dpi_y);
  const int x1 = TwipsToPixels(left + width, dpi_x);
  const int y1 = TwipsToPixels(top + height, dpi_y);
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

QSize TwipsSize(const QWidget* widget, int width, int height) {
  return QSize(TwipsToPixels(width, widget->logicalDpiX()),
               TwipsToPixels(height, widget->logicalDpiY()));
}

}  // namespace norvex
