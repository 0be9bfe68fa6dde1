#pragma once
// The material files a command works on, from the paths on its command line,
// and reading them as models.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/file_guard.h"
#include "library/material_file.h"
#include "library/parallel.h"
#include "textfiles/files.h"

namespace quendrova::library {

// One file to work on.
struct MaterialPath {
  std::filesystem::path path;
  bool named = false;  // given on the command line; false when found in a folder
  bool listedAsFile = false;  // found in a folder that listed it as a regular file
};

// A folder that a walk could not list, or only in part: what lies in it may
// be missing from the walk's files.
struct UnreadableFolder {
  std::filesystem::path folder;
  std::error_code error;
};

// The folder of a file as the bytes of its path ("lib/a" for "lib/a/x.mtl",
// "" for "x.mtl"), a view into file: comparing these is much cheaper than
// comparing paths component by component in a large library.
std::string_view folderText(const std::filesystem::path& file);
std::string_view folderText(std::string_view path);  // the same of a native path

// "cannot list the folder lib/secret: Permission denied".
std::string describe(const UnreadableFolder& folder);

// For each argument in order: a file as it is; a folder's "*.mtl" entries
// (with its sub-folders' when recursive) through the finder, sorted by path.
// The same file reached twice is kept once. Every folder that could not be
// listed is appended to unreadable. Throws FileError (Read) for an argument
// that does not exist, std::runtime_error when a folder walk fails.
std::vector<MaterialPath> collectMaterialPaths(const std::vector<std::filesystem::path>& arguments, bool recursive,
                                               std::vector<UnreadableFolder>& unreadable);

// A file of a walk as the text of its path, for work that needs no MaterialPath.
struct FoundFile {
  const std::string& path;  // native; the caller's
  bool named = false;
  bool listedAsFile = false;
  MaterialPath materialPath() const { return {std::filesystem::path(path), named, listedAsFile}; }
};

// The files of one folder of a walk, or files named on the command line.
struct MaterialFolder {
  std::vector<MaterialPath> files;  // a folder's sorted by name; named ones as given
  // The walk's own: the folder's text ("lib/a/", "" for named files), the
  // names as they were found, each after a byte that is 1 where the listing
  // showed a regular file and followed by a NUL (the path alone for a named
  // file), and the names in the order of files: what the path order is made
  // of, so that work may free files.
  std::string text;
  std::string names;
  std::vector<std::string_view> sorted;
  bool named = false;
  std::size_t argument = 0;  // the argument it came from

