/*
 * Writes a file only while it is still the one that was read. identityAfterRead records device,
 * inode, size and digest at the read; FileLocks later locks the target folders, and checkedContent
 * compares each target with its record. The write has to follow while the FileLocks object still
 * holds its locks, as in replaceIfUnchanged. The constructor keeps a failure with its target, and
 * checkedContent throws it when that target is asked for. flock is advisory: it holds back
 * programs that take the same lock, not others.
 */
#include "library/file_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <algorithm>
#include <map>
#include <utility>
#include <string>

#include "textfiles/errors.h"
#include "textfiles/files.h"
#include "textfiles/pending_write.h"

namespace quendrova::library {
namespace fs = std::filesystem;
namespace {

// std::hash promises equal results only within one run of a program, so a digest must not be
// stored and compared in a later run.
std::size_t digestOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

// The bytes of the open file, from its start.
std::string contentOf(int fd, const fs::path& target, std::size_t expectedSize) {
  // The spare byte lets an unchanged file finish without growing the buffer: for 10 bytes the
  // buffer is 11, the first read gets 10 and the second gets 0, the end. It also keeps the size
  // above zero, so doubling works for an empty file.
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
  // Cuts off the unused zero bytes, which would otherwise count in the size and digest.
  bytes.resize(have);
  return bytes;
}

// Makes folder with the folders it lacks, each on disk with its entry in
// the folder above, so that a file written into it is too.
void createFolders(const fs::path& folder) {
  std::vector<fs::path> missing;
  std::error_code ec;
  // Collects from the deepest folder upwards: for a/b/c where only a exists, missing is a/b/c,
  // then a/b. The break ends the walk at a single relative name or at a root that is its own
  // parent.
  for (fs::path at = folder; !at.empty() && !fs::exists(at, ec); at = at.parent_path()) {
    missing.push_back(at);
    if (!at.has_parent_path() || at.parent_path() == at) break;
  }
  if (missing.empty()) return;
  fs::create_directories(folder);
  // A new folder's entry lives in the folder above it, so that one is flushed: a/b and then a in
  // the example.
  for (const fs::path& made : missing) {
    const fs::path above = made.has_parent_path() ? made.parent_path() : fs::path(".");
    flushFolder(above);
  }
}

}  // namespace

ChangedMeanwhile::ChangedMeanwhile(const fs::path& path)
    : std::runtime_error(path.string() + " was changed by another program after it was read; it was not written") {}

FileIdentity identityAfterRead(const fs::path& path, std::string_view bytes) {
  FileIdentity identity;
  identity.exists = true;
  struct stat st{};
  // Examined by path after the read: if the file was replaced in between, the inode is the new
  // file's and the digest the old one's, so the later check refuses.
  if (::stat(path.c_str(), &st) != 0) {
    // exists stays true, so this is not taken for a file to create, and the size test in
    // checkedContent fails before anything is read.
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
    : targets_(std::move(targets)), lockOf_(targets_.size(), -1), problems_(targets_.size()), files_(targets_.size(), -1) {
  std::map<std::pair<dev_t, ino_t>, int> byIdentity;  // ascending: the order every run locks in
  // Spares a second open for targets whose folder has the same path.
  std::map<std::string, int> byPath;
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    const fs::path& target = *targets_[i].path;
    try {
      // The folder the rename goes into, for a link the one of the file it names.
      const fs::path file = writtenFile(target);
      const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
      if (const auto known = byPath.find(folder.native()); known != byPath.end()) {
        lockOf_[i] = known->second;
        continue;
      }
      // For a file that was read, a missing folder is not made again: it means the file is gone,
      // which the ENOENT case reports.
      if (!targets_[i].expected->exists) createFolders(folder);
      int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) throw ChangedMeanwhile(target);  // removed since it was read
      if (fd < 0) throw FileError(FileAction::Write, target, std::error_code(errno, std::generic_category()));
      struct stat st{};
      if (::fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        const int code = errno;
        ::close(fd);
        throw FileError(FileAction::Write, target, std::error_code(code, std::generic_category()));
      }
      // One folder by two paths (a link) is still one lock.
      const auto [at, fresh] = byIdentity.try_emplace({st.st_dev, st.st_ino}, fd);
      // A second descriptor must not be locked too: flock treats separate opens as rivals, so this
      // process would wait for itself.
      if (!fresh) ::close(fd);
      byPath.emplace(folder.native(), at->second);
      lockOf_[i] = at->second;
    } catch (...) {
      problems_[i] = std::current_exception();
    }
  }
  for (const auto& [identity, fd] : byIdentity) {
    // Listed before locking, so unlock closes the descriptor even if flock fails.
    locks_.push_back(fd);
    // Stays 0 once the lock is held. A signal resets it and the wait starts again, so a nonzero
    // code is a real failure.
    int code = 0;
    while (::flock(fd, LOCK_EX) != 0 && (code = errno) == EINTR) code = 0;
    if (code == 0) continue;
    // One folder may serve several targets, and all of them lose their lock together.
    for (std::size_t i = 0; i < targets_.size(); ++i)
      if (lockOf_[i] == fd) {
        lockOf_[i] = -1;
        problems_[i] = std::make_exception_ptr(
            FileError(FileAction::Write, *targets_[i].path, std::error_code(code, std::generic_category())));
      }
  }
}

FileLocks::~FileLocks() {
  for (const int fd : unlock()) ::close(fd);
}

std::vector<int> FileLocks::unlock() {
  for (const int fd : locks_) ::close(fd);  // closing gives the lock back
  locks_.clear();
  std::fill(lockOf_.begin(), lockOf_.end(), -1);
  std::vector<int> files;
  // Handed-over descriptors are replaced by -1, so the destructor's own unlock does not close what
  // the caller now owns.
  for (int& fd : files_)
    if (fd >= 0) files.push_back(std::exchange(fd, -1));
  return files;
}

std::string FileLocks::checkedContent(std::size_t i) {
  if (problems_[i]) std::rethrow_exception(problems_[i]);
  if (lockOf_[i] < 0) throw std::logic_error("no lock held for " + targets_[i].path->string());
  const fs::path& target = *targets_[i].path;
  const FileIdentity& expected = *targets_[i].expected;
  if (!expected.exists) {
    struct stat st{};
    // lstat does not follow links, so even a link to nothing counts as something that appeared at
    // the path.
    if (::lstat(target.c_str(), &st) == 0 || errno != ENOENT) throw ChangedMeanwhile(target);
    return {};
  }
  // Under the lock no run replaces the file, so what is read now stays at the path until the write.
  const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) throw ChangedMeanwhile(target);  // removed since it was read
  if (fd < 0) throw FileError(FileAction::Read, target, std::error_code(errno, std::generic_category()));
  // Stored before the checks, so the descriptor is closed later even if one throws. Each call
  // writes just its own slot, which allows different i on different threads.
  files_[i] = fd;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || static_cast<std::uintmax_t>(st.st_dev) != expected.device ||
      static_cast<std::uintmax_t>(st.st_ino) != expected.inode ||
      static_cast<std::uintmax_t>(st.st_size) != expected.size)
    throw ChangedMeanwhile(target);
  std::string current = contentOf(fd, target, expected.size);
  // The size is compared again because a program without the lock can write to the file between
  // fstat and the read.
  if (current.size() != expected.size || digestOf(current) != expected.digest) throw ChangedMeanwhile(target);
  return current;
}

void replaceIfUnchanged(const fs::path& target, const FileIdentity& expected, std::string_view bytes) {
  FileLocks locks({{&target, &expected}});
  // Called for its checks; the content is dropped. locks lives to the end of the function, so the
  // write happens under the lock.
  locks.checkedContent(0);
  writeFileAtomically(target, bytes);
}

}  // namespace quendrova::library
