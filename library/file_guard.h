#pragma once
// No lost update: a file is replaced only if it is still what was read. The
// check and the write run under an exclusive lock on the file's folder
// (flock), which every run of the program takes before it replaces or
// creates a file there, so that of two runs that read the same file only the
// first one writes it. The folder's lock, not the file's: a lock held on the
// replaced file would keep it open past the rename, and freeing it later
// costs the file system more than the rename itself.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quendrova::library {

// What a read saw of a file: which file it was and a digest of its bytes.
struct FileIdentity {
  bool exists = false;  // false: no file was there (one to create)
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  std::uintmax_t size = 0;
  std::size_t digest = 0;
};

// The identity of the file at path whose bytes were just read; a file
// replaced meanwhile gives one that matches neither file. Never throws: a
// path that cannot be examined gives an identity that matches nothing.
FileIdentity identityAfterRead(const std::filesystem::path& path, std::string_view bytes);

// The file is no longer what was read; what() names it.
class ChangedMeanwhile : public std::runtime_error {
 public:
  explicit ChangedMeanwhile(const std::filesystem::path& path);
};

// A file to write and what the plan read of it.
struct GuardTarget {
  const std::filesystem::path* path;  // not owned; outlives the FileLocks
  const FileIdentity* expected;      // not owned; !exists: a file to create
};

// The locks of a set of files to write at once: their folders' (a folder of
// a file to create is made with the folders it lacks), each taken once, in
// the order every run takes them (device and inode ascending), so that no two
// runs wait for each other.
class FileLocks {
 public:
  // Locks what it can of targets, waiting for other runs; for one that
  // cannot be locked (gone, replaced meanwhile, no access) checkedContent
  // throws the reason. Throws only std::bad_alloc.
  explicit FileLocks(std::vector<GuardTarget> targets);
  ~FileLocks();  // gives every lock back
  FileLocks(const FileLocks&) = delete;
  FileLocks& operator=(const FileLocks&) = delete;

  // Target i's bytes now ("" for one to create), checked under the lock to
  // be still the file and content that were read (or still missing); the
  // file stays open (see unlock). Throws ChangedMeanwhile, or FileError when
  // it cannot be checked. May be called for different i on different threads at once.
  std::string checkedContent(std::size_t i);

  // Gives back every lock and hands over the files that checkedContent
  // opened, for the caller to close. The last close of a replaced file frees
  // it, which can keep the disk busy a while (a discard); a rename that frees
  // it does so under its folder's lock, one file after the other, while many
  // closes on threads of their own wait for the disk side by side.
  std::vector<int> unlock();

 private:
  std::vector<GuardTarget> targets_;
  std::vector<int> lockOf_;                    // per target: its locked folder, or -1
  std::vector<std::exception_ptr> problems_;  // per target: why it has no lock
  std::vector<int> files_;                     // per target: the file checkedContent read, or -1
  std::vector<int> locks_;                     // each locked folder once
};

// Replaces the file at target with bytes (writeFileAtomically) if it is still
// the file and the content of expected, or creates it if expected says there
// was none and there still is none (with the folders it lacks). Throws
// ChangedMeanwhile and writes nothing when that does not hold; FileError when
// it cannot be checked or written.
void replaceIfUnchanged(const std::filesystem::path& target, const FileIdentity& expected, std::string_view bytes);

}  // namespace quendrova::library
