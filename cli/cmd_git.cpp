// The verbs for material libraries in git: the merge driver and git-setup.
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "cli/commands.h"
#include "library/git.h"
#include "library/git_setup.h"
#include "library/merge.h"
#include "textfiles/files.h"

namespace quendrova::cli {
namespace {

namespace fs = std::filesystem;

struct MergeOptions {
  std::string base, ours, theirs;
  std::vector<std::string> labels;
  std::size_t markerSize = 7;
};

// Returns git's verdict on the merge: 0 when it is settled, 1 when conflicts remain. The result
// replaces OURS in both cases, so after a 1 the file already holds what the merge made of the
// conflicts.
int runMerge(const MergeOptions& options) {
  library::MergeLabels labels;
  labels.markerSize = options.markerSize;
  // Labels count by position, and those not given keep the defaults of MergeLabels: with two -L
  // options, ours and base are set and theirs is left as it was.
  if (options.labels.size() > 0) labels.ours = options.labels[0];
  if (options.labels.size() > 1) labels.base = options.labels[1];
  if (options.labels.size() > 2) labels.theirs = options.labels[2];
  const library::MergeResult result = library::mergeFiles(options.base, options.ours, options.theirs, labels);
  // OURS is read again to compare, so a merge that changes nothing leaves the file and its time
  // stamp alone.
  if (result.bytes != readFileBytes(options.ours)) writeFileAtomically(options.ours, result.bytes, Flush::No);
  if (result.conflicts.empty()) return 0;
  std::string names;
  for (const std::string& name : result.conflicts) names += (names.empty() ? "" : ", ") + name;
  std::fprintf(stderr, "quendrova-cli: merge: %s: %s\n", options.ours.c_str(),
               result.asText ? "conflicts in the text merge" : ("conflicting changes of " + names).c_str());
  return 1;
}

// How git is to start this program: by its name when the shell finds this
// very file so, else by its full path.
std::string ownCommand() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // Without a readable /proc/self/exe there is no full path to offer, so the bare name has to do.
  if (ec) return "quendrova-cli";
  if (const char* path = std::getenv("PATH")) {
    std::string_view folders = path;
    while (true) {
      // The last entry has no colon after it: find() then gives npos, the largest value, and min()
      // turns it into the length of the rest. For "/usr/bin:/bin" end is 8, then 4, which is the
      // whole rest and ends the loop. An empty entry yields the bare file name, hence the current
      // folder, as in a shell.
      const std::size_t end = std::min(folders.find(':'), folders.size());
      const fs::path candidate = fs::path(std::string(folders.substr(0, end))) / "quendrova-cli";
      if (::access(candidate.c_str(), X_OK) == 0) {
        // Compares the files themselves, not their spelling, so a symbolic link in a PATH folder
        // that leads to this program counts as a match. An error counts as no match and leads to
        // the full path.
        if (fs::equivalent(candidate, self, ec)) return "quendrova-cli";
        break;  // the shell would find another one first
      }
      if (end == folders.size()) break;
      folders.remove_prefix(end + 1);
    }
  }
  return library::shellWord(self.string());
}

}  // namespace

void addGitCommands(CLI::App& app, Commands& commands) {
  auto* merge = app.add_subcommand(
      "merge", "Merge material files per parameter as git's merge driver (result in OURS; exit 1 on conflicts)");
  auto mergeOptions = std::make_shared<MergeOptions>();
  merge->add_option("BASE", mergeOptions->base, "The common ancestor (git's %O)")->required();
  merge->add_option("OURS", mergeOptions->ours, "Our version, replaced by the result (git's %A)")->required();
  merge->add_option("THEIRS", mergeOptions->theirs, "Their version (git's %B)")->required();
  // expected(1) lets each -L take a single value, so that BASE after it is not read as one more
  // label; TakeAll keeps the values of repeated -L options in their order.
  merge->add_option("-L,--label", mergeOptions->labels, "Names in the conflict markers: ours, base, theirs")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  merge->add_option("--marker-size", mergeOptions->markerSize, "Length of the conflict markers (git's %L)")
      ->check(CLI::Range(1, 100));
  merge->footer("Examples (git runs it once git-setup has named it the merge driver of *.mtl):\n"
                "  quendrova-cli merge base.mtl ours.mtl theirs.mtl   the result in ours.mtl; exit 1 on conflicts");
  commands.push_back({merge, [mergeOptions] { return runMerge(*mergeOptions); }});

  auto* setup = app.add_subcommand(
      "git-setup", "Make git diff and merge *.mtl files per parameter in this repository (--global: in all)");
  // The parser writes through a reference to this bool after the function has returned, so it
  // lives on the heap and the action shares it.
  auto global = std::make_shared<bool>(false);
  setup->add_flag("--global", *global, "Write the user's git configuration and attributes file");
  setup->footer("Examples:\n"
                "  quendrova-cli git-setup            diff and merge *.mtl per parameter in this repository\n"
                "  quendrova-cli git-setup --global   the same in every repository of the user");
  commands.push_back({setup, [global] {
                        std::string out;
                        // The command and the current folder are looked up when the verb runs, not
                        // when it is registered. Lines are gathered first, so nothing is printed
                        // if setUpGit throws.
                        for (const std::string& line : library::setUpGit(ownCommand(), *global, fs::current_path()))
                          out += line + "\n";
                        std::fwrite(out.data(), 1, out.size(), stdout);
                        return std::fflush(stdout) == 0 ? 0 : 1;
                      }});
}

}  // namespace quendrova::cli
