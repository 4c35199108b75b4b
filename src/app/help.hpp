// The "?" button: the help page norvex.html opened in the desktop's viewer.
#pragma once

#include <QString>

class QWidget;

namespace norvex {

// The desktop's opener of files and URLs, which shows a page in the user's
// browser.
inline constexpr char kDesktopViewer[] = "xdg-open";

// The help page beside the program (the build tree), or in the share folder
// of the prefix the program is installed in; empty when neither exists.
QString FindHelpFile(const QString& program_dir);

// Starts `viewer` on the help page and returns at once; the window goes on
// while the viewer runs.  The page goes to the viewer as one argument, its
// file URL, never through a shell, so blanks or shell characters in its path
// change nothing.  A warning says so when the page is missing, when the
// viewer cannot be started, or when it ends with a failure (the desktop's
// opener does, when it finds no browser).
void OpenHelp(QWidget* parent, const QString& program_dir, const QString& viewer);

}  // namespace norvex
