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

// The same for another program, found in PATH.
CliRun runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input = {});
