#pragma once
// The material files a command works on, from the paths on its command line,
// and reading them as models.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/material_file.h"

namespace quendrova::library {

// One file to work on.
struct MaterialPath {
  std::filesystem::path path;
  bool named = false;  // given on the command line; false when found in a folder
};

// For each argument in order: a file as it is; a folder's "*.mtl" entries
// (with its sub-folders' when recursive) through the finder, sorted by path.
// The same file reached twice is kept once. Throws FileError (Read) for an
// argument that does not exist, std::runtime_error when a folder walk fails.
std::vector<MaterialPath> collectMaterialPaths(const std::vector<std::filesystem::path>& arguments, bool recursive);

// The outcome of reading one path.
struct LoadedFile {
  enum class Status {
    Loaded,          // model holds the file
    Skipped,         // found in a folder, but not a material file, or a folder itself
    Failed,          // unreadable, or named on the command line but not a material file
  };
  Status status = Status::Failed;
  std::optional<MaterialFile> model;
  std::string message;  // for Skipped and Failed: "a.mtl:3: the block ..." / "cannot read a.mtl: ..."
  std::optional<SyntaxError> fault;  // the parse fault behind Failed or Skipped, if any
};

// Reads and parses one path. Never throws but std::bad_alloc.
LoadedFile loadMaterialFile(const MaterialPath& path);

// The outcome of reading one path for a listing: the summary in place of the model.
struct SummarizedFile {
  LoadedFile::Status status = LoadedFile::Status::Failed;
  MaterialSummary summary;  // for Loaded
  std::string message;      // for Skipped and Failed, as in LoadedFile
};

// Reads one path and summarizes it (see summarize); the same statuses and
// messages as loadMaterialFile. Never throws but std::bad_alloc.
SummarizedFile summarizeMaterialFile(const MaterialPath& path, const std::vector<Text>& parameters);

// The cores this process may run on (its CPU affinity), at least 1.
std::size_t usableCores();

// Runs work(i) for i in [0, count) on up to threads threads (0: the
// cores this process may run on); exceptions from work are rethrown (the first one) after
// all have finished. Threads that cannot be started only make it slower: at
// worst the calling thread runs every item itself.
void forEachParallel(std::size_t count, const std::function<void(std::size_t)>& work, std::size_t threads = 0);

// Threads for work that mostly waits for the disk (fsync): many more than
// cores, so that the file system commits many files in one journal write.
std::size_t diskThreads();

}  // namespace quendrova::library
