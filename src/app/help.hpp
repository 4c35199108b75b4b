// The "?" button: the help page norvex.html opened in the desktop's viewer.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace norvex {

// The help page beside the program (the build tree), or in the share folder
// of the prefix the program is installed in; empty when neither exists.
QString FindHelpFile(const QString& program_dir);

// Hands a URL to the desktop; false when nothing could open it.
using UrlOpener = std::function<bool(const QUrl&)>;

// Opens the help page without waiting for the viewer.  The page's path goes
// to the viewer as one URL, never through a shell, so blanks or shell
// characters in it change nothing.  When the page is missing or no viewer
// starts, a warning says so.
void OpenHelp(QWidget* parent, const QString& program_dir, const UrlOpener& open_url);

}  // namespace norvex
