// The fonts of the two windows, named by their classic families.  Where a
// family is missing, a font of the same widths takes its place (the
// Liberation families are drawn to those metrics), so the captions still fit
// the places the windows give them; without one, Qt's own substitution runs.
#pragma once

#include <QFont>

namespace norvex {

QFont ClassicFont(const char* family, double points, bool bold = false,
                  bool italic = false);

// The font of Form1 and all its controls but "?".
QFont WindowFont();

}  // namespace norvex
