#pragma once
// The platform layer for paths: the separator, the path join of the chooser
// and the folder of the running program.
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

// The folder that holds the running executable; the current folder when the
// system cannot tell.
std::filesystem::path executableDirectory();

}  // namespace quendrova
