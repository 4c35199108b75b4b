// CommonDialog1 and CommonDialog2: the open-file and save-file dialogs of
// the main window.  The window asks for a name through a FileDialogFunction,
// so that tests can answer in place of a person.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace norvex {

struct FileDialogRequest {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  QString object_name;  // "CommonDialog1" or "CommonDialog2"
  QString title;
  QString filter;    // choices separated by ";;"
  QString previous;  // the name the dialog held when it was last closed
};

// The chosen file name, or the empty text when the user cancelled.
using FileDialogFunction =
    std::function<QString(QWidget* parent, const FileDialogRequest&)>;

// The dialog of the platform, modal over `parent`, opening on the previous
// name.  Each choice of the filter shows its description only.
QString ShowFileDialog(QWidget* parent, const FileDialogRequest& request);

}  // namespace norvex
