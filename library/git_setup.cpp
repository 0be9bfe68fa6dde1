/*
 * Registers a command with git as the way to show and merge *.mtl files. setUpGit picks the
 * attributes file, adds the line if it is not there, then writes each setting from gitSettings
 * with git config. A step that fails throws and leaves the earlier ones in place; a later run
 * finds the line present and writes the settings again.
 */
#include "library/git_setup.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <stdexcept>

#include "library/git.h"
#include "textfiles/files.h"

namespace quendrova::library {
namespace {

namespace fs = std::filesystem;

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

ProcessResult git(const fs::path& folder, std::vector<std::string> arguments) {
  // Put in front because -C is an option of git itself and must come before the subcommand.
  arguments.insert(arguments.begin(), {"-C", folder.string()});
  return runGit(arguments);
}

// Where git reads attributes for every repository of the user.
fs::path globalAttributesFile(const fs::path& folder) {
  // Fails when the setting is absent, and then git's default places are tried: XDG_CONFIG_HOME,
  // then .config under HOME. An empty variable counts as unset.
  const ProcessResult set = git(folder, {"config", "--global", "--type=path", "--get", "core.attributesFile"});
  if (set.status == 0 && !firstLine(set.out).empty()) return firstLine(set.out);
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return fs::path(xdg) / "git" / "attributes";
  const char* home = std::getenv("HOME");
  if (!home || !*home) throw std::runtime_error("git-setup --global: HOME is not set");
  return fs::path(home) / ".config" / "git" / "attributes";
}

fs::path repositoryAttributesFile(const fs::path& folder) {
  const ProcessResult top = git(folder, {"rev-parse", "--show-toplevel"});
  if (top.status != 0 || firstLine(top.out).empty())
    throw std::runtime_error(folder.string() + " is not inside a git repository (or use --global)");
  return fs::path(firstLine(top.out)) / ".gitattributes";
}

// Whether the attributes text has the line, blanks around it aside.
bool hasLine(std::string_view text, std::string_view line) {
  while (!text.empty()) {
    // The last line may lack a newline, so both cuts are limited to the text's size: for "a\nb"
    // the first round removes 2 characters, the second just 1.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view candidate = text.substr(0, end);
    // The carriage return counts as a blank, so lines of a CRLF file match too.
    const std::size_t first = candidate.find_first_not_of(" \t\r");
    if (first != std::string_view::npos) {
      candidate = candidate.substr(first, candidate.find_last_not_of(" \t\r") + 1 - first);
      if (candidate == line) return true;
    }
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return false;
}

}  // namespace

GitSettings gitSettings(const std::string& command) {
  // git reads "%" in a driver as the start of %O, %A, ...
  std::string escaped;
  // A command "/opt/50%/cli" becomes "/opt/50%%/cli". Only the driver uses this form; textconv
  // keeps the command as given, and the driver's own placeholders stay single so that git fills
  // them in.
  for (char c : command) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  return {command + " show --text", "per-parameter merge of material files",
          escaped + " merge --marker-size=%L -L ours -L base -L theirs %O %A %B"};
}

std::vector<std::string> setUpGit(const std::string& command, bool global, const fs::path& folder) {
  std::vector<std::string> done;
  const fs::path attributes = global ? globalAttributesFile(folder) : repositoryAttributesFile(folder);
  std::string text;
  std::error_code ec;
  // A file that does not exist yet leaves text empty, and the result is then just the new line.
  if (fs::exists(attributes, ec)) text = readFileBytes(attributes);
  if (hasLine(text, kGitAttributesLine)) {
    done.push_back(attributes.string() + ": has " + kGitAttributesLine + " already");
  } else {
    // Follows the file's own style: one CRLF anywhere in it makes the added line end the same way.
    const std::string lineEnd = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    // Without this the new line would be joined to an unfinished last line and spoil both.
    if (!text.empty() && text.back() != '\n') text += lineEnd;
    text += kGitAttributesLine + lineEnd;
    fs::create_directories(attributes.parent_path(), ec);
    writeFileAtomically(attributes, text);
    done.push_back(attributes.string() + ": added " + kGitAttributesLine);
  }
  const GitSettings settings = gitSettings(command);
  const std::string scope = global ? "--global" : "--local";
  for (const auto& [key, value] : {std::pair{"diff.mtl.textconv", settings.textconv},
                                   std::pair{"merge.mtl.name", settings.name},
                                   std::pair{"merge.mtl.driver", settings.driver}}) {
    // The value goes to git as one argument, unquoted, since no shell reads it here.
    const ProcessResult set = git(folder, {"config", scope, key, value});
    if (set.status != 0)
      throw std::runtime_error("git config " + scope + " " + key + " failed: " + firstLine(set.err));
    // Quoted only for the report, so the printed command can be typed into a shell as it stands.
    done.push_back("git config " + scope + " " + key + " " + shellWord(value));
  }
  return done;
}

}  // namespace quendrova::library
