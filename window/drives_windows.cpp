/*
 * Handles drives purely as text, with upper-case letters so that they compare equal: "c:\temp" is
 * on "C:", whose root is "C:\".
 */
#include "window/drives.h"

#include <QDir>
#include <QFileInfo>

namespace quendrova {

QStringList MountedFileSystems::drives() const {
  QStringList letters;
  for (const QFileInfo& root : QDir::drives()) letters << root.path().left(2).toUpper();
  return letters;
}

QString MountedFileSystems::driveOf(const QString& path) const {
  // A network path such as "\\server\share" starts with no letter and so has no drive.
  if (path.isEmpty() || !path.at(0).isLetter()) return {};
  return path.left(1).toUpper() + QLatin1Char(':');
}

QString MountedFileSystems::rootOf(const QString& drive) const { return drive.left(1) + QStringLiteral(":\\"); }

}  // namespace quendrova
