#include "library/library_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>
#include <stdexcept>
#include <system_error>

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

std::vector<MaterialPath> collectMaterialPaths(const std::vector<fs::path>& arguments, bool recursive) {
  std::vector<UnreadableFolder> unreadable;
  std::vector<MaterialPath> paths = collectMaterialPaths(arguments, recursive, unreadable);
  if (!unreadable.empty()) throw std::runtime_error(describe(unreadable.front()));
  return paths;
}

std::vector<MaterialPath> collectMaterialPaths(const std::vector<fs::path>& arguments, bool recursive,
                                               std::vector<UnreadableFolder>& unreadable) {
  std::vector<MaterialPath> out;
  // Keys are absolute native strings: comparing fs::path objects component
  // by component costs more than the walk itself in a large library.
  std::unordered_set<std::string> seen;
  const auto absoluteText = [](const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    return ec ? path.native() : absolute.native();
  };
  for (const fs::path& argument : arguments) {
    std::error_code ec;
    const fs::file_status status = fs::status(argument, ec);
    if (!fs::exists(status)) {
      throw FileError(FileAction::Read, argument, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
    }
    if (!fs::is_directory(status)) {
      if (seen.insert(absoluteText(argument)).second) out.push_back({argument, true});
      continue;
    }
    std::vector<std::string> found;
    cFindFile finder;
    finder.sFileToFind("*.mtl");
    finder.sInclSubfolders(recursive);
    finder.sSearchpath(argument.native());
    finder.onMatchFound([&found](const cFindFile::NativeText& name, const cFindFile::NativeText& folder) {
      found.push_back(folder + name);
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
    std::sort(found.begin(), found.end());
    // Every match starts with the folder text the finder was given.
    std::string base = absoluteText(argument);
    if (base.empty() || base.back() != '/') base += '/';
    std::string given = argument.native();
    if (given.empty() || given.back() != '/') given += '/';
    out.reserve(out.size() + found.size());
    // One walk gives each path once: only a second argument can repeat one.
    const bool onlyWalk = arguments.size() == 1;
    for (std::string& path : found) {
      if (!onlyWalk) {
        const std::string key = path.compare(0, given.size(), given) == 0 ? base + path.substr(given.size()) : path;
        if (!seen.insert(key).second) continue;
      }
      out.push_back({fs::path(std::move(path)), false});
    }
  }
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

// Reads path into the thread's buffer; false with result set to Failed or
// Skipped when it cannot be read.
template <class Result>
bool readForLoad(const MaterialPath& path, Result& result) {
  try {
    readFileBytes(path.path, threadBuffer());
    return true;
  } catch (const FileError& e) {
    // A folder, FIFO or device whose name ends in .mtl is not one of our files.
    struct stat st{};
    const bool special = ::stat(path.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    result.status = special && !path.named ? LoadedFile::Status::Skipped : LoadedFile::Status::Failed;
    result.message = e.what();
    return false;
  }
}

template <class Result>
void setFault(const MaterialPath& path, const SyntaxError& e, Result& result) {
  result.message = path.path.string() + ":" + std::to_string(e.line()) + ": " + e.reason();
  result.status = e.kind() == FaultKind::NotAMaterialFile && !path.named ? LoadedFile::Status::Skipped
                                                                         : LoadedFile::Status::Failed;
}

}  // namespace

LoadedFile loadMaterialFile(const MaterialPath& path) {
  LoadedFile result;
  if (!readForLoad(path, result)) return result;
  std::string& bytes = threadBuffer();
  result.identity = identityAfterRead(path.path, bytes);
  try {
    result.model = MaterialFile::parse(bytes);
    result.status = LoadedFile::Status::Loaded;
  } catch (const SyntaxError& e) {
    result.fault = e;
    setFault(path, e, result);
  }
  releaseIfHuge(bytes);
  return result;
}

SummarizedFile summarizeMaterialFile(const MaterialPath& path, const std::vector<Text>& parameters) {
  SummarizedFile result;
  if (!readForLoad(path, result)) return result;
  std::string& bytes = threadBuffer();
  try {
    result.summary = summarize(bytes, parameters);
    result.status = LoadedFile::Status::Loaded;
  } catch (const SyntaxError& e) {
    setFault(path, e, result);
  }
  releaseIfHuge(bytes);
  return result;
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
