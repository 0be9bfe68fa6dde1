#pragma once
// Runs quendrova-cli with arguments, as a user would from a shell.
#include <functional>
#include <string>
#include <vector>

#include "unprivileged.h"

struct CliRun {
  int status = -1;     // exit status, or -1 when it did not exit normally
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs the built quendrova-cli with args (no shell involved) and optional
// standard input; waits for it.
CliRun runCli(const std::vector<std::string>& args, const std::string& input = {});

// Runs quendrova-cli as runCli does, but as kUnprivilegedId (unprivileged.h)
// when the tests run as root; status 126 when it cannot drop its privileges. inChild runs
// in the child after that, just before the program starts (to set a limit).
CliRun runCliUnprivileged(const std::vector<std::string>& args, const std::function<void()>& inChild = {});

// The same as runCli for another program, found in PATH.
CliRun runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input = {});
