#include "window/drives.h"

#include <QDir>

namespace quendrova {

QString longestDrivePrefix(const QStringList& drives, const QString& path) {
  const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
  QString best;
  qsizetype bestLength = -1;
  for (const QString& drive : drives) {
    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(drive));
    const bool holds = clean == root || root == QLatin1String("/") ||
                       clean.startsWith(root + QLatin1Char('/'));
    if (holds && root.size() > bestLength) {
      best = drive;
      bestLength = root.size();
    }
  }
  return best;
}

}  // namespace quendrova
