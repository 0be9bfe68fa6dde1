#include <iostream>

#include "cli/commands.h"

#ifndef QUENDROVA_VERSION
#define QUENDROVA_VERSION "0"
#endif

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
