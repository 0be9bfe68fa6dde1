#pragma once
// Drives as the chooser panel sees them. On POSIX a drive is a mounted file
// system: its text is its mount point and its root is that same folder. On
// Windows a drive is a letter ("C:") whose root is "C:\".
#include <QString>
#include <QStringList>

namespace quendrova {

class DriveSystem {
 public:
  virtual ~DriveSystem() = default;
  // The drive texts the drive selector offers, in display order.
  virtual QStringList drives() const = 0;
  // The drive that holds path (a folder, a file, or a drive text); "" when
  // no drive does.
  virtual QString driveOf(const QString& path) const = 0;
  // The root folder of a drive text.
  virtual QString rootOf(const QString& drive) const = 0;
};

// The drives of this machine, as the core's platform layer finds them:
// mounted file systems, or drive letters on Windows.
class MountedFileSystems : public DriveSystem {
 public:
  QStringList drives() const override;
  QString driveOf(const QString& path) const override;
  QString rootOf(const QString& drive) const override;
};

// The drive among drives whose text is the longest leading folder of path,
// compared folder by folder; "" when none is. Shared by the POSIX drives and
// by stand-ins that use folders as drives.
QString longestDrivePrefix(const QStringList& drives, const QString& path);

}  // namespace quendrova
