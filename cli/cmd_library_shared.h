#pragma once
// What the library verbs share: reading the files of the command line,
// printing notes, and the options they have in common.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "library/library_files.h"

namespace quendrova::cli {

void addListCommand(CLI::App& app, Commands& commands);
void addSetCommand(CLI::App& app, Commands& commands);
void addSheetCommands(CLI::App& app, Commands& commands);
void addCheckCommand(CLI::App& app, Commands& commands);
void addDiffCommand(CLI::App& app, Commands& commands);

// The files of the PATH arguments; throws CommandFailure (status 1) for a
// path that does not exist or a folder that cannot be searched.
std::vector<library::MaterialPath> materialPaths(const std::vector<std::string>& arguments, bool recursive);

// Loads every path, in parallel; results in the order of paths.
std::vector<library::LoadedFile> loadAll(const std::vector<library::MaterialPath>& paths);

// Writes "quendrova-cli: note: ..." for skipped files and
// "quendrova-cli: ..." for failed ones to stderr; returns the number failed.
std::size_t reportProblems(const std::vector<library::LoadedFile>& files);

// Runs write(i) for i in [0, count) on the disk threads, each write one
// atomic save; reports every failure as "quendrova-cli: <reason>" on stderr.
// Returns, per i, whether its write succeeded.
std::vector<bool> writeAll(std::size_t count, const std::function<void(std::size_t)>& write);

// Writes the text to stdout; false when that failed.
bool printOut(const std::string& text);
void printErr(const std::string& text);

}  // namespace quendrova::cli
