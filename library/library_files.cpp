#include "library/library_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <new>
#include <unordered_set>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The bytes of a regular file in buffer, which a thread reuses from file to
// file: one open, fstat, read and close for a file of the usual size. Throws
// FileError as readFileBytes does.
void readFileInto(const fs::path& path, std::string& buffer) {
  const auto fail = [&](int code) { throw FileError(FileAction::Read, path, std::error_code(code, std::generic_category())); };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fail(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0) fail(errno);
  if (S_ISDIR(st.st_mode)) fail(EISDIR);
  if (!S_ISREG(st.st_mode)) throw FileError(FileAction::Read, path, "not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) fail(EFBIG);
  // One byte more than fstat says, so that a short read tells the end
  // without a second read (a file that grew meanwhile fills it).
  buffer.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t have = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data() + have, buffer.size() - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
    if (have < buffer.size()) break;
    if (buffer.size() >= kMaxFileBytes) fail(EFBIG);
    buffer.resize(buffer.size() + 4096);
  }
  buffer.resize(have);
}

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
    readFileInto(path.path, threadBuffer());
    return true;
  } catch (const FileError& e) {
    // A folder whose name ends in .mtl is no file of ours.
    const bool folder = e.code() == std::error_code(EISDIR, std::generic_category());
    result.status = folder && !path.named ? LoadedFile::Status::Skipped : LoadedFile::Status::Failed;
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

std::size_t usableCores() {
  // The cores this process may run on: fewer than the machine's under
  // taskset or a container's CPU set.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t diskThreads() {
  // Measured on ext4: 10,000 atomic writes took 8 s with 15 threads, 2 to 4 s with 256.
  return 256;
}

void forEachParallel(std::size_t count, const std::function<void(std::size_t)>& work, std::size_t maxThreads) {
  const std::size_t cores = maxThreads ? maxThreads : usableCores();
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
  // A thread that cannot be started (a process limit, no memory for its
  // stack) leaves its share to the others, down to the calling thread alone.
  try {
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(run);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  run();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quendrova::library
