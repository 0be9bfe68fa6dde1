#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "cli/cmd_library_shared.h"
#include "library/sheet.h"
#include "textfiles/files.h"

namespace quendrova::cli {
namespace {

using namespace quendrova::library;
namespace fs = std::filesystem;

struct Options {
  std::vector<std::string> paths;
  std::vector<std::string> values;
  std::vector<std::string> locks;
  std::vector<std::string> unlocks;
  bool addMissing = false;
  bool dryRun = false;
  bool recursive = false;
};

struct Edits {
  std::vector<std::pair<Text, Text>> values;  // in command-line order
  std::map<Text, bool> access;                // true: lock
};

Text parameterName(const std::string& option, const std::string& name) {
  const Text text = fromUtf8(name);
  if (!isIdentifier(text)) throw CommandFailure("set: " + option + " \"" + name + "\" is no parameter name", 2);
  return text;
}

Edits parseEdits(const Options& options) {
  Edits edits;
  for (const std::string& assignment : options.values) {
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
    if (const auto it = edits.access.find(text); it != edits.access.end() && it->second)
      throw CommandFailure("set: " + name + " is given to both --lock and --unlock", 2);
    edits.access[text] = false;
  }
  if (edits.values.empty() && edits.access.empty())
    throw CommandFailure("set: nothing to do; give --value, --lock or --unlock", 2);
  return edits;
}

// One file's outcome of the first pass.
struct Outcome {
  LoadedFile loaded;  // the model stays only while parameters wait to be added
  std::vector<std::string> changes;
  std::vector<Text> missing;  // asked for but absent, and not to be added
  std::vector<Text> toAdd;
  std::string bytes;  // the new content when changed
  std::string error;  // a value this file cannot hold
};

void applyEdits(Outcome& outcome, const Edits& edits, bool addMissing) {
  MaterialFile& file = *outcome.loaded.model;
  for (const auto& [name, value] : edits.values) {
    if (file.find(name)) changeValue(file, name, value, outcome.changes);
    else if (addMissing) outcome.toAdd.push_back(name);
    else outcome.missing.push_back(name);
  }
  for (const auto& [name, locked] : edits.access) {
    if (file.find(name)) changeAccess(file, name, locked, outcome.changes);
    else if (std::find(outcome.toAdd.begin(), outcome.toAdd.end(), name) == outcome.toAdd.end())
      outcome.missing.push_back(name);
  }
}

int runSet(const Options& options) {
  const Edits edits = parseEdits(options);
  const auto paths = materialPaths(options.paths, options.recursive);
  if (paths.empty()) throw CommandFailure("set: no material files found");

  std::mutex typesMutex;
  TypeGuide types;
  std::vector<Outcome> outcomes(paths.size());
  forEachParallel(paths.size(), [&](std::size_t i) {
    Outcome& outcome = outcomes[i];
    outcome.loaded = loadMaterialFile(paths[i]);
    if (!outcome.loaded.model) return;
    if (options.addMissing) {
      std::lock_guard<std::mutex> lock(typesMutex);
      for (const auto& [name, value] : edits.values)
        if (const Parameter* p = outcome.loaded.model->find(name); p && !p->type().empty())
          types.seen.emplace(name, p->type());
    }
    try {
      applyEdits(outcome, edits, options.addMissing);
    } catch (const ValueError& e) {
      outcome.error = paths[i].path.string() + ": " + e.what();
    }
    if (outcome.toAdd.empty()) {
      if (!outcome.changes.empty()) outcome.bytes = outcome.loaded.model->bytes();
      outcome.loaded.model.reset();
    }
    // A file that cannot be replaced stops the command before anything is written.
    const fs::path& path = paths[i].path;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if ((!outcome.changes.empty() || !outcome.toAdd.empty()) && outcome.error.empty() &&
        (::access(path.c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK | X_OK) != 0))
      outcome.error = "cannot write " + path.string() + ": " + std::strerror(errno);
  });
  // Blocks to add take the type the other files give the parameter.
  forEachParallel(paths.size(), [&](std::size_t i) {
    Outcome& outcome = outcomes[i];
    if (outcome.toAdd.empty() || !outcome.error.empty()) return;
    MaterialFile& file = *outcome.loaded.model;
    try {
      for (const Text& name : outcome.toAdd) {
        Text value;
        for (const auto& [n, v] : edits.values)
          if (n == name) value = v;
        const auto access = edits.access.find(name);
        addParameter(file, name, types.typeFor(name, value), value, access != edits.access.end() && access->second,
                     outcome.changes);
      }
    } catch (const ValueError& e) {
      outcome.error = paths[i].path.string() + ": " + e.what();
    }
    outcome.bytes = file.bytes();
    outcome.loaded.model.reset();
  });

  std::vector<LoadedFile> loaded;
  std::string problems;
  std::size_t failed = 0, files = 0;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const Outcome& o = outcomes[i];
    if (o.loaded.status == LoadedFile::Status::Skipped) {
      problems += "quendrova-cli: note: skipped " + o.loaded.message + "\n";
      continue;
    }
    if (o.loaded.status == LoadedFile::Status::Failed) {
      problems += "quendrova-cli: " + o.loaded.message + "\n";
      ++failed;
      continue;
    }
    ++files;
    if (!o.error.empty()) {
      problems += "quendrova-cli: " + o.error + "\n";
      ++failed;
    }
    for (const Text& name : o.missing) {
      const bool valueGiven = std::any_of(edits.values.begin(), edits.values.end(),
                                          [&](const auto& edit) { return edit.first == name; });
      problems += "quendrova-cli: note: " + paths[i].path.string() + " has no " + toUtf8(name) +
                  (valueGiven ? " (--add-missing adds it)\n" : "\n");
    }
  }
  printErr(problems);
  if (failed > 0) throw CommandFailure("set: nothing was written, as " + std::to_string(failed) + " file" +
                                       (failed == 1 ? "" : "s") + " failed");

  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < outcomes.size(); ++i)
    if (!outcomes[i].changes.empty()) changed.push_back(i);

