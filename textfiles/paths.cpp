#include "textfiles/paths.h"

#include <system_error>

namespace quendrova {

std::filesystem::path PfadVerbinden(const std::filesystem::path& folder, const std::filesystem::path& name) {
  auto text = folder.native();
  if (text.empty() || text.back() != kPathSeparator) text.push_back(kPathSeparator);
  text += name.native();
  return std::filesystem::path(std::move(text));
}

std::filesystem::path executableDirectory() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) return exe.parent_path();
  return std::filesystem::current_path(ec);
}

}  // namespace quendrova
