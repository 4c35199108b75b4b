#include "app/pictures.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

#include "app/captions.hpp"

namespace norvex {

namespace {

// The drawings' own pi, to full precision: a picture is no result.  The
// conversions use the program's 3.141592654 (geodesy/ellipsoid.hpp), which
// nothing here may take for this one.
constexpr double kDrawingPi = std::numbers::pi;
constexpr double kDeg = kDrawingPi / 180.0;

// Orthographic view of the sphere from above (lon0, lat0): the picture of a
// globe, where meridians and parallels bend as they do on a real one.
struct Globe {
  QPointF centre;
  double radius;
  double lon0;
  double lat0;

  // The point on the picture, and whether it lies on the near side.
  bool Project(double lon, double lat, QPointF* p) const {
    const double phi = lat * kDeg;
    const double dl = (lon - lon0) * kDeg;
    const double phi0 = lat0 * kDeg;
    const double cos_c =
        std::sin(phi0) * std::sin(phi) + std::cos(phi0) * std::cos(phi) * std::cos(dl);
    const double x = std::cos(phi) * std::sin(dl);
    const double y =
        std::cos(phi0) * std::sin(phi) - std::sin(phi0) * std::cos(phi) * std::cos(dl);
    *p = QPointF(centre.x() + radius * x, centre.y() - radius * y);
    return cos_c >= 0.0;
  }

  // A line of constant longitude or latitude, split where it goes behind.
  QPainterPath Line(bool meridian, double fixed, double from, double to) const {
    QPainterPath path;
    bool drawing = false;
    const int steps = 90;
    for (int i = 0; i <= steps; ++i) {
      const double v = from + (to - from) * i / steps;
      QPointF p;
      const bool near = meridian ? Project(fixed, v, &p) : Project(v, fixed, &p);
      if (!near) {
        drawing = false;
        continue;
      }
      if (drawing) {
        path.lineTo(p);
      } else {
        path.moveTo(p);
        drawing = true;
      }
    }
    return path;
  }

  // The strip of one UTM zone between two latitudes, on the near side.
  QPainterPath ZoneStrip(int zone, double lat_from, double lat_to) const {
    const double west = -180.0 + 6.0 * (zone - 1);
    QPainterPath path;
    QPointF p;
    Project(west, lat_from, &p);
    path.moveTo(p);
    for (int i = 0; i <= 40; ++i) {
      Project(west, lat_from + (lat_to - lat_from) * i / 40.0, &p);
      path.lineTo(p);
    }
    for (int i = 0; i <= 12; ++i) {
      Project(west + 6.0 * i / 12.0, lat_to, &p);
      path.lineTo(p);
    }
    for (int i = 40; i >= 0; --i) {
      Project(west + 6.0, lat_from + (lat_to - lat_from) * i / 40.0, &p);
      path.lineTo(p);
    }
    path.closeSubpath();
    return path;
  }
};

void DrawGlobe(QPainter& p, const Globe& g) {
  QRadialGradient sea(g.centre - QPointF(g.radius * 0.35, g.radius * 0.35),
                      g.radius * 1.4);
  sea.setColorAt(0.0, QColor(70, 140, 200));
  sea.setColorAt(1.0, QColor(16, 54, 104));
  p.setPen(Qt::NoPen);
  p.setBrush(sea);
  p.drawEllipse(g.centre, g.radius, g.radius);

  // The zones of the window's defaults, 29 and 30, over the latitudes where
  // the program's users mostly work.
  p.setBrush(QColor(250, 190, 60, 170));
  p.drawPath(g.ZoneStrip(29, 0.0, 72.0));
  p.setBrush(QColor(240, 120, 50, 170));
  p.drawPath(g.ZoneStrip(30, 0.0, 72.0));

  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(220, 235, 255, 150), 1.0));
  for (int zone = 1; zone <= 60; ++zone) {
    p.drawPath(g.Line(true, -180.0 + 6.0 * (zone - 1), -80.0, 84.0));
  }
  // UTM latitude bands are 8 degrees high.
  for (int lat = -80; lat <= 84; lat += 8) {
    p.drawPath(g.Line(false, lat, -180.0, 180.0));
  }
  p.setPen(QPen(QColor(255, 255, 255, 220), 1.6));
  p.drawPath(g.Line(false, 0.0, -180.0, 180.0));

  p.setPen(QPen(QColor(200, 225, 255), 2.0));
  p.drawEllipse(g.centre, g.radius, g.radius);
}

}  // namespace

