#pragma once
// The atomic write in its steps (POSIX), so that a batch of files can share
// its flushes: each new content goes into a temporary file beside its target,
// the caller flushes them, puts them in place and flushes each folder.
// writeFileAtomically is these steps for one file.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quendrova {

namespace fs = std::filesystem;

// The file that a write to target replaces or creates: target with its
// symbolic links followed. Throws FileError on a loop of links.
fs::path writtenFile(const fs::path& target);

// Named: the temporary file gets its name at once, as on file systems
// without unnamed files.
enum class TemporaryFile { UnnamedWherePossible, Named };

// The new content of one file, in a temporary file beside it, not yet in place.
class PendingWrite {
 public:
  // Writes bytes to a temporary file in the target's folder (a symbolic link
  // is followed to the file it names), with the owner and mode of the file it
  // replaces or the usual mode of a new file. Flushes nothing. The unnamed
  // temporary file has no name until place(); the named one is
  // ".<name>.quendrova-tmp.<pid>.<suffix>", and the first write of a process
  // in a folder removes such files of processes that no longer run. Throws
  // FileError naming target; then nothing is left.
  PendingWrite(const fs::path& target, std::string_view bytes, TemporaryFile kind = TemporaryFile::UnnamedWherePossible);
  // A temporary file not put in place is removed.
  ~PendingWrite();
  PendingWrite(const PendingWrite&) = delete;
  PendingWrite& operator=(const PendingWrite&) = delete;

  // Flushes the temporary file's data to disk. Throws FileError.
  void flush() const;
  // Renames the temporary file over the target. Throws FileError; then the
  // target is as before and the temporary file is gone.
  void place();

  const fs::path& target() const { return target_; }  // as given
  const fs::path& folder() const { return folder_; }  // where the file goes
  dev_t device() const { return device_; }            // its file system
  int descriptor() const { return fd_; }              // the temporary file, open until place()

 private:
  [[noreturn]] void fail(int code) const;
  fs::path target_, file_, folder_;
  std::string named_;  // the temporary file's name, once it has one
  dev_t device_ = 0;
  int fd_ = -1;
  bool placed_ = false;
};

// Flushes each file system that holds one of writes once (syncfs): all their
// temporary files' data is on disk when it returns. Throws FileError naming
// the target of a write on the file system that failed.
void flushFileSystems(const std::vector<const PendingWrite*>& writes);

// Flushes folder's entries to disk, so that renames into it survive a crash.
// Throws FileError naming folder.
void flushFolder(const fs::path& folder);

}  // namespace quendrova
