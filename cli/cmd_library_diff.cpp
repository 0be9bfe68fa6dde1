#include <algorithm>
#include <map>
#include <memory>

#include "cli/cmd_library_shared.h"
#include "library/diff.h"

namespace quendrova::cli {
namespace {

using namespace quendrova::library;
namespace fs = std::filesystem;

struct Options {
  std::string a;
  std::string b;
};

MaterialFile load(const fs::path& path) {
  LoadedFile loaded = loadMaterialFile({path, true});
  if (!loaded.model) throw CommandFailure(loaded.message);
  return std::move(*loaded.model);
}

// The *.mtl files of a folder by file name.
std::map<std::string, fs::path> byName(const fs::path& folder) {
  std::map<std::string, fs::path> files;
  for (const MaterialPath& p : materialPaths({folder.string()}, false)) files.emplace(p.path.filename().string(), p.path);
  return files;
}

int runDiff(const Options& options) {
  std::error_code ec;
  const bool aFolder = fs::is_directory(options.a, ec), bFolder = fs::is_directory(options.b, ec);
  std::string out;
  int status = 0;
  if (!aFolder && !bFolder) {
    for (const std::string& line : differences(load(options.a), load(options.b), options.a, options.b))
      out += line + "\n";
  } else if (aFolder != bFolder) {
    // A file and a folder: the folder's file of the same name, as diff(1) does.
    const fs::path a = aFolder ? fs::path(options.a) / fs::path(options.b).filename() : fs::path(options.a);
    const fs::path b = bFolder ? fs::path(options.b) / fs::path(options.a).filename() : fs::path(options.b);
    for (const std::string& line : differences(load(a), load(b), a.string(), b.string())) out += line + "\n";
  } else {
    const auto aFiles = byName(options.a), bFiles = byName(options.b);
    std::vector<std::string> names;
    for (const auto& [name, path] : aFiles) names.push_back(name);
    for (const auto& [name, path] : bFiles)
      if (!aFiles.count(name)) names.push_back(name);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const auto a = aFiles.find(name), b = bFiles.find(name);
      if (b == bFiles.end()) {
        out += name + ": only in " + options.a + "\n";
      } else if (a == aFiles.end()) {
        out += name + ": only in " + options.b + "\n";
      } else {
        try {
          for (const std::string& line : differences(load(a->second), load(b->second), options.a, options.b))
            out += name + ": " + line + "\n";
        } catch (const CommandFailure& e) {
          // One broken pair does not hide the others.
          printErr(std::string("quendrova-cli: ") + e.what() + "\n");
          status = 1;
        }
      }
    }
  }
  if (!printOut(out)) throw CommandFailure("diff: cannot write the output");
  return status;
}

}  // namespace

void addDiffCommand(CLI::App& app, Commands& commands) {
  auto* sub = app.add_subcommand(
      "diff", "The parameters in which two material files differ (two folders: their files of the same name)");
  auto options = std::make_shared<Options>();
  sub->add_option("A", options->a, "A material file or folder")->required();
  sub->add_option("B", options->b, "Another material file or folder")->required();
  commands.push_back({sub, [options] { return runDiff(*options); }});
}

}  // namespace quendrova::cli
