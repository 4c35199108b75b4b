// norvex-screenshots: draws the splash card and the main window, at the
// start and after a zone change on a small file, into PNG files in the
// folder given (splash.png, main.png, main-after-job.png).  Runs on any Qt
// platform, "offscreen" included.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/frm_splash.hpp"
#include "app/pictures.hpp"

namespace {

bool Save(QWidget* window, const QDir& dir, const char* name) {
  QCoreApplication::processEvents();
  const QString path = dir.filePath(QString::fromLatin1(name));
  if (!window->grab().save(path, "PNG")) {
    std::fprintf(stderr, "norvex-screenshots: no se puede escribir %s\n",
                 qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

QWidget* TopLevel(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
  }
  return nullptr;
}

// Answers the completion message of the job as a user would, with OK.
void CloseMessagesWithOk() {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      box->button(QMessageBox::Ok)->click();
    }
  });
  timer->start(20);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setWindowIcon(norvex::NorvexIcon());
  if (argc != 2) {
    std::fprintf(stderr, "uso: norvex-screenshots CARPETA\n");
    return 2;
  }
  // Absolute, since the job below runs in a folder of its own.
  const QDir out(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
  if (!QDir().mkpath(out.path())) return 1;

  auto* splash = new norvex::frmSplash;
  splash->show();
  if (!Save(splash, out, "splash.png")) return 1;

  splash->findChild<QAbstractButton*>(QStringLiteral("Command1"))->click();
  QCoreApplication::processEvents();
  QWidget* form = TopLevel("Form1");
  if (form == nullptr) return 1;
  if (!Save(form, out, "main.png")) return 1;

  // Short relative names keep the temporary folder out of the picture.
  QTemporaryDir work;
  if (!work.isValid() || !QDir::setCurrent(work.path())) return 1;
  QFile input(QStringLiteral("puntos.txt"));
  if (!input.open(QIODevice::WriteOnly)) return 1;
  input.write(
      "X29,Y29\r\n650000,4200000\r\n612345.678,4321987.654\r\n700000,4500000\r\n");
  input.close();
  form->findChild<QLineEdit*>(QStringLiteral("Text1"))
      ->setText(QStringLiteral("puntos.txt"));
  form->findChild<QLineEdit*>(QStringLiteral("Text3"))
      ->setText(QStringLiteral("puntos-huso30.txt"));
  CloseMessagesWithOk();
  form->findChild<QAbstractButton*>(QStringLiteral("Command1"))->click();
  if (!QFile::exists(QStringLiteral("puntos-huso30.txt"))) return 1;
  if (!Save(form, out, "main-after-job.png")) return 1;
  QDir::setCurrent(QDir::rootPath());
  return 0;
}
