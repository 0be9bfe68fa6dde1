/*
 * Joins the native strings, so unlike operator/ an absolute name never replaces the folder; an
 * empty folder gives a leading separator.
 */
#include "textfiles/paths.h"

namespace quendrova {

std::filesystem::path PfadVerbinden(const std::filesystem::path& folder, const std::filesystem::path& name) {
  auto text = folder.native();
  if (text.empty() || text.back() != kPathSeparator) text.push_back(kPathSeparator);
  text += name.native();
  return std::filesystem::path(std::move(text));
}

}  // namespace quendrova
