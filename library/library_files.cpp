#include "library/library_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <unordered_set>
#include <system_error>
#include <thread>

#include "finder/find_file.h"
#include "textfiles/errors.h"
#include "textfiles/files.h"

namespace quendrova::library {
namespace fs = std::filesystem;

std::vector<MaterialPath> collectMaterialPaths(const std::vector<fs::path>& arguments, bool recursive) {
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
    for (std::string& path : found) {
      const std::string key = path.compare(0, given.size(), given) == 0 ? base + path.substr(given.size()) : path;
      if (seen.insert(key).second) out.push_back({fs::path(std::move(path)), false});
    }
  }
  return out;
}

LoadedFile loadMaterialFile(const MaterialPath& path) {
  LoadedFile result;
  std::string bytes;
  try {
    bytes = readFileBytes(path.path);
  } catch (const FileError& e) {
    // A folder whose name ends in .mtl is no file of ours.
    const bool folder = e.code() == std::error_code(EISDIR, std::generic_category());
    result.status = folder && !path.named ? LoadedFile::Status::Skipped : LoadedFile::Status::Failed;
    result.message = e.what();
    return result;
  }
  try {
    result.model = MaterialFile::parse(bytes);
    result.status = LoadedFile::Status::Loaded;
  } catch (const SyntaxError& e) {
    result.fault = e;
    result.message = path.path.string() + ":" + std::to_string(e.line()) + ": " + e.reason();
    result.status = e.kind() == FaultKind::NotAMaterialFile && !path.named ? LoadedFile::Status::Skipped
                                                                           : LoadedFile::Status::Failed;
  }
  return result;
}

std::size_t diskThreads() {
  // Measured on ext4: 10,000 atomic writes took 8 s with 15 threads, 2 to 4 s with 256.
  return 256;
}

void forEachParallel(std::size_t count, const std::function<void(std::size_t)>& work, std::size_t maxThreads) {
  const std::size_t cores = maxThreads ? maxThreads : std::max(1u, std::thread::hardware_concurrency());
  // Few items are not worth a thread.
  const std::size_t threads = std::min(cores, (count + 31) / 32);
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureMutex;
  const auto run = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        work(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(run);
  run();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quendrova::library
