#include "library/library_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <unordered_set>
#include <stdexcept>
#include <system_error>
#include <type_traits>

#include "finder/find_file.h"
#include "library/parallel.h"
#include "textfiles/errors.h"
#include "textfiles/files.h"

namespace quendrova::library {
namespace fs = std::filesystem;

std::string_view folderText(const fs::path& file) { return folderText(std::string_view(file.native())); }

std::string_view folderText(std::string_view path) {
  std::size_t cut = path.rfind('/');
  if (cut == std::string_view::npos) return {};
  while (cut > 0 && path[cut - 1] == '/') --cut;
  return path.substr(0, cut == 0 ? 1 : cut);
}

std::string describe(const UnreadableFolder& folder) {
  return "cannot list the folder " + folder.folder.string() + ": " + folder.error.message();
}

namespace {

// Large enough that handing pieces on costs little, small enough that a
// folder of many files keeps every core busy.
constexpr std::size_t kPiece = kFilesPerPiece;

std::string absoluteText(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec).lexically_normal();
  return ec ? path.native() : absolute.native();
}

// On a worker: the folder's files made from the names, sorted, and the
// work on them handed on in pieces.
void startFolder(MaterialFolder& folder, WorkQueue& queue, const FolderWork& work) {
  if (!folder.named) {
    std::vector<std::string_view>& names = folder.sorted;
    for (std::size_t at = 0; at < folder.names.size();) {
      const std::size_t end = folder.names.find('\0', at + 1);
      names.emplace_back(folder.names.data() + at + 1, end - at - 1);
      at = end + 1;
    }
    std::sort(names.begin(), names.end());
    if (work.paths) {
      folder.files.reserve(names.size());
      std::string path;
      for (std::size_t f = 0; f < names.size(); ++f) {
        const FoundFile file = folder.found(f, path);
        folder.files.push_back({fs::path(path), false, file.listedAsFile});
      }
    }
  }
  if (work.ready) work.ready(folder);
  const std::size_t count = folder.sorted.size();
  const std::size_t pieces = std::max<std::size_t>(1, (count + kPiece - 1) / kPiece);
  const auto left = std::make_shared<std::atomic<std::size_t>>(pieces);
  const auto runPiece = [&folder, &work, left, count](std::size_t piece) {
    if (work.work) work.work(folder, piece * kPiece, std::min(count, (piece + 1) * kPiece));
    if (left->fetch_sub(1) == 1 && work.done) work.done(folder);
  };
  for (std::size_t piece = 1; piece < pieces; ++piece) queue.push([runPiece, piece] { runPiece(piece); });
  runPiece(0);
}

// Appends files [first, first + count) of a folder, to the last run where they continue it.
void appendRun(std::vector<FileRun>& order, std::uint32_t folder, std::uint32_t first, std::uint32_t count) {
  if (!order.empty() && order.back().folder == folder && order.back().first + order.back().count == first)
    order.back().count += count;
  else
    order.push_back({folder, first, count});
}

// Appends the files of sorted[begin, end), folders whose texts all start
// with their first prefix bytes, in the order of their full paths. A file
// "P" + name and a file below "P" + sub + "/" compare as name and sub + "/"
// do, since a name holds no "/": so each folder's sorted names are merged
// with its sub-folders, and no path is compared whole.
void appendInPathOrder(const std::vector<const MaterialFolder*>& sorted, const std::vector<std::uint32_t>& index,
                       std::size_t begin, std::size_t end, std::size_t prefix, std::vector<FileRun>& order) {
  // The folder that is the prefix itself; more than one only if the walk
  // reported it twice.
  std::size_t at = begin;
  // Most folders: one with no sub-folders, whose files are in order already.
  if (end == begin + 1 && sorted[at]->text.size() == prefix) {
    appendRun(order, index[at], 0, std::uint32_t(sorted[at]->sorted.size()));
    return;
  }
  std::vector<std::pair<std::size_t, std::uint32_t>> own;  // place in sorted, file
  for (; at < end && sorted[at]->text.size() == prefix; ++at)
    for (std::size_t f = 0; f < sorted[at]->sorted.size(); ++f) own.emplace_back(at, std::uint32_t(f));
  const auto name = [&](const std::pair<std::size_t, std::uint32_t>& file) { return sorted[file.first]->sorted[file.second]; };
  if (at > begin + 1)
    std::stable_sort(own.begin(), own.end(), [&](const auto& x, const auto& y) { return name(x) < name(y); });
  std::size_t next = 0;
  const auto take = [&] {
    appendRun(order, index[own[next].first], own[next].second, 1);
    ++next;
  };
  while (at < end) {
    const std::string_view text = sorted[at]->text;
    const std::size_t cut = text.find('/', prefix) + 1;
    std::size_t below = at + 1;
    while (below < end && std::string_view(sorted[below]->text).substr(0, cut) == text.substr(0, cut)) ++below;
    while (next < own.size() && name(own[next]) < text.substr(prefix, cut - prefix)) take();
    appendInPathOrder(sorted, index, at, below, cut, order);
    at = below;
  }
  while (next < own.size()) take();
}

// The files of the walk's folders in path order: firstOf holds the first
// folder of each argument and, last, the count of folders.
std::vector<FileRun> pathOrder(const std::vector<fs::path>& arguments, const std::vector<bool>& isFolder,
                               const std::vector<std::size_t>& firstOf,
                               const std::function<MaterialFolder&(std::size_t)>& folderAt) {
  std::vector<FileRun> order;
  order.reserve(firstOf.back());
  for (std::size_t a = 0; a < arguments.size(); ++a) {
    std::vector<std::pair<const MaterialFolder*, std::uint32_t>> byText;
    for (std::size_t f = firstOf[a]; f < firstOf[a + 1]; ++f) byText.emplace_back(&folderAt(f), std::uint32_t(f));
    std::stable_sort(byText.begin(), byText.end(), [](const auto& x, const auto& y) { return x.first->text < y.first->text; });
    std::vector<const MaterialFolder*> sorted;
    std::vector<std::uint32_t> index;
    for (const auto& folder : byText) {
      sorted.push_back(folder.first);
      index.push_back(folder.second);
    }
    if (!isFolder[a]) {
      appendRun(order, index.front(), 0, 1);
      continue;
    }
    appendInPathOrder(sorted, index, 0, sorted.size(), 0, order);
  }
  // One walk gives each path once: only a second argument can repeat one.
  if (arguments.size() > 1) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> given(arguments.size()), base(arguments.size());
    for (std::size_t a = 0; a < arguments.size(); ++a) {
      if (!isFolder[a]) continue;
      // Every match starts with the folder text the finder was given.
      base[a] = absoluteText(arguments[a]);
      if (base[a].empty() || base[a].back() != '/') base[a] += '/';
      given[a] = arguments[a].native();
      if (given[a].empty() || given[a].back() != '/') given[a] += '/';
    }
    std::vector<FileRun> kept;
    for (const FileAt& file : filesOf(order)) {
      const MaterialFolder& folder = folderAt(file.folder);
      const std::string path = folder.text + std::string(folder.sorted[file.file]);
      const std::size_t a = folder.argument;
      const std::string key = folder.named ? absoluteText(path)
                              : path.compare(0, given[a].size(), given[a]) == 0 ? base[a] + path.substr(given[a].size())
                                                                                : path;
      if (seen.insert(key).second) appendRun(kept, file.folder, file.file, 1);
    }
    order = std::move(kept);
  }
  return order;
}

}  // namespace

