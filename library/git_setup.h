#pragma once
// What makes git diff and merge material files per parameter: the
// attributes line and the textconv and merge driver settings.
#include <filesystem>
#include <string>
#include <vector>

namespace quendrova::library {

inline constexpr char kGitAttributesLine[] = "*.mtl diff=mtl merge=mtl";

// The settings for a tool that the shell finds as command ("quendrova-cli",
// or a path already made a shell word).
struct GitSettings {
  std::string textconv;  // diff.mtl.textconv
  std::string name;      // merge.mtl.name
  std::string driver;    // merge.mtl.driver
};
GitSettings gitSettings(const std::string& command);

// Adds the attributes line to the repository's .gitattributes (global: to
// git's global attributes file) unless it is there, and writes the settings
// into the repository's own (global: the user's) git configuration. folder
// is a folder inside the repository. Returns one line per thing done, as
// the shell command or the file change it was. Throws std::runtime_error
// (not inside a repository, git fails) or FileError (the attributes file).
std::vector<std::string> setUpGit(const std::string& command, bool global, const std::filesystem::path& folder);

}  // namespace quendrova::library
