#include <iostream>

#include "cli/commands.h"

#ifndef QUENDROVA_VERSION
#define QUENDROVA_VERSION "0"
#endif

namespace {

bool isKnownCommand(const quendrova::cli::Commands& commands, const std::string& name) {
  for (const auto& command : commands)
    if (command.subcommand->check_name(name)) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quendrova::cli;
  CLI::App app{"quendrova-cli: read, write and check PTC material files (*.mtl)", "quendrova-cli"};
  app.set_version_flag("--version", std::string("quendrova-cli ") + QUENDROVA_VERSION);
  app.require_subcommand(1);
  Commands commands;
  addNewCommand(app, commands);
  addShowCommand(app, commands);
  addFindCommand(app, commands);
  addLibraryCommands(app, commands);
  addGitCommands(app, commands);
  addCompleteCommand(app, commands);
  // CLI11 would only say that a subcommand is required.
  if (argc > 1 && argv[1][0] != '-' && !isKnownCommand(commands, argv[1])) {
    std::cerr << "quendrova-cli: unknown command '" << argv[1] << "'\nRun with --help for more information.\n";
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  for (const Command& command : commands) {
    if (!command.subcommand->parsed()) continue;
    try {
      return command.run();
    } catch (const CommandFailure& e) {
      std::cerr << "quendrova-cli: " << e.what() << '\n';
      return e.status;
    } catch (const std::exception& e) {
      std::cerr << "quendrova-cli: " << e.what() << '\n';
      return 1;
    }
  }
  return 2;
}
