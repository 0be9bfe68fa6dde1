#include "window/drives.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace quendrova {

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

}  // namespace quendrova
