#include <memory>

#include "cli/cmd_library_shared.h"
#include "library/checks.h"

namespace quendrova::cli {
namespace {

using namespace quendrova::library;

struct Options {
  std::vector<std::string> paths;
  bool recursive = false;
  bool rules = false;
};

int runCheck(const Options& options) {
  if (options.rules) {
    if (!printOut(describeRules())) throw CommandFailure("check: cannot write the output");
    return 0;
  }
  if (options.paths.empty()) throw CommandFailure("check: give the material files or folders to check", 2);
  const Units& units = Units::shared();
  bool complete = true;
  const auto paths = materialPaths(options.paths, options.recursive, complete);
  const std::vector<CheckedFile> files = checkFiles(paths, units);

  std::string out;
  std::size_t faults = 0, warnings = 0, checked = 0;
  for (const CheckedFile& file : files) {
    checked += !file.skipped;
    for (const Finding& f : file.report.findings) {
      faults += f.severity == Severity::Fault;
      warnings += f.severity == Severity::Warning;
      // A read failure already names the file.
      out += (file.unreadable ? "quendrova-cli: " + f.message : formatFinding(f)) + "\n";
    }
  }
  const auto plural = [](std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  out += plural(checked, "file") + " checked: " + plural(faults, "fault") + ", " + plural(warnings, "warning") + "\n";
  if (!printOut(out)) throw CommandFailure("check: cannot write the output");
  return faults > 0 || !complete ? 1 : 0;
}

}  // namespace

void addCheckCommand(CLI::App& app, Commands& commands) {
  auto* sub = app.add_subcommand("check", "Find faults and suspicious values in material files");
  auto options = std::make_shared<Options>();
  sub->add_option("PATH", options->paths, "Material files and folders (their *.mtl files)");
  sub->add_flag("-r,--recursive", options->recursive, "Search the sub-folders too");
  sub->add_flag("--rules", options->rules, "List the rules and physical ranges with their sources");
  sub->footer("Examples:\n"
              "  quendrova-cli check -r lib/      every file below lib/; exit status 1 when a file has faults\n"
              "  quendrova-cli check --rules      what is checked, with the ranges and their sources");
  commands.push_back({sub, [options] { return runCheck(*options); }});
}

}  // namespace quendrova::cli
