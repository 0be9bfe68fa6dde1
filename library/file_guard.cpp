#include "library/file_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <utility>
#include <string>

#include "textfiles/errors.h"
#include "textfiles/files.h"

namespace quendrova::library {
namespace fs = std::filesystem;
namespace {

std::size_t digestOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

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

FileLocks::FileLocks(std::vector<GuardTarget> targets)
    : targets_(std::move(targets)), fds_(targets_.size(), -1), problems_(targets_.size()) {
  std::map<std::pair<dev_t, ino_t>, int> byIdentity;  // ascending: the order every run locks in
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    const fs::path& target = *targets_[i].path;
    const FileIdentity& expected = *targets_[i].expected;
    try {
      int fd = -1;
      if (expected.exists) {
        fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) throw ChangedMeanwhile(target);  // removed since it was read
      } else {
        // A file to create: the lock is its folder's, taken by every run
        // that creates a file there, and shared by the targets in it.
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        fs::create_directories(folder);
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      }
      if (fd < 0) throw FileError(FileAction::Write, target, std::error_code(errno, std::generic_category()));
      struct stat st{};
      if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        throw FileError(FileAction::Write, target, std::error_code(code, std::generic_category()));
      }
      const auto [at, fresh] = byIdentity.try_emplace({st.st_dev, st.st_ino}, fd);
      if (!fresh) ::close(fd);
      fds_[i] = at->second;
    } catch (...) {
      problems_[i] = std::current_exception();
    }
  }
  for (const auto& [identity, fd] : byIdentity) {
    locks_.push_back(fd);
    int code = 0;
    while (::flock(fd, LOCK_EX) != 0 && (code = errno) == EINTR) code = 0;
    if (code == 0) continue;
    for (std::size_t i = 0; i < targets_.size(); ++i)
      if (fds_[i] == fd) {
        fds_[i] = -1;
        problems_[i] = std::make_exception_ptr(
            FileError(FileAction::Write, *targets_[i].path, std::error_code(code, std::generic_category())));
      }
  }
}

FileLocks::~FileLocks() {
  for (const int fd : locks_) ::close(fd);  // closing gives the lock back
}

std::string FileLocks::checkedContent(std::size_t i) const {
  if (problems_[i]) std::rethrow_exception(problems_[i]);
  const fs::path& target = *targets_[i].path;
  const FileIdentity& expected = *targets_[i].expected;
  if (!expected.exists) {
    struct stat st{};
    if (::lstat(target.c_str(), &st) == 0 || errno != ENOENT) throw ChangedMeanwhile(target);
    return {};
  }
  struct stat locked{}, now{};
  if (::fstat(fds_[i], &locked) != 0 || ::stat(target.c_str(), &now) != 0) throw ChangedMeanwhile(target);
  // The path must still lead to the locked file (a run that replaced it held
  // this lock until the new file was in place), and that must be the one read.
  if (!sameFile(locked, now) || static_cast<std::uintmax_t>(locked.st_dev) != expected.device ||
      static_cast<std::uintmax_t>(locked.st_ino) != expected.inode ||
      static_cast<std::uintmax_t>(locked.st_size) != expected.size)
    throw ChangedMeanwhile(target);
  std::string current = contentOf(fds_[i], target, expected.size);
  if (current.size() != expected.size || digestOf(current) != expected.digest) throw ChangedMeanwhile(target);
  return current;
}

void replaceIfUnchanged(const fs::path& target, const FileIdentity& expected, std::string_view bytes) {
  const FileLocks locks({{&target, &expected}});
  locks.checkedContent(0);
  writeFileAtomically(target, bytes);
}

}  // namespace quendrova::library
