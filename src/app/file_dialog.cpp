#include "app/file_dialog.hpp"

#include <QFileDialog>

namespace norvex {

QString ShowFileDialog(QWidget* parent, const FileDialogRequest& request) {
  QFileDialog dialog(parent, request.title);
  dialog.setObjectName(request.object_name);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilter(request.filter);
  if (request.kind == FileDialogRequest::Kind::Open) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  }
  if (!request.previous.isEmpty()) dialog.selectFile(request.previous);
  if (dialog.exec() != QDialog::Accepted) return QString();
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

}  // namespace norvex
