#include "app/help.hpp"

#include <QDir>
#include <QFileInfo>

#include "app/captions.hpp"
#include "app/message_box.hpp"

namespace norvex {

QString FindHelpFile(const QString& program_dir) {
  const QDir dir(program_dir);
  const QString name = QString::fromUtf8(caption::kHelpFileName);
  for (const QString& candidate :
       {dir.filePath(name), dir.filePath(QStringLiteral("../share/norvex/") + name)}) {
    const QFileInfo info(candidate);
    if (info.isFile()) return QDir::cleanPath(info.absoluteFilePath());
  }
  return QString();
}

void OpenHelp(QWidget* parent, const QString& program_dir, const UrlOpener& open_url) {
  const QString path = FindHelpFile(program_dir);
  if (path.isEmpty()) {
    ShowNorvexMessage(parent, QString::fromUtf8(caption::kHelpMissing));
    return;
  }
  if (!open_url(QUrl::fromLocalFile(path))) {
    ShowNorvexMessage(parent, QString::fromUtf8(caption::kHelpNotOpened) +
                                  QDir::toNativeSeparators(path));
  }
}

}  // namespace norvex
