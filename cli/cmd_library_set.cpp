/*
 * Implements the set command, which puts the same values and access modes into a group of material
 * files. The command line becomes one ParameterEdits, the paths become BatchTargets, planBatch
 * applies the edits through a callback, and commitBatch writes the outcome. The failure check and
 * the dry-run exit sit between planning and committing, and that order is what lets one failed
 * file stop the whole run before a write. Notes and failures go to stderr, change lines and the
 * summary to stdout.
 */
#include <algorithm>
#include <memory>

#include "cli/cmd_library_shared.h"
#include "library/batch.h"
#include "library/edits.h"

namespace quendrova::cli {
namespace {

using namespace quendrova::library;

struct Options {
  std::vector<std::string> paths;
  std::vector<std::string> values;
  std::vector<std::string> locks;
  std::vector<std::string> unlocks;
  bool addMissing = false;
  bool dryRun = false;
  bool recursive = false;
  bool keepUnit = false;
};

Text parameterName(const std::string& option, const std::string& name) {
  const Text text = fromUtf8(name);
  if (!isIdentifier(text)) throw CommandFailure("set: " + option + " \"" + name + "\" is not a parameter name", 2);
  return text;
}

// Throws with status 2 for a malformed or contradictory command line, so runSet looks at no path
// until the edits agree with each other. Giving the same NAME=VALUE twice passes and stores it
// twice; only two different values for one name conflict.
ParameterEdits parseEdits(const Options& options) {
  ParameterEdits edits;
  edits.addMissing = options.addMissing;
  edits.quantities = {&Units::shared(), options.keepUnit};
  for (const std::string& assignment : options.values) {
    // Split at the first '=', so "A=b=c" gives the name "A" and the value "b=c", and "A=" gives an
    // empty value.
    const auto eq = assignment.find('=');
    if (eq == std::string::npos) throw CommandFailure("set: --value \"" + assignment + "\" is not NAME=VALUE", 2);
    const Text name = parameterName("--value", assignment.substr(0, eq));
    const Text value = fromUtf8(assignment.substr(eq + 1));
    for (const auto& [other, otherValue] : edits.values)
      if (other == name && otherValue != value)
        throw CommandFailure("set: --value gives " + toUtf8(name) + " two values", 2);
    edits.values.emplace_back(name, value);
  }
  for (const std::string& name : options.locks) edits.access[parameterName("--lock", name)] = true;
  for (const std::string& name : options.unlocks) {
    const Text text = parameterName("--unlock", name);
    // The locks are all in the map by now, so a true entry means the name was also given to
    // --lock. A repeated --unlock finds false here and passes.
    if (const auto it = edits.access.find(text); it != edits.access.end() && it->second)
      throw CommandFailure("set: " + name + " is given to both --lock and --unlock", 2);
    edits.access[text] = false;
  }
  if (edits.values.empty() && edits.access.empty())
    throw CommandFailure("set: nothing to do; give --value, --lock or --unlock", 2);
  return edits;
}

int runSet(const Options& options) {
  const ParameterEdits edits = parseEdits(options);
  bool complete = true;
  std::vector<BatchTarget> targets;
  {
    auto paths = materialPaths(options.paths, options.recursive, complete);
    // A file the walk missed would keep its old value unnoticed.
    if (!complete) throw CommandFailure("set: nothing was written, as a folder could not be listed");
    if (paths.empty()) throw CommandFailure("set: no material files found");
    // Moved, not copied: a path costs a few hundred bytes in a large library.
    targets.reserve(paths.size());
    for (MaterialPath& path : paths) targets.push_back({std::move(path.path), path.named, std::nullopt});
  }
  // Blocks to add take the type the other files give the parameter.
  std::vector<Text> typeNames;
  // Stays empty without --add-missing. Names given only to --lock or --unlock are not collected,
  // as the option adds parameters of --value alone.
  if (edits.addMissing)
    for (const auto& [name, value] : edits.values) typeNames.push_back(name);
  const BatchPlan plan = planBatch(
      targets,
      [&](std::size_t, MaterialFile& file, const TypeGuide& types, FileResult& result) {
        // The edits come first because the review looks at the file as edited. It is handed the
        // names of --value only, so a run with just --lock or --unlock passes it an empty list.
        applyParameterEdits(file, edits, types, result.changes, result.missing);
        std::vector<Text> edited;
        for (const auto& [name, value] : edits.values) edited.push_back(name);
        reviewValues(result.path, file, edited, edits.quantities, result.warnings);
      },
      typeNames);

  std::string problems;
  for (const FileResult& file : plan.files) {
    problems += problemLines(file);
    for (const Text& name : file.missing) {
      // The hint about --add-missing is right only for a name that has a value; one that came from
      // --lock or --unlock alone gets the bare note.
      const bool valueGiven = std::any_of(edits.values.begin(), edits.values.end(),
                                          [&](const auto& edit) { return edit.first == name; });
      problems += "quendrova-cli: note: " + file.path.string() + " has no " + toUtf8(name) +
                  (valueGiven ? " (--add-missing adds it)\n" : "\n");
    }
  }
  // Printed before the failure check, so that the reasons stand above the closing error.
  printErr(problems);
  if (const std::size_t failed = plan.count(FileOutcome::Failed))
    throw CommandFailure("set: nothing was written, as " + plural(failed, "file") + " failed");

  const std::size_t changed = plan.count(FileOutcome::Changed);
  // The total is changed plus unchanged: 3 and 5 read as "3 of 8 files". Files with another
  // outcome are not counted.
  const std::string files = std::to_string(changed + plan.count(FileOutcome::Unchanged)) + " files";
  if (options.dryRun) {
    if (!printOut(changeLines(plan) + std::to_string(changed) + " of " + files + " would change\n"))
      throw CommandFailure("set: cannot write the output");
    return 0;
  }
  const CommitResult written = commitBatch(plan);
  printErr(failureLines(written));
  if (!printOut(std::to_string(written.changed) + " of " + files + " changed\n"))
    throw CommandFailure("set: cannot write the output");
  // Write failures do not throw here: they are listed on stderr and turn the status into 1, while
  // other files may already have been changed.
  return written.ok() ? 0 : 1;
}

}  // namespace

void addSetCommand(CLI::App& app, Commands& commands) {
  auto* sub = app.add_subcommand("set", "Change values and access modes in material files, in place");
  // Shared with the callback below, because CLI11 fills these fields while parsing, after this
  // function has returned.
  auto options = std::make_shared<Options>();
  sub->add_option("PATH", options->paths, "Material files and folders (their *.mtl files)")->required();
  // One argument per --value, or the vector option would also swallow the paths after it: in
  // "--value A=1 x.mtl" the file must go to PATH. TakeAll keeps every repetition of the option.
  sub->add_option("--value", options->values, "Set the value of a parameter, NAME=VALUE")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  sub->add_option("--lock", options->locks, "Set the access of a parameter to Locked")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  sub->add_option("--unlock", options->unlocks, "Set the access of a parameter to Full")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  sub->add_flag("--add-missing", options->addMissing, "Add a parameter of --value to files that lack it");
  sub->add_flag("--keep-unit", options->keepUnit,
                "A bare number of --value is meant in the unit each file writes for that parameter");
  sub->add_flag("--dry-run", options->dryRun, "Print what would change (old → new) and write nothing");
  sub->add_flag("-r,--recursive", options->recursive, "Search the sub-folders too");
  sub->footer("A value with a unit is converted into each file's own unit and number style; a bare number where a\n"
              "file writes a unit is refused (or taken in that unit with --keep-unit). A value that check calls a\n"
              "fault is refused before any file is written; one it warns about is written and the warning printed.\n\n"
              "Examples:\n"
              "  quendrova-cli set -r lib/steel --value \"PTC_MASS_DENSITY=7850 kg/m^3\" --dry-run\n"
              "  quendrova-cli set lib/s235jr.mtl --value PTC_YOUNG_MODULUS=2.1e5 --keep-unit --lock PTC_YOUNG_MODULUS");
  commands.push_back({sub, [options] { return runSet(*options); }});
}

}  // namespace quendrova::cli