  if (options.dryRun) {
    std::string out;
    for (std::size_t i : changed)
      for (const std::string& change : outcomes[i].changes) out += paths[i].path.string() + ": " + change + "\n";
    out += std::to_string(changed.size()) + " of " + std::to_string(files) + " files would change\n";
    if (!printOut(out)) throw CommandFailure("set: cannot write the output");
    return 0;
  }

  const std::vector<bool> done = writeAll(changed.size(), [&](std::size_t k) {
    writeFileAtomically(paths[changed[k]].path, outcomes[changed[k]].bytes);
  });
  const std::size_t written = static_cast<std::size_t>(std::count(done.begin(), done.end(), true));
  if (!printOut(std::to_string(written) + " of " + std::to_string(files) + " files changed\n"))
    throw CommandFailure("set: cannot write the output");
  return written == changed.size() ? 0 : 1;
}

}  // namespace

void addSetCommand(CLI::App& app, Commands& commands) {
  auto* sub = app.add_subcommand("set", "Change values and access modes in material files, in place");
  auto options = std::make_shared<Options>();
  sub->add_option("PATH", options->paths, "Material files and folders (their *.mtl files)")->required();
  sub->add_option("--value", options->values, "Set the value of a parameter, NAME=VALUE")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  sub->add_option("--lock", options->locks, "Set the access of a parameter to Locked")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  sub->add_option("--unlock", options->unlocks, "Set the access of a parameter to Full")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  sub->add_flag("--add-missing", options->addMissing, "Add a parameter of --value to files that lack it");
  sub->add_flag("--dry-run", options->dryRun, "Print what would change (old → new) and write nothing");
  sub->add_flag("-r,--recursive", options->recursive, "Search the sub-folders too");
  commands.push_back({sub, [options] { return runSet(*options); }});
}

}  // namespace quendrova::cli
