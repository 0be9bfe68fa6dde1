#pragma once
// The platform layer for paths: the separator, the path join of the chooser,
// the form the system's calls take and the folder of the running program.
// The system side is in paths_posix.cpp and paths_windows.cpp.
#include <filesystem>

namespace quendrova {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The folder path, one separator unless it already ends in one, and the name.
// An empty name gives the folder with one trailing separator.
std::filesystem::path PfadVerbinden(const std::filesystem::path& folder, const std::filesystem::path& name);

// The path as the system's file calls take it: on Windows with backslashes
// only, and an absolute path of more than 259 characters in the "\\?\" form
// that lifts the length limit; on POSIX the path as it is.
std::filesystem::path::string_type systemPath(const std::filesystem::path& path);

// The folder that holds the running executable; the current folder when the
// system cannot tell.
std::filesystem::path executableDirectory();

}  // namespace quendrova
