#pragma once
// No lost update: a file is replaced only if it is still what was read. The
// check and the write run under an exclusive lock on the file (flock), which
// every run of the program takes before it replaces a file, so that of two
// runs that read the same file only the first one writes it.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string_view>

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

// Replaces the file at target with bytes (writeFileAtomically) if it is still
// the file and the content of expected, or creates it if expected says there
// was none and there still is none (with the folders it lacks). Throws
// ChangedMeanwhile and writes nothing when that does not hold; FileError when
// it cannot be checked or written.
void replaceIfUnchanged(const std::filesystem::path& target, const FileIdentity& expected, std::string_view bytes);

}  // namespace quendrova::library
