/*
 * Puts long paths into the prefixed form by string work, and finds the executable's folder with a
 * buffer that grows until the name fits.
 */
#include "textfiles/paths.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

namespace quendrova {

std::filesystem::path::string_type systemPath(const std::filesystem::path& path) {
  std::wstring text = path.native();
  std::replace(text.begin(), text.end(), L'/', L'\\');
  // MAX_PATH (260) counts the ending null, so 259 characters still go unprefixed.
  if (text.size() < MAX_PATH || text.rfind(LR"(\\?\)", 0) == 0) return text;
  // The two leading backslashes are dropped: \\server\share\a becomes \\?\UNC\server\share\a.
  if (text.rfind(LR"(\\)", 0) == 0) return LR"(\\?\UNC\)" + text.substr(2);  // \\server\share
  // The long form takes no "." or "..", and no relative path.
  std::error_code ec;
  std::wstring full = std::filesystem::absolute(std::filesystem::path(text), ec).lexically_normal().native();
  if (ec) return text;
  std::replace(full.begin(), full.end(), L'/', L'\\');
  return LR"(\\?\)" + full;
}

std::filesystem::path executableDirectory() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) break;
    // A length equal to the buffer size means a cut name, so 260 grows to 520.
    if (length < name.size()) {
      name.resize(length);
      return std::filesystem::path(name).parent_path();
    }
    name.resize(name.size() * 2);
  }
  std::error_code ec;
  return std::filesystem::current_path(ec);
}

}  // namespace quendrova
