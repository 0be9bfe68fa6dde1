#include "library/sheet_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "library/material_file.h"
#include "library/sheet.h"
#include "textfiles/errors.h"
#include "textfiles/files.h"

namespace quendrova::library {

std::string refusalToReplace(const std::filesystem::path& target) {
  struct stat st{};
  if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? "" : std::string("cannot be examined: ") + std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  std::string bytes;
  try {
    bytes = readFileBytes(target);
  } catch (const FileError& e) {
    return std::string("cannot be read to tell what it is: ") + e.what();
  }
  if (startsWithHeader(decodeWindows1252(std::string_view(bytes).substr(0, 64)))) return "is a material file";
  try {
    const Table table = readCsv(bytes);
    if (!table.rows.empty() && table.rows.front().size() >= 2 && table.rows.front()[0] == kFileColumn &&
        table.rows.front()[1] == kNameColumn)
      return "";
  } catch (const SheetError&) {
  }
  return "is not a sheet that export wrote";
}

}  // namespace quendrova::library
