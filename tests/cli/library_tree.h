#pragma once
// Fixture trees of material files for the CLI tests.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "run_cli.h"
#include "temp_folder.h"
#include "unprivileged.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(QUENDROVA_FIXTURES) / ".." / ".." / "library" / "fixtures";

void writeBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// A folder tree of fixtures for one test, removed afterwards.
class Library {
 public:
  // Copies the fixture to the relative path and returns the full path.
  std::string add(const std::string& relative, const std::string& fixture) {
    writeBytes(root_ / relative, readBytes(kFixtures / fixture));
    return (root_ / relative).string();
  }
  std::string path(const std::string& relative = "") const { return (root_ / relative).string(); }
  // Gives the whole tree to the user of runCliUnprivileged, so that the
  // permission bits a test sets hold for the program it runs.
  void handToUnprivilegedUser() const { ::handToUnprivilegedUser(root_); }
  std::string bytes(const std::string& relative) const { return readBytes(root_ / relative); }
  // Every file below the root with its bytes, and every symbolic link with
  // "-> " and its target.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      const std::string name = entry.path().lexically_relative(root_).string();
      if (entry.is_symlink()) files[name] = "-> " + fs::read_symlink(entry.path()).string();
      else if (entry.is_regular_file()) files[name] = readBytes(entry.path());
    }
    return files;
  }

 private:
  TempFolder temp_;
  fs::path root_ = temp_.path();
};

}  // namespace
