#include "app/splash_widgets.hpp"

#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace norvex {

namespace {

// A click is a press and a release of the left button over the same widget.
bool IsLeft(const QMouseEvent* event) { return event->button() == Qt::LeftButton; }

}  // namespace

void ClickLabel::mousePressEvent(QMouseEvent* event) {
  pressed_ = IsLeft(event);
  event->accept();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && IsLeft(event) && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click) emit clicked();
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click; its release ends a click too.
  pressed_ = IsLeft(event);
  event->accept();
}

void ClickFrame::mousePressEvent(QMouseEvent* event) {
  pressed_ = IsLeft(event);
  event->accept();
}

void ClickFrame::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && IsLeft(event) && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click) emit clicked();
}

void ClickFrame::mouseDoubleClickEvent(QMouseEvent* event) {
  pressed_ = false;
  event->accept();
  if (IsLeft(event)) emit doubleClicked();
}

PictureButton::PictureButton(const QImage& picture, const QColor& background,
                             QWidget* parent)
    : QPushButton(parent), picture_(picture), background_(background) {}

void PictureButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.palette.setColor(QPalette::Button, background_);
  option.text.clear();
  option.icon = QIcon();
  p.drawControl(QStyle::CE_PushButtonBevel, option);

  QRect face = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  if (isDown()) {
    face.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                   style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
  }
  QRect target(QPoint(), picture_.size().scaled(face.size(), Qt::KeepAspectRatio));
  target.moveCenter(face.center());
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, picture_);

  p.setFont(font());
  p.setPen(palette().color(QPalette::ButtonText));
  p.drawText(face, Qt::AlignCenter | Qt::TextShowMnemonic, text());

  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = face;
    p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

}  // namespace norvex
