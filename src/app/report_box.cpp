#include "app/report_box.hpp"

#include <QEvent>
#include <QPainter>

namespace norvex {

ReportBox::ReportBox(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Read-only, the box would otherwise keep the Tab key and trap the focus.
  setTabChangesFocus(true);
  // With the focus the box shows its cursor, which the arrow keys move and
  // the shift key extends, to copy a part of the report.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

bool ReportBox::event(QEvent* event) {
  const bool handled = QPlainTextEdit::event(event);
  // The box's own paint event draws its border (the text is the
  // viewport's); with the focus the border takes the highlight colour, as
  // the desktop marks a focused text box.
  if (event->type() == QEvent::Paint && hasFocus()) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Active, QPalette::Highlight));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  return handled;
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
