#pragma once
// What the library verbs share: reading the files of the command line,
// printing notes, and the options they have in common.
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cli/commands.h"
#include "library/batch.h"
#include "library/library_files.h"

namespace quendrova::cli {

void addListCommand(CLI::App& app, Commands& commands);
void addSetCommand(CLI::App& app, Commands& commands);
void addSheetCommands(CLI::App& app, Commands& commands);
void addCheckCommand(CLI::App& app, Commands& commands);
void addDiffCommand(CLI::App& app, Commands& commands);

// The files of the PATH arguments. A folder that could not be listed is
// printed to stderr ("quendrova-cli: cannot list the folder ...") and makes
// complete false: files in it may be missing. Throws CommandFailure (status 1)
// for a path that does not exist or a folder that cannot be searched.
std::vector<library::MaterialPath> materialPaths(const std::vector<std::string>& arguments, bool recursive,
                                                 bool& complete);

// The same walk with work on its folders as it goes (library::walkMaterialFolderRuns);
// returns the files in path order, as runs.
void walkReported(const std::vector<std::string>& arguments, bool& complete,
                  const std::function<void(const std::vector<std::filesystem::path>& paths,
                                           std::vector<library::UnreadableFolder>& unreadable)>& walk);
template <class Folder>
std::vector<library::FileRun> walkPaths(const std::vector<std::string>& arguments, bool recursive, bool& complete,
                                        std::deque<Folder>& folders, const library::FolderWorkOf<Folder>& work) {
  std::vector<library::FileRun> order;
  walkReported(arguments, complete, [&](const auto& paths, auto& unreadable) {
    order = library::walkMaterialFolderRuns(paths, recursive, unreadable, folders, work);
  });
  return order;
}

// Writes "quendrova-cli: note: ..." for skipped files and
// "quendrova-cli: ..." for failed ones to stderr; returns the number failed.
std::size_t reportProblems(const std::vector<library::LoadedFile>& files);

// The notes and failures of one file of a batch plan, as lines for stderr:
// "quendrova-cli: note: skipped <reason>" or "quendrova-cli: <reason>".
std::string problemLines(const library::FileResult& file);

// The change lines of a plan for --dry-run: "<path>: new file" for a file to
// create, "<path>: <change>" for each change.
std::string changeLines(const library::BatchPlan& plan);

// The write failures of a commit, one "quendrova-cli: <reason>" line each.
std::string failureLines(const library::CommitResult& result);

// "1 file", "2 files".
std::string plural(std::size_t count, const std::string& word);

// Keeps what a command made until the process ends, which drops its pages
// at once: freeing a library's rows one by one on one thread took longer
// than reading a tenth of the files. Kept reachable, as still in use.
template <class Items>
void keepUntilExit(Items&& items) {
  static auto* const kept = new std::vector<std::shared_ptr<void>>;
  kept->push_back(std::make_shared<std::decay_t<Items>>(std::move(items)));
}

// Writes the text to stdout; false when that failed.
bool printOut(const std::string& text);
// Writes the pieces to stdout one after another, from where they are (no
// copy where the system can gather them); false when that failed.
bool printOut(const std::vector<std::string_view>& pieces);
void printErr(const std::string& text);

}  // namespace quendrova::cli
