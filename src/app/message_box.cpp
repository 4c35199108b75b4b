#include "app/message_box.hpp"

#include <QMessageBox>

#include "app/captions.hpp"

namespace norvex {

void ShowNorvexMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(caption::kMessageTitle), text,
                  QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace norvex