std::vector<FileRun> walkMaterialFolderRuns(const std::vector<fs::path>& arguments, bool recursive,
                                            std::vector<UnreadableFolder>& unreadable,
                                            const std::function<MaterialFolder&()>& addFolder,
                                            const std::function<MaterialFolder&(std::size_t)>& folderAt,
                                            const FolderWork& work) {
  std::vector<bool> isFolder;
  for (const fs::path& argument : arguments) {
    std::error_code ec;
    const fs::file_status status = fs::status(argument, ec);
    if (!fs::exists(status)) {
      throw FileError(FileAction::Read, argument, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
    }
    isFolder.push_back(fs::is_directory(status));
  }

  std::size_t count = 0;              // folders added
  std::vector<std::size_t> firstOf;   // the first folder of each argument
  std::vector<FileRun> order;
  {
    WorkQueue queue(0, work.descriptors);
    const auto start = [&](MaterialFolder& folder) {
      queue.push([&folder, &queue, &work] { startFolder(folder, queue, work); });
    };
    for (std::size_t a = 0; a < arguments.size(); ++a) {
      const fs::path& argument = arguments[a];
      firstOf.push_back(count);
      if (!isFolder[a]) {
        MaterialFolder& folder = addFolder();
        ++count;
        folder.named = true;
        folder.argument = a;
        folder.files.push_back({argument, true});
        folder.names = argument.native();
        folder.sorted.push_back(folder.names);
        start(folder);
        continue;
      }
      MaterialFolder* current = nullptr;
      cFindFile finder;
      finder.sFileToFind("*.mtl");
      finder.sInclSubfolders(recursive);
      finder.sSearchpath(argument.native());
      // A folder's matches come one after another, before its sub-folders':
      // each folder is handed on as soon as the next one begins.
      finder.onMatchFound([&](const cFindFile::NativeText& name, const cFindFile::NativeText& text) {
        if (!current || current->text != text) {
          if (current) start(*current);
          current = &addFolder();
          ++count;
          current->text = text;
          current->argument = a;
        }
        current->names += finder.matchIsRegularFile() ? '\1' : '\0';
        current->names.append(name) += '\0';
      });
      finder.onFolderUnreadable([&unreadable](const cFindFile::NativeText& folder, int error) {
        fs::path path = folder;
        if (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
        unreadable.push_back({std::move(path), std::error_code(error, std::generic_category())});
      });
      try {
        finder.sStartSearch();
      } catch (const FindError& e) {
        throw std::runtime_error("cannot search the folder " + argument.string() + " (" + e.description() + ")");
      }
      if (current) start(*current);
    }
    queue.finish();
    // The threads end while the order is made.
    queue.release();
    firstOf.push_back(count);
    order = pathOrder(arguments, isFolder, firstOf, folderAt);
  }
  return order;
}

std::vector<FileAt> filesOf(const std::vector<FileRun>& runs) {
  std::size_t count = 0;
  for (const FileRun& run : runs) count += run.count;
  std::vector<FileAt> files;
  files.reserve(count);
  for (const FileRun& run : runs)
    for (std::uint32_t f = run.first; f < run.first + run.count; ++f) files.push_back({run.folder, f});
  return files;
}

std::vector<MaterialPath> collectMaterialPaths(const std::vector<fs::path>& arguments, bool recursive) {
  std::vector<UnreadableFolder> unreadable;
  std::vector<MaterialPath> paths = collectMaterialPaths(arguments, recursive, unreadable);
  if (!unreadable.empty()) throw std::runtime_error(describe(unreadable.front()));
  return paths;
}

std::vector<MaterialPath> collectMaterialPaths(const std::vector<fs::path>& arguments, bool recursive,
                                               std::vector<UnreadableFolder>& unreadable) {
  std::deque<MaterialFolder> folders;
  const std::vector<FileAt> order = walkMaterialFolders(arguments, recursive, unreadable, folders, FolderWorkOf<MaterialFolder>{});
  std::vector<MaterialPath> out;
  out.reserve(order.size());
  for (const FileAt& file : order) out.push_back(std::move(folders[file.folder].files[file.file]));
  return out;
}

namespace {

// A thread's read buffer; one that a huge file grew is given back after use.
std::string& threadBuffer() {
  thread_local std::string buffer;
  return buffer;
}
void releaseIfHuge(std::string& buffer) {
  if (buffer.capacity() > (1u << 20)) std::string().swap(buffer);
}

// Reads a file the walk listed as a regular file into bytes, by name through
// the folder it was listed in when given.
template <class PathText>
void readListed(const PathText& path, std::string& bytes, const ListedFolder* folder) {
  if (folder) folder->read(path, bytes);
  else readListedFileBytes(path, bytes);
}

// A file as loads take it: a MaterialPath, or a file of the walk by its
// path's text, which becomes a path only for the message of a file that
// does not load.
const MaterialPath& pathOf(const MaterialPath& path) { return path; }
MaterialPath pathOf(const FoundFile& file) { return file.materialPath(); }

// Reads the file into bytes, through folder when the walk listed it there.
void readInto(const MaterialPath& path, std::string& bytes, const ListedFolder* folder) {
  if (path.listedAsFile) readListed(path.path, bytes, folder);
  else readFileBytes(path.path, bytes);
}
void readInto(const FoundFile& file, std::string& bytes, const ListedFolder* folder) {
  if (file.listedAsFile) readListed(file.path, bytes, folder);
  else readFileBytes(std::filesystem::path(file.path), bytes);
}

// Sets result to Skipped or Failed for a file that could not be read.
template <class Result>
void setReadFailure(const MaterialPath& path, const FileError& e, Result& result) {
  // A folder, FIFO or device whose name ends in .mtl is not one of our files.
  struct stat st{};
  const bool special = ::stat(path.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  result.status = special && !path.named ? LoadedFile::Status::Skipped : LoadedFile::Status::Failed;
  result.message = e.what();
}

template <class Result>
void setFault(const MaterialPath& path, const SyntaxError& e, Result& result) {
  result.message = path.path.string() + ":" + std::to_string(e.line()) + ": " + e.reason();
  result.status = e.kind() == FaultKind::NotAMaterialFile && !path.named ? LoadedFile::Status::Skipped
                                                                         : LoadedFile::Status::Failed;
}

// Reads the file once and uses its bytes with use(bytes, result), which
// throws SyntaxError for a file that does not parse. Every load takes this
// way: a file that cannot be read or parsed is Failed or Skipped with its
// message, and running out of memory on one file fails that file, as an
// unreadable one does, rather than ending the whole run without its path.
template <class Result, class File, class Use>
Result readAndUse(const File& file, const ListedFolder* folder, Use use) {
  try {
    Result result;
    try {
      std::string& bytes = threadBuffer();
      readInto(file, bytes, folder);
      try {
        use(std::string_view(bytes), result);
        result.status = LoadedFile::Status::Loaded;
      } catch (const SyntaxError& e) {
        if constexpr (std::is_same_v<Result, LoadedFile>) result.fault = e;
        setFault(pathOf(file), e, result);
      }
      releaseIfHuge(bytes);
    } catch (const FileError& e) {
      setReadFailure(pathOf(file), e, result);
    }
    return result;
  } catch (const std::bad_alloc&) {
    std::string().swap(threadBuffer());
    Result result;
    result.status = LoadedFile::Status::Failed;
    result.message = readOutOfMemory(pathOf(file).path).what();
    return result;
  }
}

// The calling thread's model, which keeps its memory from file to file.
std::optional<MaterialFile>& threadModel() {
  thread_local std::optional<MaterialFile> model;
  // A huge file's model would keep its memory for the rest of the thread.
  if (model && (model->text().capacity() > (1u << 20) || model->parameters().capacity() > 4096)) model.reset();
  return model;
}

// Loads the file into the thread's model; null when it does not load.
template <class File>
const MaterialFile* loadIntoThreadModelOf(const File& file, LoadedFile& result, const ListedFolder* folder) {
  std::optional<MaterialFile>& model = threadModel();
  result = readAndUse<LoadedFile>(file, folder, [&](std::string_view bytes, LoadedFile&) {
    if (model) model->parseAgain(bytes);
    else model = MaterialFile::parse(bytes);
  });
  if (result.status == LoadedFile::Status::Loaded) return &*model;
  model.reset();  // rare; and after running out of memory, all of it goes
  return nullptr;
}

template <class File>
SummarizedFile summarizeOne(const File& file, const std::vector<Text>& parameters, const ListedFolder* folder) {
  return readAndUse<SummarizedFile>(file, folder, [&](std::string_view bytes, SummarizedFile& result) {
    result.summary = summarizeUtf8(bytes, parameters);
  });
}

}  // namespace

LoadedFile loadMaterialFile(const MaterialPath& path, bool identify) {
  return readAndUse<LoadedFile>(path, nullptr, [&](std::string_view bytes, LoadedFile& result) {
    if (identify) result.identity = identityAfterRead(path.path, bytes);
    result.model = MaterialFile::parse(bytes);
  });
}

void openPiece(std::optional<ListedFolder>& listed, const MaterialFolder& folder, std::size_t begin, std::size_t end) {
  if (folder.named) return;
  listed.emplace(folder.text);
  thread_local std::vector<std::string_view> names;
  names.clear();
  try {
    for (std::size_t f = begin; f < end; ++f)
      if (folder.listedAsFile(f)) names.push_back(folder.sorted[f]);
  } catch (const std::bad_alloc&) {
    return;  // the files are read one by one
  }
  listed->readAhead(names);
}

const MaterialFile* loadIntoThreadModel(const MaterialPath& path, LoadedFile& result, const ListedFolder* folder) {
  return loadIntoThreadModelOf(path, result, folder);
}

const MaterialFile* loadIntoThreadModel(const FoundFile& file, LoadedFile& result, const ListedFolder* folder) {
  return loadIntoThreadModelOf(file, result, folder);
}

SummarizedFile summarizeMaterialFile(const MaterialPath& path, const std::vector<Text>& parameters,
                                     const ListedFolder* folder) {
  return summarizeOne(path, parameters, folder);
}

SummarizedFile summarizeMaterialFile(const FoundFile& file, const std::vector<Text>& parameters,
                                     const ListedFolder* folder) {
  return summarizeOne(file, parameters, folder);
}

std::vector<LoadedFile> loadMaterialFiles(const std::vector<MaterialPath>& paths) {
  std::vector<LoadedFile> files(paths.size());
  forEachParallel(paths.size(), [&](std::size_t i) { files[i] = loadMaterialFile(paths[i]); });
  return files;
}

void summarizeMaterialFiles(const std::vector<MaterialPath>& paths, const std::vector<Text>& parameters,
                            const std::function<void(std::size_t index, SummarizedFile& file)>& use) {
  forEachParallel(paths.size(), [&](std::size_t i) {
    SummarizedFile file = summarizeMaterialFile(paths[i], parameters);
    use(i, file);
  });
}

}  // namespace quendrova::library
