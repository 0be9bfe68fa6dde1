#include <mntent.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>

#include "textfiles/drives.h"

namespace quendrova {
namespace {

bool isBelow(const std::string& folder, const std::string& point) {
  return point == folder || point.compare(0, folder.size() + 1, folder + "/") == 0;
}

// Only file systems a user would browse: not the kernel's own below /dev,
// /proc and /sys, nor the run-time folders, nor an initrd's rootfs, nor one of
// no size, nor a bind mount of a single file (containers do that).
bool isBrowsable(const mntent& entry) {
  const std::string point = entry.mnt_dir;
  for (const char* special : {"/dev", "/proc", "/sys", "/var/run", "/var/lock"})
    if (isBelow(special, point)) return false;
  if (std::string(entry.mnt_type) == "rootfs") return false;
  std::error_code error;
  if (!std::filesystem::is_directory(point, error)) return false;
  struct statvfs size{};
  return ::statvfs(entry.mnt_dir, &size) == 0 && size.f_blocks != 0;
}

}  // namespace

std::vector<std::filesystem::path> mountedDrives() {
  std::vector<std::filesystem::path> points;
  if (FILE* table = ::setmntent("/proc/self/mounts", "re")) {
    mntent entry{};
    char strings[4096];
    while (::getmntent_r(table, &entry, strings, sizeof strings))
      if (isBrowsable(entry)) points.emplace_back(entry.mnt_dir);
    ::endmntent(table);
  }
  points.emplace_back("/");
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

std::filesystem::path driveOf(const std::filesystem::path& path) {
  std::error_code error;
  // A path that is gone belongs to the drive of the nearest folder still there.
  std::filesystem::path existing = std::filesystem::absolute(path.empty() ? "." : path, error).lexically_normal();
  while (!std::filesystem::exists(existing, error) && existing.has_relative_path()) existing = existing.parent_path();
  return longestDrivePrefix(mountedDrives(), existing);
}

std::filesystem::path driveRoot(const std::filesystem::path& drive) { return drive; }

}  // namespace quendrova
