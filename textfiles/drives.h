#pragma once
// The platform layer for drives, as the file chooser offers them. On POSIX a
// drive is a mounted file system: its text is its mount point and its root is
// that same folder. On Windows a drive is a letter ("C:") whose root is "C:\".
// The system side is in drives_posix.cpp and drives_windows.cpp.
#include <filesystem>
#include <vector>

namespace quendrova {

// The drives of this machine in display order; on POSIX "/" is always one.
std::vector<std::filesystem::path> mountedDrives();

// The drive among drives whose text is the longest leading folder of path,
// compared folder by folder with either slash; empty when none is.
std::filesystem::path longestDrivePrefix(const std::vector<std::filesystem::path>& drives,
                                         const std::filesystem::path& path);

// The drive of this machine that holds path (a folder, a file, a drive text
// or a path that is gone; empty means the current folder); empty when none does.
std::filesystem::path driveOf(const std::filesystem::path& path);

// The root folder of a drive text.
std::filesystem::path driveRoot(const std::filesystem::path& drive);

}  // namespace quendrova