  // File i in the order of files, its path's text made in text.
  FoundFile found(std::size_t i, std::string& text) const {
    text.assign(this->text).append(sorted[i]);
    return {text, named, listedAsFile(i)};
  }
  // Whether the walk's listing showed file i as a regular file.
  bool listedAsFile(std::size_t i) const { return !named && sorted[i].data()[-1] == 1; }
};

// Holds a folder of a walk open in listed for the work on its files
// [begin, end), with those that its listing showed as regular files read
// ahead (see ListedFolder::readAhead); leaves listed empty for named files,
// which are read by their paths.
void openPiece(std::optional<ListedFolder>& listed, const MaterialFolder& folder, std::size_t begin, std::size_t end);

// Where a file stands: its folder (in the order the walk handed them on) and
// its place in that folder's files.
struct FileAt {
  std::uint32_t folder = 0;
  std::uint32_t file = 0;
};

// The files of a folder that one worker takes at a time.
inline constexpr std::size_t kFilesPerPiece = 64;
static_assert(kFilesPerPiece <= ListedFolder::kReadAheadFiles, "a piece is read ahead whole");

// The work on a walk's files, done per folder on worker threads while the
// walk goes on: ready(folder) once its files are known, then its files in
// pieces, work(folder, begin, end) for files [begin, end) (begin a multiple
// of kFilesPerPiece, end the next one or the count), then done(folder)
// once all its pieces have run. A folder of a walk holds every file that
// walk found in it (so that what compares a file with its folder can run in
// done). ready and done may be empty.
struct FolderWork {
  std::function<void(MaterialFolder& folder)> ready;
  std::function<void(MaterialFolder& folder, std::size_t begin, std::size_t end)> work;
  std::function<void(MaterialFolder& folder)> done;
  // PerThread for work that opens and closes its own files only (see Descriptors).
  Descriptors descriptors = Descriptors::Shared;
  // false: files stays empty for a folder of the walk (its count is that of
  // sorted), for work that takes each file as found(i).
  bool paths = true;
};

// Files that follow one another in a folder of a walk: [first, first + count).
struct FileRun {
  std::uint32_t folder = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// Walks the arguments as collectMaterialPaths does, with the folders kept in
// folders (the caller's type, derived from MaterialFolder, for what its work
// keeps per folder), and returns every file in the order collectMaterialPaths
// gives, as the runs of files that lie one after another in a folder (most
// folders are one run). Throws as collectMaterialPaths, and rethrows the first
// exception of the work, after all work has stopped.
std::vector<FileRun> walkMaterialFolderRuns(const std::vector<std::filesystem::path>& arguments, bool recursive,
                                            std::vector<UnreadableFolder>& unreadable,
                                            const std::function<MaterialFolder&()>& addFolder,
                                            const std::function<MaterialFolder&(std::size_t)>& folderAt,
                                            const FolderWork& work);
// The files of the runs, one by one.
std::vector<FileAt> filesOf(const std::vector<FileRun>& runs);

template <class Folder>
struct FolderWorkOf {
  std::function<void(Folder& folder)> ready;
  std::function<void(Folder& folder, std::size_t begin, std::size_t end)> work;
  std::function<void(Folder& folder)> done;
  Descriptors descriptors = Descriptors::Shared;
  bool paths = true;
};
template <class Folder>
std::vector<FileRun> walkMaterialFolderRuns(const std::vector<std::filesystem::path>& arguments, bool recursive,
                                            std::vector<UnreadableFolder>& unreadable, std::deque<Folder>& folders,
                                            const FolderWorkOf<Folder>& work) {
  FolderWork erased;
  if (work.ready) erased.ready = [&work](MaterialFolder& f) { work.ready(static_cast<Folder&>(f)); };
  if (work.work)
    erased.work = [&work](MaterialFolder& f, std::size_t b, std::size_t e) { work.work(static_cast<Folder&>(f), b, e); };
  if (work.done) erased.done = [&work](MaterialFolder& f) { work.done(static_cast<Folder&>(f)); };
  erased.descriptors = work.descriptors;
  erased.paths = work.paths;
  return walkMaterialFolderRuns(
      arguments, recursive, unreadable, [&folders]() -> MaterialFolder& { return folders.emplace_back(); },
      [&folders](std::size_t i) -> MaterialFolder& { return folders[i]; }, erased);
}
// The same, file by file.
template <class Folder>
std::vector<FileAt> walkMaterialFolders(const std::vector<std::filesystem::path>& arguments, bool recursive,
                                        std::vector<UnreadableFolder>& unreadable, std::deque<Folder>& folders,
                                        const FolderWorkOf<Folder>& work) {
  return filesOf(walkMaterialFolderRuns(arguments, recursive, unreadable, folders, work));
}

// The same, for a caller that must have every file: throws
// std::runtime_error (describe) for the first folder that could not be listed.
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
  FileIdentity identity;             // for Loaded: the file and the bytes that were read
};

// Reads and parses one path; identity only when identify (it costs a stat).
// Never throws: running out of memory on the file fails it like an unreadable one.
LoadedFile loadMaterialFile(const MaterialPath& path, bool identify = true);

// The same as loadMaterialFile(path, false), but parsed into the calling
// thread's own model, which keeps its memory from file to file (a thread
// that checks many files then allocates little); result.model stays empty.
// Returns that model when the file loaded, valid until the thread's next
// call; nullptr otherwise. A file the walk listed is read through folder,
// when given: the folder it was listed in. Never throws.
const MaterialFile* loadIntoThreadModel(const MaterialPath& path, LoadedFile& result,
                                        const ListedFolder* folder = nullptr);
// The same of a found file; its MaterialPath is made only when it does not load.
const MaterialFile* loadIntoThreadModel(const FoundFile& file, LoadedFile& result, const ListedFolder* folder = nullptr);

// Loads every path, in parallel; results in the order of paths.
std::vector<LoadedFile> loadMaterialFiles(const std::vector<MaterialPath>& paths);

// The outcome of reading one path for a listing: the summary in place of the model.
struct SummarizedFile {
  LoadedFile::Status status = LoadedFile::Status::Failed;
  MaterialSummaryUtf8 summary;  // for Loaded
  std::string message;          // for Skipped and Failed, as in LoadedFile
};

// Reads one path and summarizes it (see summarizeUtf8); the same statuses and
// messages as loadMaterialFile. Never throws, as loadMaterialFile.
// A file the walk listed is read through folder, when given: the folder it was listed in.
SummarizedFile summarizeMaterialFile(const MaterialPath& path, const std::vector<Text>& parameters,
                                     const ListedFolder* folder = nullptr);
// The same of a found file; its MaterialPath is made only when it fails.
SummarizedFile summarizeMaterialFile(const FoundFile& file, const std::vector<Text>& parameters,
                                     const ListedFolder* folder = nullptr);

// Summarizes every path in parallel and hands each result with the index of
// its path to use, on the worker threads, so that the caller keeps only what
// it makes of it. Rethrows the first exception of use after all have run.
void summarizeMaterialFiles(const std::vector<MaterialPath>& paths, const std::vector<Text>& parameters,
                            const std::function<void(std::size_t index, SummarizedFile& file)>& use);

}  // namespace quendrova::library
