// norvex-icon: writes the window icon as norvex-SIZE.png files into the
// folder given, for the desktop's icon theme.  Run at build time.

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "app/pictures.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "uso: norvex-icon CARPETA TAMAÑO,TAMAÑO,...\n");
    return 2;
  }
  // No screen is needed to draw into an image.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  for (const QString& size : QString::fromLatin1(argv[2]).split(QLatin1Char(','))) {
    const QString name = dir.filePath(QStringLiteral("norvex-%1.png").arg(size));
    if (!norvex::DrawIcon(size.toInt()).save(name, "PNG")) {
      std::fprintf(stderr, "norvex-icon: no se puede escribir %s\n", qPrintable(name));
      return 1;
    }
  }
  return 0;
}
