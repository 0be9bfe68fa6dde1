#pragma once
// The verbs of quendrova-cli. Each verb file adds its subcommand to the app and
// the function that runs it once the command line has been parsed. Arguments
// are UTF-8 on Windows (main makes them so) and bytes on POSIX: a path is made
// of one with std::filesystem::u8path, which takes both.
#include <CLI/CLI.hpp>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quendrova::cli {

struct Command {
  CLI::App* subcommand;
  std::function<int()> run;  // the exit status; throws on failure
};
using Commands = std::vector<Command>;

// A failure the verb has already worded; main prints it to stderr and exits
// with status.
struct CommandFailure : std::runtime_error {
  CommandFailure(const std::string& message, int status = 1) : std::runtime_error(message), status(status) {}
  int status;
};

void addNewCommand(CLI::App& app, Commands& commands);
void addShowCommand(CLI::App& app, Commands& commands);
void addFindCommand(CLI::App& app, Commands& commands);
void addLibraryCommands(CLI::App& app, Commands& commands);
void addGitCommands(CLI::App& app, Commands& commands);
// The hidden verb __complete: verbs, options and parameter names for the shell
// completion. Add it last, so that it sees every other verb.
void addCompleteCommand(CLI::App& app, Commands& commands);

}  // namespace quendrova::cli
