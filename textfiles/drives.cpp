/*
 * Finds the drive that holds a path by comparing both as normalized text with forward slashes.
 */
#include "textfiles/drives.h"

#include <string>

namespace quendrova {
namespace {

// The path as folders joined by "/", without a trailing one but for "/" itself.
std::string folderText(const std::filesystem::path& path) {
  std::string text = path.lexically_normal().generic_u8string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

std::filesystem::path longestDrivePrefix(const std::vector<std::filesystem::path>& drives,
                                         const std::filesystem::path& path) {
  const std::string clean = folderText(path);
  std::filesystem::path best;
  std::size_t bestLength = 0;
  bool found = false;
  for (const std::filesystem::path& drive : drives) {
    const std::string root = folderText(drive);
    // The added slash keeps "/mnt/a" from holding "/mnt/ab". "/" needs its own case, since "//"
    // would match nothing below it.
    const bool holds = clean == root || root == "/" || clean.compare(0, root.size() + 1, root + "/") == 0;
    // Of two equally long roots the one listed first stays.
    if (holds && (!found || root.size() > bestLength)) {
      best = drive;
      bestLength = root.size();
      found = true;
    }
  }
  return best;
}

}  // namespace quendrova
