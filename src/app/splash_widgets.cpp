#include "app/splash_widgets.hpp"

#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace norvex {

namespace {

bool IsLeft(const QMouseEvent* event) { return event->button() == Qt::LeftButton; }

// A click is a press and a release of the left button over the same widget;
// the second press of a double click begins one too.  Takes a press or a
// release of `widget`, so that nothing underneath hears of it; `pressed`
// keeps the press until the release.  True when the event ends a click.
bool EndsClick(const QWidget* widget, QMouseEvent* event, bool& pressed) {
  event->accept();
  if (event->type() != QEvent::MouseButtonRelease) {
    pressed = IsLeft(event);
    return false;
  }
  const bool click =
      pressed && IsLeft(event) && widget->rect().contains(event->position().toPoint());
  pressed = false;
  return click;
}

}  // namespace

void ClickLabel::mousePressEvent(QMouseEvent* event) { EndsClick(this, event, pressed_); }

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (EndsClick(this, event, pressed_)) emit clicked();
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  EndsClick(this, event, pressed_);
}

void ClickFrame::mousePressEvent(QMouseEvent* event) { EndsClick(this, event, pressed_); }

void ClickFrame::mouseReleaseEvent(QMouseEvent* event) {
  if (EndsClick(this, event, pressed_)) emit clicked();
}

// A double click is reported as such; its release ends no click.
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
