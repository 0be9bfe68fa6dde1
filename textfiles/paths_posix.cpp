/*
 * Passes paths through unchanged and finds the program's folder through the /proc link to its
 * executable.
 */
#include "textfiles/paths.h"

#include <system_error>

namespace quendrova {

std::filesystem::path::string_type systemPath(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path executableDirectory() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) return exe.parent_path();
  // The result is an empty path if this fails too.
  return std::filesystem::current_path(ec);
}

}  // namespace quendrova
