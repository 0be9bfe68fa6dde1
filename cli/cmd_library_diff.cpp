/*
 * Adds the diff verb, which compares two material files, a file with its namesake in a folder, or
 * two folders. Each case adds its lines to one text, and whether that text is empty decides
 * between the statuses 0 and 1. Trouble has a status of its own, so exceptions are turned into a
 * CommandFailure with kTrouble.
 */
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
  bool text = false;
};

// Trouble, as diff(1) has it.
constexpr int kTrouble = 2;

// Throws when there is no model, whatever the reason, with the loader's message as the text. The
// model is moved out of the local result, not copied.
MaterialFile load(const fs::path& path) {
  LoadedFile loaded = loadMaterialFile({path, true});
  if (!loaded.model) throw CommandFailure(loaded.message, kTrouble);
  return std::move(*loaded.model);
}

int runDiff(const Options& options) {
  const Units& units = Units::shared();
  const auto differ = [&](const fs::path& a, const fs::path& b, const std::string& aLabel, const std::string& bLabel) {
    // C++ does not fix which argument is evaluated first, so if both files are broken either may
    // be the one reported.
    return differences(load(a), load(b), aLabel, bLabel, units, options.text);
  };
  std::error_code ec;
  // With ec a missing path counts as no folder instead of throwing. Two missing paths thus take
  // the branch for files, where load() reports the trouble.
  const bool aFolder = fs::is_directory(options.a, ec), bFolder = fs::is_directory(options.b, ec);
  std::string out;
  int status = 0;
  if (!aFolder && !bFolder) {
    for (const std::string& line : differ(options.a, options.b, options.a, options.b)) out += line + "\n";
  } else if (aFolder != bFolder) {
    // A file and a folder: the folder's file of the same name, as diff(1) does.
    const fs::path a = aFolder ? fs::path(options.a) / fs::path(options.b).filename() : fs::path(options.a);
    // For A "lib" and B "x/steel.mtl", a becomes "lib/steel.mtl" and b stays as given. The labels
    // are these full paths, so the output names the file really read.
    const fs::path b = bFolder ? fs::path(options.b) / fs::path(options.a).filename() : fs::path(options.b);
    for (const std::string& line : differ(a, b, a.string(), b.string())) out += line + "\n";
  } else {
    std::vector<FolderPair> pairs;
    try {
      pairs = folderDifferences(options.a, options.b, options.a, options.b, units, options.text);
    } catch (const std::exception& e) {
      throw CommandFailure(e.what(), kTrouble);
    }
    for (const FolderPair& pair : pairs) {
      if (!pair.inB) {
        out += pair.name + ": only in " + options.a + "\n";
      } else if (!pair.inA) {
        out += pair.name + ": only in " + options.b + "\n";
      } else if (!pair.error.empty()) {
        // One broken pair does not hide the others.
        printErr("quendrova-cli: " + pair.error + "\n");
        // The loop goes on, and the lines of the other pairs are still printed, but status 2 will
        // win over 1.
        status = kTrouble;
      } else {
        for (const std::string& line : pair.lines) out += pair.name + ": " + line + "\n";
      }
    }
  }
  // Lines for files found in one folder only count as differences too; broken pairs add nothing to
  // out.
  const bool different = !out.empty();
  if (!printOut(out)) throw CommandFailure("diff: cannot write the output", kTrouble);
  // Trouble comes first: a broken pair next to a differing one gives 2, a differing pair alone 1,
  // and equal files 0.
  return status != 0 ? status : different ? 1 : 0;
}

}  // namespace

void addDiffCommand(CLI::App& app, Commands& commands) {
  auto* sub = app.add_subcommand(
      "diff", "The parameters in which two material files differ (two folders: their files of the same name)");
  auto options = std::make_shared<Options>();
  sub->add_option("A", options->a, "A material file or folder")->required();
  sub->add_option("B", options->b, "Another material file or folder")->required();
  sub->add_flag("--text", options->text, "Also list values that differ in text only (the same quantity in other units)");
  sub->footer("Exit status as diff(1): 0 the same, 1 different, 2 trouble.\n\nExamples:\n"
              "  quendrova-cli diff lib-2023/ lib-2024/           files of the same name in two folders\n"
              "  quendrova-cli diff --text a/steel.mtl b/steel.mtl  4.5e4 kPa and 45 MPa are listed too");
  commands.push_back({sub, [options] {
                        try {
                          return runDiff(*options);
                        } catch (const std::exception& e) {
                          // Without this, an exception from elsewhere could leave with a status
                          // that scripts read as "different".
                          throw CommandFailure(e.what(), kTrouble);
                        }
                      }});
}

}  // namespace quendrova::cli