QImage DrawLogo() {
  QImage image(kLogoSize, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = image.width();
  const double h = image.height();
  // Dark map above, light paper below for the button and the labels, whose
  // text is black.
  const double paper_top = h * 0.68;

  QLinearGradient night(0, 0, 0, paper_top);
  night.setColorAt(0.0, QColor(10, 30, 62));
  night.setColorAt(1.0, QColor(24, 78, 120));
  p.fillRect(QRectF(0, 0, w, paper_top), night);
  p.setPen(QPen(QColor(255, 255, 255, 26), 1.0));
  for (double x = 0; x < w; x += 24) p.drawLine(QPointF(x, 0), QPointF(x, paper_top));
  for (double y = 0; y < paper_top; y += 24) p.drawLine(QPointF(0, y), QPointF(w, y));

  p.fillRect(QRectF(0, paper_top, w, h - paper_top), QColor(236, 240, 246));
  p.setPen(QPen(QColor(40, 80, 140, 40), 1.0));
  for (double x = 0; x < w; x += 24) p.drawLine(QPointF(x, paper_top), QPointF(x, h));
  for (double y = paper_top; y < h; y += 24) p.drawLine(QPointF(0, y), QPointF(w, y));
  p.setPen(QPen(QColor(250, 170, 60), 3.0));
  p.drawLine(QPointF(0, paper_top), QPointF(w, paper_top));

  DrawGlobe(p, Globe{QPointF(140, 136), 116, -6.0, 30.0});

  // The name as large as fits beside the globe, whichever font stands in.
  const QString name = QString::fromUtf8(caption::kLogoName);
  const QRectF name_box(262, 40, 230, 74);
  QFont title(QStringLiteral("DejaVu Sans"));
  title.setBold(true);
  title.setPixelSize(54);
  while (title.pixelSize() > 20 &&
         QFontMetricsF(title).horizontalAdvance(name) > name_box.width()) {
    title.setPixelSize(title.pixelSize() - 2);
  }
  p.setPen(QColor(255, 255, 255));
  p.setFont(title);
  p.drawText(name_box, Qt::AlignLeft | Qt::AlignVCenter, name);
  QFont sub("DejaVu Sans");
  sub.setPixelSize(19);
  p.setFont(sub);
  p.setPen(QColor(200, 222, 245));
  p.drawText(QRectF(266, 118, 240, 110), Qt::AlignLeft | Qt::AlignTop,
             QString::fromUtf8(caption::kLogoLines));
  p.end();
  return image.convertToFormat(QImage::Format_Indexed8);
}

QImage DrawButtonPicture() {
  QImage image(kButtonPictureSize, QImage::Format_RGB888);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = image.rect();
  QLinearGradient face(0, 0, 0, r.height());
  face.setColorAt(0.0, QColor(176, 176, 255));
  face.setColorAt(1.0, QColor(96, 96, 228));
  p.fillRect(r, face);
  p.setPen(QPen(QColor(255, 255, 255, 70), 1.0));
  for (double x = 10; x < r.width(); x += 20)
    p.drawLine(QPointF(x, 0), QPointF(x, r.height()));
  for (double y = 9.5; y < r.height(); y += 20)
    p.drawLine(QPointF(0, y), QPointF(r.width(), y));
  // A survey mark in each lower corner.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 230, 120));
  for (double cx : {18.0, r.width() - 18.0}) {
    const QPointF tri[] = {
        {cx, r.height() - 26}, {cx - 9, r.height() - 10}, {cx + 9, r.height() - 10}};
    p.drawPolygon(tri, 3);
  }
  return image;
}

QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 64.0, size / 64.0);

  QLinearGradient back(0, 0, 0, 64);
  back.setColorAt(0.0, QColor(24, 70, 130));
  back.setColorAt(1.0, QColor(10, 32, 70));
  p.setPen(Qt::NoPen);
  p.setBrush(back);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 11, 11);

  const Globe g{QPointF(32, 32), 24, -6.0, 25.0};
  // Zones 28 to 32, wide enough to read at the smallest sizes.
  p.setBrush(QColor(240, 140, 50));
  for (int zone = 28; zone <= 32; ++zone) p.drawPath(g.ZoneStrip(zone, -10.0, 70.0));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(225, 238, 255), 2.2));
  p.drawEllipse(g.centre, g.radius, g.radius);
  p.setPen(QPen(QColor(225, 238, 255), 1.6));
  for (int zone = 25; zone <= 37; zone += 3) {
    p.drawPath(g.Line(true, -180.0 + 6.0 * (zone - 1), -80.0, 84.0));
  }
  for (int lat = -40; lat <= 80; lat += 40) p.drawPath(g.Line(false, lat, -180.0, 180.0));
  return image;
}

QIcon NorvexIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addPixmap(QPixmap::fromImage(DrawIcon(size)));
  }
  return icon;
}

}  // namespace norvex
