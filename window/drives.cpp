#include "window/drives.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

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

#ifdef _WIN32

QStringList MountedFileSystems::drives() const {
  QStringList letters;
  for (const QFileInfo& root : QDir::drives()) letters << root.path().left(2).toUpper();
  return letters;
}

QString MountedFileSystems::driveOf(const QString& path) const {
  if (path.isEmpty() || !path.at(0).isLetter()) return {};
  return path.left(1).toUpper() + QLatin1Char(':');
}

QString MountedFileSystems::rootOf(const QString& drive) const { return drive.left(1) + QStringLiteral(":\\"); }

#else

QStringList MountedFileSystems::drives() const {
  QStringList points;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    // Bind mounts of single files (containers do that) are no place to browse.
    if (!volume.isValid() || !QFileInfo(volume.rootPath()).isDir()) continue;
    if (!points.contains(volume.rootPath())) points << volume.rootPath();
  }
  if (!points.contains(QStringLiteral("/"))) points << QStringLiteral("/");
  std::sort(points.begin(), points.end());
  return points;
}

QString MountedFileSystems::driveOf(const QString& path) const {
  // A path that is gone belongs to the drive of the nearest folder still there.
  QString existing = QDir::cleanPath(QFileInfo(path.isEmpty() ? QDir::currentPath() : path).absoluteFilePath());
  while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
    existing = QFileInfo(existing).path();
  }
  const QString viaStorage = QStorageInfo(existing).rootPath();
  const QString viaList = longestDrivePrefix(drives(), existing);
  // QStorageInfo resolves symbolic links; the list keeps the path as written.
  return viaList.isEmpty() ? viaStorage : viaList;
}

QString MountedFileSystems::rootOf(const QString& drive) const { return drive; }

#endif

}  // namespace quendrova
