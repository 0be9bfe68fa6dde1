#pragma once
// Where the files of a sheet may be: export's target, and the files that the
// rows of an imported sheet name, which must stay inside the sheet's folder.
#include <filesystem>
#include <string>

namespace quendrova::library {

// Why export must not replace the file at target: "" when target is missing
// or a sheet that export wrote (a CSV whose header starts with "file,name");
// else the reason ("is a material file", "is a symbolic link", ...).
std::string refusalToReplace(const std::filesystem::path& target);

}  // namespace quendrova::library
