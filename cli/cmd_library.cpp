#include <cstdio>

#include "cli/cmd_library_shared.h"

namespace quendrova::cli {

void addLibraryCommands(CLI::App& app, Commands& commands) {
  addListCommand(app, commands);
  addSetCommand(app, commands);
  addSheetCommands(app, commands);
  addCheckCommand(app, commands);
  addDiffCommand(app, commands);
}

std::vector<library::MaterialPath> materialPaths(const std::vector<std::string>& arguments, bool recursive) {
  std::vector<std::filesystem::path> paths(arguments.begin(), arguments.end());
  try {
    return library::collectMaterialPaths(paths, recursive);
  } catch (const std::exception& e) {
    throw CommandFailure(e.what());
  }
}

std::vector<library::LoadedFile> loadAll(const std::vector<library::MaterialPath>& paths) {
  std::vector<library::LoadedFile> files(paths.size());
  library::forEachParallel(paths.size(), [&](std::size_t i) { files[i] = library::loadMaterialFile(paths[i]); });
  return files;
}

std::size_t reportProblems(const std::vector<library::LoadedFile>& files) {
  std::string text;
  std::size_t failed = 0;
  for (const auto& file : files) {
    if (file.status == library::LoadedFile::Status::Skipped) {
      text += "quendrova-cli: note: skipped " + file.message + "\n";
    } else if (file.status == library::LoadedFile::Status::Failed) {
      text += "quendrova-cli: " + file.message + "\n";
      ++failed;
    }
  }
  printErr(text);
  return failed;
}

std::vector<bool> writeAll(std::size_t count, const std::function<void(std::size_t)>& write) {
  std::vector<std::string> errors(count);
  library::forEachParallel(count, [&](std::size_t i) {
    try {
      write(i);
    } catch (const std::exception& e) {
      errors[i] = e.what();
      if (errors[i].empty()) errors[i] = "a file could not be written";
    }
  }, library::diskThreads());
  std::vector<bool> done(count);
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    done[i] = errors[i].empty();
    if (!done[i]) text += "quendrova-cli: " + errors[i] + "\n";
  }
  printErr(text);
  return done;
}

bool printOut(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

void printErr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace quendrova::cli
