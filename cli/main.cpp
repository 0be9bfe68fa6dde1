#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/commands.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

#ifndef QUENDROVA_VERSION
#define QUENDROVA_VERSION "0"
#endif

namespace {

bool isKnownCommand(const quendrova::cli::Commands& commands, const std::string& name) {
  for (const auto& command : commands)
    if (command.subcommand->check_name(name)) return true;
  return false;
}

#ifdef _WIN32
// The command line as UTF-8, which std::filesystem::path takes on Windows, so
// that names in any script arrive whole (the narrow argv is in the ANSI code
// page).
std::vector<std::string> utf8Arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 0; i < count; ++i) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string argument(length > 0 ? length - 1 : 0, '\0');
    if (length > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), length, nullptr, nullptr);
    arguments.push_back(std::move(argument));
  }
  ::LocalFree(wide);
  return arguments;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  using namespace quendrova::cli;
#ifdef __GLIBC__
  // Each worker's malloc arena then gets its whole heap writable at once:
  // growing it page by page costs an mprotect each time, and all the threads
  // of a library walk wait on one another for the address space's lock. Pages
  // that are never touched cost no memory.
  ::mallopt(M_TOP_PAD, 64 << 20);
#endif
#ifdef _WIN32
  std::vector<std::string> arguments = utf8Arguments();
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  if (!arguments.empty()) {
    argc = static_cast<int>(arguments.size());
    argv = pointers.data();
  }
  // The same bytes as on Linux: UTF-8, lines ending in LF.
  ::SetConsoleOutputCP(CP_UTF8);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
#endif
  CLI::App app{"quendrova-cli: read, write and check PTC material files (*.mtl)", "quendrova-cli"};
  app.set_version_flag("--version", std::string("quendrova-cli ") + QUENDROVA_VERSION);
  app.require_subcommand(1);
  Commands commands;
  addNewCommand(app, commands);
  addShowCommand(app, commands);
  addFindCommand(app, commands);
#ifdef QUENDROVA_LIBRARY
  addLibraryCommands(app, commands);
  addGitCommands(app, commands);
  addCompleteCommand(app, commands);
#endif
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
    } catch (const std::bad_alloc&) {
      std::cerr << "quendrova-cli: not enough memory\n";
      return 1;
    } catch (const std::exception& e) {
      std::cerr << "quendrova-cli: " << e.what() << '\n';
      return 1;
    }
  }
  return 2;
}
