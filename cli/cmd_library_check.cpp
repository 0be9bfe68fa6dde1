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

Finding note(const std::filesystem::path& file, Severity severity, std::string message) {
  Finding f;
  f.file = file;
  f.severity = severity;
  f.rule = severity == Severity::Fault ? "read" : "skipped";
  f.message = std::move(message);
  return f;
}

int runCheck(const Options& options) {
  if (options.rules) {
    if (!printOut(describeRules())) throw CommandFailure("check: cannot write the output");
    return 0;
  }
  if (options.paths.empty()) throw CommandFailure("check: give the material files or folders to check", 2);
  const Units& units = Units::shared();
  const auto paths = materialPaths(options.paths, options.recursive);
  std::vector<FileReport> reports(paths.size());
  std::vector<char> skipped(paths.size(), 0), unreadable(paths.size(), 0);
  forEachParallel(paths.size(), [&](std::size_t i) {
    const LoadedFile loaded = loadMaterialFile(paths[i]);
    FileReport& report = reports[i];
    report.file = paths[i].path;
    if (loaded.model) {
      report = checkModel(paths[i].path, *loaded.model, units);
    } else if (loaded.status == LoadedFile::Status::Skipped) {
      skipped[i] = 1;
      report.findings.push_back(note(paths[i].path, Severity::Note, "skipped, not a material file"));
    } else if (loaded.fault) {
      report = faultReport(paths[i].path, *loaded.fault);
    } else {
      unreadable[i] = 1;
      report.findings.push_back(note(paths[i].path, Severity::Fault, loaded.message));
    }
  });
  compareFolders(reports);

  std::string out;
  std::size_t faults = 0, warnings = 0, checked = 0;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    checked += !skipped[i];
    for (const Finding& f : reports[i].findings) {
      faults += f.severity == Severity::Fault;
      warnings += f.severity == Severity::Warning;
      // A read failure already names the file.
      out += (unreadable[i] ? "quendrova-cli: " + f.message : formatFinding(f)) + "\n";
    }
  }
  const auto plural = [](std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  out += plural(checked, "file") + " checked: " + plural(faults, "fault") + ", " + plural(warnings, "warning") + "\n";
  if (!printOut(out)) throw CommandFailure("check: cannot write the output");
  return faults > 0 ? 1 : 0;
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
