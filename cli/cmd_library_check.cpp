/*
 * Adds the check verb, which looks for faults and doubtful values in material files and prints the
 * findings as text, JSON or workflow annotations. runCheck collects the results through
 * walkReported, so messages about unreadable folders come before the findings. It then prints them
 * and derives the exit status from their tally.
 */
#include <memory>

#include "cli/cmd_library_shared.h"
#include "library/check_output.h"
#include "library/checks.h"

namespace quendrova::cli {
namespace {

using namespace quendrova::library;

struct Options {
  std::vector<std::string> paths;
  bool recursive = false;
  bool strict = false;
  bool skipOtherFormats = false;
  CheckFormat format = CheckFormat::Text;
  bool rules = false;
};

int runCheck(const Options& options) {
  // Comes before the test for paths, since --rules needs none; this is why PATH is not marked as
  // required below.
  if (options.rules) {
    if (!printOut(describeRules())) throw CommandFailure("check: cannot write the output");
    return 0;
  }
  if (options.paths.empty()) throw CommandFailure("check: give the material files or folders to check", 2);
  const Units& units = Units::shared();
  bool complete = true;
  CheckResults results;
  walkReported(options.paths, complete, [&](const auto& paths, auto& unreadable) {
    results = checkMaterialFiles(paths, options.recursive, options.skipOtherFormats, unreadable, units);
  });
  if (!printOut(formatCheck(results.files, options.format, results.withoutFindings)))
    throw CommandFailure("check: cannot write the output");
  // Has to be counted before the next line moves the files away.
  const CheckTally counts = tally(results.files, results.withoutFindings);
  keepUntilExit(std::move(results.files));
  // The whole || chain is the condition. Three warnings and no fault give 0, but 1 with --strict;
  // a folder that could not be read gives 1 even without findings.
  return counts.faults > 0 || (options.strict && counts.warnings > 0) || !complete ? 1 : 0;
}

}  // namespace

void addCheckCommand(CLI::App& app, Commands& commands) {
  auto* sub = app.add_subcommand("check", "Find faults and suspicious values in material files");
  auto options = std::make_shared<Options>();
  sub->add_option("PATH", options->paths, "Material files and folders (their *.mtl files)");
  sub->add_flag("-r,--recursive", options->recursive, "Search the sub-folders too");
  sub->add_option_function<std::string>(
         "--format",
         [options](const std::string& name) {
           // The IsMember check refuses other names before this runs, so the last case stands for
           // "text" alone.
           options->format = name == "json" ? CheckFormat::Json : name == "github" ? CheckFormat::Github : CheckFormat::Text;
         },
         "text (default), json, or github (workflow annotations)")
      ->check(CLI::IsMember({"text", "json", "github"}));
  sub->add_flag("--strict", options->strict, "Exit with status 1 on warnings too, not only on faults");
  sub->add_flag("--skip-other-formats", options->skipOtherFormats,
                "Skip named files that are no material files, as in folders (for pre-commit)");
  sub->add_flag("--rules", options->rules, "List the rules and physical ranges with their sources");
  sub->footer("Examples:\n"
              "  quendrova-cli check -r lib/      every file below lib/; exit status 1 when a file has faults\n"
              "  quendrova-cli check --rules      what is checked, with the ranges and their sources\n"
              "  quendrova-cli check -r lib/ --format=github --strict   annotations in a GitHub workflow");
  commands.push_back({sub, [options] { return runCheck(*options); }});
}

}  // namespace quendrova::cli
