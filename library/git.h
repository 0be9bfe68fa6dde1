#pragma once
// Running git: the text merge behind the merge driver, and the settings
// that git-setup writes. No shell is involved; arguments go to git as they are.
#include <filesystem>
#include <string>
#include <vector>

namespace quendrova::library {

struct ProcessResult {
  int status = -1;  // the exit status; -1 when the program ended by a signal
  std::string out;  // its standard output
  std::string err;  // its standard error
};

// Runs git with the arguments and waits for it. Throws std::runtime_error
// when git cannot be started (not installed).
ProcessResult runGit(const std::vector<std::string>& arguments);

// A word for a POSIX shell: as it is when it holds only letters, digits and
// "/._-+=:,%@", else between apostrophes.
std::string shellWord(const std::string& word);

}  // namespace quendrova::library
