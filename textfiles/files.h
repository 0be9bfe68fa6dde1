#pragma once
// Whole-file reads and the atomic write that every save goes through, and the
// file helpers of the editor. Paths stay native path strings. The system side
// lives in files_posix.cpp and files_windows.cpp, one of which CMake builds.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "textfiles/codepage.h"
#include "textfiles/content_list.h"
#include "textfiles/errors.h"

namespace quendrova {

namespace fs = std::filesystem;

// Files larger than this are refused as "too large" instead of filling memory.
inline constexpr std::uintmax_t kMaxFileBytes = 256u * 1024u * 1024u;

// The bytes of a regular file. Throws FileError (missing, a folder, no
// access, too large, a read error).
std::string readFileBytes(const fs::path& path);

// The same read into the caller's buffer, whose capacity is reused: one
// open, fstat, read and close for a file that does not grow meanwhile.
// Throws as readFileBytes; the buffer's content is then unspecified.
void readFileBytes(const fs::path& path, std::string& buffer);

// The same read of a path that a folder listing has just shown as a regular
// file: a file of up to 16 KiB takes one open, read and close, with no fstat.
// A larger file, an empty one and any that fails to read are asked as by
// readFileBytes, so that a FIFO or device put in its place meanwhile is
// still refused (one that gives data at once is read as it comes), and none
// can hang the read.
void readListedFileBytes(const fs::path& path, std::string& buffer);

// A folder held open while the files listed in it are read, so that each
// read looks up only a file's name rather than its whole path. Where it
// cannot be opened, or the system reads by path only, reads take the path.
class ListedFolder {
 public:
  // text: a path's text up to and with its last separator; "" for the
  // current folder. Never throws.
  explicit ListedFolder(fs::path::string_type text);
  ~ListedFolder();
  ListedFolder(const ListedFolder&) = delete;
  ListedFolder& operator=(const ListedFolder&) = delete;

  // readListedFileBytes(path, buffer); by name when path is the folder's
  // text and a name.
  void read(const fs::path& path, std::string& buffer) const;
  // The same for a path's native text, which becomes a path only for a message.
  void read(const fs::path::string_type& path, std::string& buffer) const;

  // Reads the files of names (names in this folder, in the order they will
  // be read) at once where the system can batch the reads: each read of
  // them that follows then takes what was read ahead when that was the whole
  // file, and reads as before otherwise. Up to kReadAheadFiles names count;
  // where the system cannot batch, and for a thread's first
  // kFilesBeforeReadAhead names, nothing is read ahead. Never throws: a file
  // that fails here is read again, and fails, when it is read. A thread
  // holds what one folder read ahead: the folder's reads come from the
  // thread that read ahead, until it reads ahead for another folder.
  void readAhead(const std::vector<std::string_view>& names) const;
  static constexpr std::size_t kReadAheadFiles = 64;
  static constexpr std::size_t kFilesBeforeReadAhead = 1024;

 private:
  fs::path::string_type text_;
  int descriptor_ = -1;
  std::uint64_t serial_ = 0;  // what a thread's read ahead is kept for
};

// Replaces the file at target with bytes, or creates it: writes a new
// temporary file in the target's folder, flushes it to disk and renames it
// over the target. The temporary file has no name until it is complete, so a
// crash leaves none; where the file system cannot do that it is named
// ".<name>.quendrova-tmp.<pid>.<suffix>", and the first write of a process in
// a folder removes such files of processes that no longer run. An existing
// target keeps its permission bits; a symbolic link keeps the link and the
// file it points to is replaced. Throws FileError; then the target is as
// before and no temporary file remains.
// Flush::No still replaces the file in one rename but leaves the flush to the
// system: for a scratch file that another program reads at once (git's merge
// driver result).
enum class Flush { ToDisk, No };
void writeFileAtomically(const fs::path& target, std::string_view bytes, Flush flush = Flush::ToDisk);

namespace detail {
// writeFileAtomically the way of file systems without unnamed files.
void writeFileAtomicallyThroughNamedFile(const fs::path& target, std::string_view bytes);
}  // namespace detail

// True when the file system can tell the length of the file at path; false
// for a folder, a missing path and any failure.
bool DateiVorhanden(const fs::path& path);

// True when path names a regular file (links followed); false on any failure.
bool isRegularFile(const fs::path& path);

// True when path names an existing folder (with or without a trailing separator).
bool OrdnerVorhanden(const fs::path& path);

// The whole file, one character per byte, line ends as they are. The empty
// text when path is not a plain file. Throws FileError when it is one but cannot
// be read.
Text DateiEinlesen(const fs::path& path);

// Line n of the whole file cut by CR LF splitting: n > 0 counts from the
// first line, n < 0 from the end (-1 is the last piece), 0 gives "". The empty
// text when the line does not exist and on any failure; never throws.
Text DateiZeile(const fs::path& path, std::int32_t n);

// The piece of text that DateiZeile picks for n from a text cut by CR LF
// splitting; the one rule both the file and an in-memory text go through.
Text crLfPieceAt(TextView text, std::int32_t n);

// Line n (from 1) of the file by sequential line reading; "" when the file
// ends first or n <= 0. Throws FileError when the file cannot be read.
Text ZeileLesen(std::int32_t n, const fs::path& path);

// Clears the list and appends the CR LF pieces of text, each cut to its first
// kTextFieldLineLimit characters; an empty text gives one empty line.
void TextZeilenInListe(TextView text, ContentList& list);
inline constexpr std::size_t kTextFieldLineLimit = 1024;

}  // namespace quendrova
