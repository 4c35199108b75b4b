// The controls of the splash card that Qt lacks as such: labels and a frame
// that report clicks, and a push button that shows a picture on its own
// background colour.
#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>

namespace norvex {

// A label (text or picture) that takes its mouse clicks: a click reports
// clicked(), and nothing under the label hears of it, whether or not
// anything listens.
class ClickLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

// A frame that reports clicks and double clicks.
class ClickFrame : public QFrame {
  Q_OBJECT

 public:
  using QFrame::QFrame;

 signals:
  void clicked();
  void doubleClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

// A graphical push button: its face in its own colour, the picture fitted
// and centred on it, the caption over the picture.
class PictureButton : public QPushButton {
  Q_OBJECT

 public:
  PictureButton(const QImage& picture, const QColor& background,
                QWidget* parent = nullptr);

  const QImage& picture() const { return picture_; }
  const QColor& background() const { return background_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  QColor background_;
};

}  // namespace norvex
