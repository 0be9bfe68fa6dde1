/*
 * Offers the drive letters of Windows as drives and derives a path's drive from its absolute form.
 */
#include <windows.h>

#include <cwctype>
#include <string>
#include <system_error>

#include "textfiles/drives.h"

namespace quendrova {

std::vector<std::filesystem::path> mountedDrives() {
  std::vector<std::filesystem::path> letters;
  const DWORD present = ::GetLogicalDrives();
  // Bit 0 is A, so a mask of 5 gives "A:" and "C:".
  for (int i = 0; i < 26; ++i)
    if (present & (DWORD{1} << i)) letters.emplace_back(std::wstring{static_cast<wchar_t>(L'A' + i), L':'});
  return letters;
}

std::filesystem::path driveOf(const std::filesystem::path& path) {
  std::error_code error;
  const std::wstring text = std::filesystem::absolute(path.empty() ? L"." : path, error).native();
  // A path without a letter, such as a network share, has no drive here.
  if (text.size() < 2 || text[1] != L':' || !std::iswalpha(text[0])) return {};
  return std::wstring{static_cast<wchar_t>(std::towupper(text[0])), L':'};
}

std::filesystem::path driveRoot(const std::filesystem::path& drive) {
  return std::wstring{drive.native().substr(0, 1) + L":\\"};
}

}  // namespace quendrova
