/*
 * Converts between Qt texts and std::filesystem paths and leaves the searching to the functions of
 * textfiles/drives.h.
 */
#include "window/drives.h"

#include <vector>

#include "textfiles/drives.h"

namespace quendrova {
namespace {

// Both directions go through UTF-8, so names do not depend on the platform's narrow encoding.
std::filesystem::path pathOf(const QString& text) { return std::filesystem::u8path(text.toStdString()); }
QString textOf(const std::filesystem::path& path) { return QString::fromStdString(path.u8string()); }

}  // namespace

QStringList MountedFileSystems::drives() const {
  QStringList texts;
  for (const std::filesystem::path& drive : mountedDrives()) texts << textOf(drive);
  return texts;
}

// The qualifier is needed: inside the class the plain name finds this member, which hides the free
// function.
QString MountedFileSystems::driveOf(const QString& path) const { return textOf(quendrova::driveOf(pathOf(path))); }

QString MountedFileSystems::rootOf(const QString& drive) const { return textOf(driveRoot(pathOf(drive))); }

QString longestDrivePrefix(const QStringList& drives, const QString& path) {
  std::vector<std::filesystem::path> paths;
  for (const QString& drive : drives) paths.push_back(pathOf(drive));
  return textOf(quendrova::longestDrivePrefix(paths, pathOf(path)));
}

}  // namespace quendrova
