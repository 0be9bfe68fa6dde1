#pragma once
// Runs quendrova-cli with arguments, as a user would from a shell.
#include <string>
#include <vector>

struct CliRun {
  int status = -1;     // exit status, or -1 when it did not exit normally
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs the built quendrova-cli with args (no shell involved) and optional
// standard input; waits for it.
CliRun runCli(const std::vector<std::string>& args, const std::string& input = {});

// The user the tests run quendrova-cli as when permissions must hold: root
// may read and write anything, so a test running as root hands its files to
// this user and runs the program as it.
inline constexpr unsigned kUnprivilegedId = 65534;  // nobody

// Runs quendrova-cli as runCli does, but as kUnprivilegedId when the tests run
// as root (status -1 when the child cannot drop its privileges).
CliRun runCliUnprivileged(const std::vector<std::string>& args);
