#pragma once
// Where the files of a sheet may be: export's target, and the files that the
// rows of an imported sheet name, which must stay inside the sheet's folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendrova::library {

// Why export must not replace the file at target: "" when target is missing
// or a sheet that export wrote (a CSV whose header starts with "file,name");
// else the reason ("is a material file", "is a symbolic link", ...).
std::string refusalToReplace(const std::filesystem::path& target);

// A file cell of an imported sheet, resolved below the sheet's folder.
struct SheetFile {
  std::filesystem::path path;  // the folder joined with the cell's path, every symbolic link on it resolved
  bool exists = false;         // false: a file to create (with the folders it lacks)
  std::uintmax_t device = 0;   // when it exists: which file it is
  std::uintmax_t inode = 0;
};

// Resolves a file cell as a write would, one name at a time from the folder
// without following any link blindly (openat, O_NOFOLLOW). Throws SheetError
// with the reason, naming the cell, for: a cell with a NUL or other control
// character, an absolute path, a name not ending in ".mtl" (any case), ".."
// or a symbolic link that leads out of the folder (a link to an absolute
// path counts as such), a link to nothing, a link loop, a name on the way
// that is not a folder, and a last name that is a folder or other non-file.
SheetFile resolveSheetFile(const std::filesystem::path& folder, std::string_view cell);

// The files of the cells, in their order; all refusals at once, each as
// "row N: reason" (rows as given), including two rows that name one file
// (the same device and inode, or the same file to create). Throws SheetError
// with every refusal, one per line, when there is any.
std::vector<SheetFile> resolveSheetFiles(const std::filesystem::path& folder,
                                         const std::vector<std::pair<std::size_t, std::string>>& rowsAndCells);

}  // namespace quendrova::library
