#include "app/report_box.hpp"

namespace norvex {

ReportBox::ReportBox(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Read-only, the box would otherwise keep the Tab key and trap the focus.
  setTabChangesFocus(true);
}

void ReportBox::ClearReport() {
  report_.clear();
  clear();
}

void ReportBox::SetReport(const QString& line) {
  report_ = line;
  setPlainText(line);
}

void ReportBox::AppendReport(const QString& line) {
  report_ += QStringLiteral("\r\n");
  report_ += line;
  // appendPlainText starts no new line in an empty box.
  if (document()->isEmpty()) {
    setPlainText(QStringLiteral("\n") + line);
  } else {
    appendPlainText(line);
  }
}

}  // namespace norvex
