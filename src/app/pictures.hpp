// The pictures of the two windows, drawn here so that the program carries no
// image files: the splash card's logo, the picture of its button and the
// window icon.  Text in them needs the application's fonts, so they are drawn
// once a QGuiApplication exists.
#pragma once

#include <QIcon>
#include <QImage>

namespace norvex {

inline constexpr QSize kLogoSize(508, 399);
inline constexpr QSize kButtonPictureSize(180, 79);

// A globe with the UTM zone strips, the zones of the window's defaults
// picked out, and the program's name; in 256 colours.
QImage DrawLogo();

// A small grid on the blue of the splash button, in 24-bit colour.
QImage DrawButtonPicture();

// The window icon at one size (square, with transparency).
QImage DrawIcon(int size);

// The icon at the sizes window managers and menus ask for.
QIcon NorvexIcon();

}  // namespace norvex
