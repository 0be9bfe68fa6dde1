#include "library/file_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "textfiles/errors.h"
#include "textfiles/files.h"

namespace quendrova::library {
namespace fs = std::filesystem;
namespace {

std::size_t digestOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

class LockedFile {
 public:
  // Opens path (a file, or a folder for a file to create) and waits for its
  // exclusive lock. Throws ChangedMeanwhile when it is gone, FileError.
  LockedFile(const fs::path& path, const fs::path& target, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC)) {
    if (fd_ < 0 && errno == ENOENT) throw ChangedMeanwhile(target);  // removed since it was read
    if (fd_ < 0) fail(target, errno);
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd_);
      fail(target, code);
    }
  }
  ~LockedFile() { ::close(fd_); }  // closing gives the lock back
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  int fd() const { return fd_; }

 private:
  [[noreturn]] static void fail(const fs::path& target, int code) {
    throw FileError(FileAction::Write, target, std::error_code(code, std::generic_category()));
  }
  int fd_;
};

// The bytes of the open file, from its start.
std::string contentOf(int fd, const fs::path& target, std::size_t expectedSize) {
  std::string bytes(expectedSize + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileError(FileAction::Read, target, std::error_code(errno, std::generic_category()));
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  return bytes;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

ChangedMeanwhile::ChangedMeanwhile(const fs::path& path)
    : std::runtime_error(path.string() + " was changed by another program after it was read; it was not written") {}

FileIdentity identityAfterRead(const fs::path& path, std::string_view bytes) {
  FileIdentity identity;
  identity.exists = true;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    identity.size = ~std::uintmax_t{0};  // no file has this size
    return identity;
  }
  identity.device = static_cast<std::uintmax_t>(st.st_dev);
  identity.inode = static_cast<std::uintmax_t>(st.st_ino);
  identity.size = bytes.size();
  identity.digest = digestOf(bytes);
  return identity;
}

void replaceIfUnchanged(const fs::path& target, const FileIdentity& expected, std::string_view bytes) {
  if (!expected.exists) {
    // A file to create: the lock is its folder's, taken by every run that
    // creates a file there.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::create_directories(folder);
    const LockedFile lock(folder, target, O_RDONLY | O_DIRECTORY);
    struct stat st{};
    if (::lstat(target.c_str(), &st) == 0 || errno != ENOENT) throw ChangedMeanwhile(target);
    writeFileAtomically(target, bytes);
    return;
  }
  const LockedFile lock(target, target, O_RDONLY | O_NONBLOCK);
  struct stat locked{}, now{};
  if (::fstat(lock.fd(), &locked) != 0 || ::stat(target.c_str(), &now) != 0) throw ChangedMeanwhile(target);
  // The path must still lead to the locked file (a run that replaced it held
  // this lock until the new file was in place), and that must be the one read.
  if (!sameFile(locked, now) || static_cast<std::uintmax_t>(locked.st_dev) != expected.device ||
      static_cast<std::uintmax_t>(locked.st_ino) != expected.inode ||
      static_cast<std::uintmax_t>(locked.st_size) != expected.size)
    throw ChangedMeanwhile(target);
  const std::string current = contentOf(lock.fd(), target, expected.size);
  if (current.size() != expected.size || digestOf(current) != expected.digest) throw ChangedMeanwhile(target);
  writeFileAtomically(target, bytes);
}

}  // namespace quendrova::library
