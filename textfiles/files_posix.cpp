#include "textfiles/files.h"
#include "textfiles/pending_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <liburing.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace quendrova {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now so that a failing close can be reported.
  int release() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// A symbolic link is followed to the file it names, so that the link itself
// survives the rename.
fs::path followLinks(const fs::path& target) {
  fs::path p = target;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t len = ::readlink(p.c_str(), buffer.data(), buffer.size() - 1);
    if (len < 0) return p;
    const fs::path link(std::string(buffer.data(), static_cast<std::size_t>(len)));
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  throw FileError(FileAction::Write, target, std::error_code(ELOOP, std::generic_category()));
}

mode_t defaultFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

namespace {

// What the first read of a listed file asks for: more than a listed file
// mostly holds, so that a short read tells its end.
constexpr std::size_t kFirstReadBytes = 16384;

// listed: the path was listed as a regular file; see readListedFileBytes.
// folder: a descriptor of the folder that name is in, or AT_FDCWD with name
// the whole path.
void readBytes(const char* path, std::string& buffer, bool listed, int folder = AT_FDCWD,
               const char* name = nullptr) {
  const auto fail = [&](int code) {
    throw FileError(FileAction::Read, fs::path(path), std::error_code(code, std::generic_category()));
  };
  FileDescriptor fd(::openat(folder, name ? name : path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) fail(errno);
  char first[kFirstReadBytes];
  std::size_t firstBytes = 0;
  if (listed) {
    ssize_t got;
    do got = ::read(fd.get(), first, sizeof first);
    while (got < 0 && errno == EINTR);
    // A short read of a regular file is its end.
    if (got > 0 && std::size_t(got) < sizeof first) {
      buffer.assign(first, std::size_t(got));
      return;
    }
    if (got > 0) firstBytes = std::size_t(got);
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) fail(errno);
  if (S_ISDIR(st.st_mode)) fail(EISDIR);
  if (!S_ISREG(st.st_mode)) throw FileError(FileAction::Read, fs::path(path), "not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) fail(EFBIG);
  // One byte more than fstat says, so that a short read tells the end
  // without a second read (a file that grew meanwhile fills it).
  buffer.resize(std::max(static_cast<std::size_t>(st.st_size), firstBytes) + 1);
  std::memcpy(buffer.data(), first, firstBytes);
  std::size_t have = firstBytes;
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.data() + have, buffer.size() - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
    if (have < buffer.size()) break;
    if (buffer.size() > kMaxFileBytes) fail(EFBIG);
    buffer.resize(buffer.size() + 4096);
  }
  buffer.resize(have);
}

#ifdef __linux__
// The reads ahead of one thread. Each file's open, first read and close go to
// the kernel as one chain of io_uring requests, and all chains of a folder's
// piece go in one system call, where reading file by file takes three per
// file. The files open as the ring's own descriptors: none enters the
// descriptor table, so nothing here can leak one or be inherited.
class ReadAhead {
 public:
  static constexpr std::size_t kSlots = ListedFolder::kReadAheadFiles;

  // This thread's, made at its first use; nullptr where io_uring is refused
  // (an old kernel, a sandbox), which stays so for the thread.
  static ReadAhead* ofThisThread() {
    if (!made_) {
      made_ = true;
      std::unique_ptr<ReadAhead> ahead(new (std::nothrow) ReadAhead);
      if (ahead && ahead->ready_) thisThreads_ = std::move(ahead);
    }
    return thisThreads_.get();
  }
  // This thread's when it has been made; never makes it.
  static ReadAhead* ofThisThreadIfMade() { return thisThreads_.get(); }

  ~ReadAhead() {
    if (ready_ || broken_) io_uring_queue_exit(&ring_);
    if (slotsInUse_) slots_.release();
  }

  // Reads the files of names in folder for owner; what was read ahead
  // before is gone.
  void read(std::uint64_t owner, int folder, const std::vector<std::string_view>& names) {
    owner_ = owner;
    count_ = next_ = 0;
    if (!ready_) return;
    try {
      names_.clear();
      for (const std::string_view name : names) {
        if (count_ == kSlots) break;
        // Only a plain name: anything else is read by its path.
        if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
          continue;
        nameAt_[count_] = names_.size();
        names_.append(name).push_back('\0');
        bytes_[count_++] = -1;
      }
    } catch (const std::bad_alloc&) {
      count_ = 0;
    }
    if (count_ == 0) return;
    // Each batch is waited for whole, so the ring (of more than three
    // entries per slot) always has room for the next.
    for (std::size_t i = 0; i < count_; ++i) {
      const unsigned slot = static_cast<unsigned>(i);
      // A failed open cancels the read and the close; a short read, which
      // is what a whole file gives, must not cancel the close.
      io_uring_sqe* open = io_uring_get_sqe(&ring_);
      io_uring_prep_openat_direct(open, folder, names_.c_str() + nameAt_[i], O_RDONLY | O_NONBLOCK, 0, slot);
      open->flags |= IOSQE_IO_LINK;
      open->user_data = tag(i, kOpen);
      io_uring_sqe* read = io_uring_get_sqe(&ring_);
      io_uring_prep_read(read, static_cast<int>(slot), slotData(i), kFirstReadBytes, 0);
      read->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
      read->user_data = tag(i, kRead);
      io_uring_sqe* close = io_uring_get_sqe(&ring_);
      io_uring_prep_close_direct(close, slot);
      close->user_data = tag(i, kClose);
    }
    const unsigned wanted = static_cast<unsigned>(count_ * 3);
    int submitted;
    do submitted = io_uring_submit(&ring_);
    while (submitted == -EINTR);
    // What went wrong on the way leaves the ring unused from then on.
    const unsigned given = submitted > 0 ? static_cast<unsigned>(submitted) : 0;
    if (given != wanted) fail();
    if (!waitFor(given) || !ready_) count_ = 0;
  }

  // Puts into buffer what was read ahead of name for owner, when that was
  // the whole file; false otherwise, when it is to be read as before.
  bool take(std::uint64_t owner, const char* name, std::string& buffer) {
    if (owner != owner_) return false;
    for (std::size_t i = next_; i < count_; ++i) {
      if (std::strcmp(names_.c_str() + nameAt_[i], name) != 0) continue;
      next_ = i + 1;
      // A short read of a regular file is its end; nothing, a full read or
      // an error is asked again as the read does.
      const int got = bytes_[i];
      if (got <= 0 || static_cast<std::size_t>(got) >= kFirstReadBytes) return false;
      buffer.assign(slotData(i), static_cast<std::size_t>(got));
      return true;
    }
    return false;
  }

 private:
  ReadAhead() {
    slots_.reset(new (std::nothrow) char[kSlots * kFirstReadBytes]);
    if (!slots_) return;
    io_uring_params params{};
    // One thread submits and waits, so the kernel need not wake it for completions.
    params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
    int rc = io_uring_queue_init_params(static_cast<unsigned>(kSlots * 3), &ring_, &params);
    if (rc == -EINVAL) {
      params = io_uring_params{};
      rc = io_uring_queue_init_params(static_cast<unsigned>(kSlots * 3), &ring_, &params);
    }
    if (rc < 0) return;
    if (io_uring_register_files_sparse(&ring_, static_cast<unsigned>(kSlots)) < 0) {
      io_uring_queue_exit(&ring_);
      return;
    }
    ready_ = true;
  }

  // What a request is: the slot it works on and its part of the chain.
  enum Kind : std::uint64_t { kOpen, kRead, kClose };
  static constexpr std::uint64_t kCancel = ~std::uint64_t(0);
  static std::uint64_t tag(std::size_t slot, Kind kind) { return std::uint64_t(slot) << 2 | kind; }

  // Waits for the completions of given requests, every one, since they
  // write into the slots. A FIFO or terminal put in a listed file's place
  // has its read wait for data, where the read by path is refused at once:
  // what has not come after a while is cancelled, to be read as before.
  // false when the slots cannot be known to be done with; they are then
  // never used again.
  bool waitFor(unsigned given) {
    constexpr int kCancels = 10;
    int cancels = 0;
    for (unsigned seen = 0; seen < given;) {
      io_uring_cqe* done = nullptr;
      __kernel_timespec patience{0, 200'000'000};
      const int rc = io_uring_wait_cqe_timeout(&ring_, &done, &patience);
      if (rc == -EINTR) continue;
      if (rc == -ETIME && cancels++ < kCancels) {
        if (io_uring_sqe* cancel = io_uring_get_sqe(&ring_)) {
          io_uring_prep_cancel64(cancel, 0, IORING_ASYNC_CANCEL_ANY);
          cancel->user_data = kCancel;
        }
        // What this submits, the cancel or what a broken batch left, is waited for too.
        const int more = io_uring_submit(&ring_);
        if (more > 0) given += static_cast<unsigned>(more);
        continue;
      }
      if (rc < 0) {
        fail();
        slotsInUse_ = true;
        return false;
      }
      if (done->user_data != kCancel && (done->user_data & 3) == kRead) bytes_[done->user_data >> 2] = done->res;
      io_uring_cqe_seen(&ring_, done);
      ++seen;
    }
    return true;
  }

  void fail() {
    if (ready_) ready_ = false, broken_ = true;
  }
  char* slotData(std::size_t i) { return slots_.get() + i * kFirstReadBytes; }

  static thread_local std::unique_ptr<ReadAhead> thisThreads_;
  static thread_local bool made_;

  io_uring ring_{};
  bool ready_ = false;
  bool broken_ = false;  // the ring is kept until the thread ends, unused
  bool slotsInUse_ = false;  // a request may still write into them: never freed
  std::unique_ptr<char[]> slots_;
  std::uint64_t owner_ = 0;
  std::string names_;
  std::size_t nameAt_[kSlots] = {};
  int bytes_[kSlots] = {};
  std::size_t count_ = 0;
  std::size_t next_ = 0;
};

thread_local std::unique_ptr<ReadAhead> ReadAhead::thisThreads_;
thread_local bool ReadAhead::made_ = false;
#endif

}  // namespace

void readFileBytes(const fs::path& path, std::string& buffer) { readBytes(path.c_str(), buffer, false); }

void readListedFileBytes(const fs::path& path, std::string& buffer) { readBytes(path.c_str(), buffer, true); }

ListedFolder::ListedFolder(fs::path::string_type text) : text_(std::move(text)) {
  // A folder's batch is known by its serial, not by its address, which a
  // later folder may take.
  static std::atomic<std::uint64_t> serials{0};
  serial_ = ++serials;
  // Without its separator the text would take "a/bc" for "c" in "a/b": such
  // a folder opens nothing, and every read takes its path.
  if (!text_.empty() && text_.back() != '/') return;
  descriptor_ = ::open(text_.empty() ? "." : text_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

ListedFolder::~ListedFolder() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

void ListedFolder::read(const fs::path& path, std::string& buffer) const { read(path.native(), buffer); }

void ListedFolder::read(const std::string& text, std::string& buffer) const {
  const bool inside = descriptor_ >= 0 && text.size() > text_.size() && text.compare(0, text_.size(), text_) == 0 &&
                      text.find('/', text_.size()) == std::string::npos;
  if (!inside) return readBytes(text.c_str(), buffer, true);
  const char* name = text.c_str() + text_.size();
#ifdef __linux__
  if (ReadAhead* ahead = ReadAhead::ofThisThreadIfMade(); ahead && ahead->take(serial_, name, buffer)) return;
#endif
  readBytes(text.c_str(), buffer, true, descriptor_, name);
}

void ListedFolder::readAhead(const std::vector<std::string_view>& names) const {
#ifdef __linux__
  if (descriptor_ < 0) return;
  // Making a ring costs a thread about what batching a thousand files saves
  // (rings made at once wait on one another for the address space), so a
  // thread reads its first files one by one.
  thread_local std::size_t filesBefore = 0;
  if (filesBefore < kFilesBeforeReadAhead) {
    filesBefore += names.size();
    return;
  }
  if (ReadAhead* ahead = ReadAhead::ofThisThread()) ahead->read(serial_, descriptor_, names);
#else
  (void)names;
#endif
}

namespace {

// Temporary files are named ".<name>.quendrova-tmp.<pid>.<suffix>", so that
// a leftover of a process that ended half-way is known by its name.
constexpr std::string_view kTemporaryMark = ".quendrova-tmp.";

std::string temporaryPrefix(const fs::path& file) {
  return "." + file.filename().string() + std::string(kTemporaryMark) + std::to_string(::getpid()) + ".";
}

// The process that wrote a temporary file of that name, or 0 for any other name.
pid_t writerOfTemporary(std::string_view name) {
  const std::size_t mark = name.rfind(kTemporaryMark);
  if (name.empty() || name[0] != '.' || mark == std::string_view::npos) return 0;
  std::string_view rest = name.substr(mark + kTemporaryMark.size());
  const std::size_t dot = rest.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 9 || dot + 1 == rest.size()) return 0;
  pid_t pid = 0;
  for (const char c : rest.substr(0, dot)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (const char c : rest.substr(dot + 1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return 0;
  return pid;
}

// Removes the temporary files that processes which no longer run left in
// folder, once per folder and process. A process that still runs may still
// rename its file, so its files stay.
void removeLeftovers(const fs::path& folder) {
  static std::mutex mutex;
  static std::set<std::string> cleaned;
  {
    std::error_code ignored;
    const std::lock_guard<std::mutex> lock(mutex);
    if (!cleaned.insert(fs::absolute(folder, ignored).lexically_normal().string()).second) return;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t writer = writerOfTemporary(entry->d_name);
    if (writer <= 0 || writer == ::getpid()) continue;
    if (::kill(writer, 0) == 0 || errno != ESRCH) continue;
    struct stat st{};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

void writeAll(int fd, std::string_view bytes, const std::function<void(int)>& fail) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace

fs::path writtenFile(const fs::path& target) { return followLinks(target); }

PendingWrite::PendingWrite(const fs::path& target, std::string_view bytes, TemporaryFile kind)
    : target_(target), file_(followLinks(target)) {
  if (file_.filename().empty()) fail(EISDIR);
  struct stat old{};
  const bool exists = ::stat(file_.c_str(), &old) == 0;
  if (exists) {
    if (S_ISDIR(old.st_mode)) fail(EISDIR);
    if (!S_ISREG(old.st_mode)) throw FileError(FileAction::Write, target_, "not a regular file");
    if (::access(file_.c_str(), W_OK) != 0) fail(errno);
  } else if (errno != ENOENT) {
    fail(errno);
  }
  folder_ = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
  removeLeftovers(folder_);
  // The unnamed file gets its name through /proc; without it only the named way works.
  static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
  if (kind == TemporaryFile::UnnamedWherePossible && canName) {
    // Created with the mode it will have (a new file's is what the umask
    // leaves of 0666), which spares the inode a change: no one can open a
    // file without a name.
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, exists ? old.st_mode & 0777 : 0666);
    if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) fail(errno);
  }
  if (fd_ < 0) {
    std::string pattern = (folder_ / (temporaryPrefix(file_) + "XXXXXX")).string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) fail(errno);
    named_ = std::move(pattern);
  }
  try {
    const std::function<void(int)> failWith = [this](int code) { fail(code); };
    writeAll(fd_, bytes, failWith);
    struct stat st{};
    if (::fstat(fd_, &st) != 0) fail(errno);
    device_ = st.st_dev;
    // The owner and mode of the file it replaces, or a new file's usual
    // mode; the owner only where this process may give it.
    bool owned = false;
    if (exists && (st.st_uid != old.st_uid || st.st_gid != old.st_gid))
      owned = ::fchown(fd_, old.st_uid, old.st_gid) == 0;
    const mode_t mode = exists ? old.st_mode & 07777 : named_.empty() ? st.st_mode & 07777 : defaultFileMode();
    // A change of owner clears the set-id bits.
    if ((owned || (st.st_mode & 07777) != mode) && ::fchmod(fd_, mode) != 0) fail(errno);
  } catch (...) {
    if (!named_.empty()) ::unlink(named_.c_str());
    ::close(fd_);
    throw;
  }
}

PendingWrite::~PendingWrite() {
  if (fd_ >= 0) ::close(fd_);
  if (!placed_ && !named_.empty()) ::unlink(named_.c_str());
}

void PendingWrite::fail(int code) const {
  throw FileError(FileAction::Write, target_, std::error_code(code, std::generic_category()));
}

void PendingWrite::flush() const {
  if (::fsync(fd_) != 0) fail(errno);
}

void PendingWrite::place() {
  if (named_.empty()) {
    // A name of its own first: linkat cannot replace the target.
    static std::atomic<unsigned long> serial{0};
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd_);
    const std::string prefix = (folder_ / temporaryPrefix(file_)).string();
    for (int attempt = 0; named_.empty(); ++attempt) {
      std::string name = prefix + std::to_string(++serial);
      if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        named_ = std::move(name);
      } else if (errno != EEXIST || attempt == 100) {
        fail(errno);
      }
    }
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) fail(errno);
  if (::rename(named_.c_str(), file_.c_str()) != 0) fail(errno);
  placed_ = true;
}

void flushFileSystems(const std::vector<const PendingWrite*>& writes) {
  std::set<dev_t> flushed;
  for (const PendingWrite* write : writes) {
    if (!flushed.insert(write->device()).second) continue;
    if (::syncfs(write->descriptor()) != 0)
      throw FileError(FileAction::Write, write->target(), std::error_code(errno, std::generic_category()));
  }
}

void flushFolder(const fs::path& folder) {
  const auto fail = [&](int code) {
    throw FileError(FileAction::Write, folder, std::error_code(code, std::generic_category()));
  };
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) fail(errno);
  // Some file systems cannot flush a folder on its own; they have nothing more to give.
  if (::fsync(fd.get()) != 0 && errno != EINVAL) fail(errno);
}

namespace {

void writeAtomically(const fs::path& target, std::string_view bytes, Flush flush, TemporaryFile kind) {
  PendingWrite write(target, bytes, kind);
  // The data on disk before the name: a crash after the rename finds the new content.
  if (flush == Flush::ToDisk) write.flush();
  write.place();
  if (flush == Flush::ToDisk) flushFolder(write.folder());
}

}  // namespace

void writeFileAtomically(const fs::path& target, std::string_view bytes, Flush flush) {
  writeAtomically(target, bytes, flush, TemporaryFile::UnnamedWherePossible);
}

namespace detail {
void writeFileAtomicallyThroughNamedFile(const fs::path& target, std::string_view bytes) {
  writeAtomically(target, bytes, Flush::ToDisk, TemporaryFile::Named);
}
}  // namespace detail

bool DateiVorhanden(const fs::path& path) {
  // A folder has no length to tell, so it is no file here.
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool isRegularFile(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool OrdnerVorhanden(const fs::path& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace quendrova
