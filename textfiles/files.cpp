/*
 * Reads whole files through POSIX calls, replaces files by way of a temporary one, and picks
 * single lines out of what was read. The text functions get their bytes from readFileBytes and
 * decode them from Windows-1252; those that want one line cut the raw bytes first and decode just
 * that line. A write follows links, fills a temporary file beside the target, closes it and only
 * then renames it over the target, so a failure before the rename leaves the old content in place.
 * Failed system calls that matter to the result become a FileError with the path the caller gave.
 */
#include "textfiles/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "textfiles/line_rules.h"

namespace quendrova {
namespace {

// Owns one open descriptor. Copying is barred because two owners would close the same number
// twice, and the second close could hit a file opened since.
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
    // Cleared even when close failed, so that the destructor does not close the number again.
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

bool isRegularFile(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A symbolic link is followed to the file it names, so that the link itself
// survives the rename.
fs::path followLinks(const fs::path& target) {
  fs::path p = target;
  // The limit ends a circle such as a -> b -> a, which would otherwise loop forever.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    // A path that does not exist is returned too, so a new file, or the missing file a link names,
    // can be created.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    // Some file systems report a link's length as 0, and PATH_MAX stands in then. readlink adds no
    // terminator, so the string is built from len.
    std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t len = ::readlink(p.c_str(), buffer.data(), buffer.size() - 1);
    if (len < 0) return p;
    const fs::path link(std::string(buffer.data(), static_cast<std::size_t>(len)));
    // A relative link counts from the link's own folder: /a/b/x naming ../c becomes /a/b/../c.
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  throw FileError(FileAction::Write, target, std::error_code(ELOOP, std::generic_category()));
}

// The umask can only be read by setting it, hence the second call that puts it back. A mask of 022
// gives 0644.
mode_t defaultFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

template <class CharT>
std::basic_string_view<CharT> pieceAt(std::basic_string_view<CharT> text, std::int32_t n) {
  if (n == 0) return {};
  std::int64_t wanted = n;
  if (n < 0) {
    std::int64_t count = 0;
    forEachCrLfPiece(text, [&](auto) { ++count; });
    // For two pieces, n = -2 gives 2 - 2 + 1 = 1, the first piece; n = -3 gives 0 and so the empty
    // view.
    wanted = count + n + 1;
    if (wanted < 1) return {};
  }
  std::int64_t index = 0;
  std::basic_string_view<CharT> found;
  bool have = false;
  forEachCrLfPiece(text, [&](std::basic_string_view<CharT> piece) {
    if (++index == wanted) {
      found = piece;
      have = true;
    }
  });
  return have ? found : std::basic_string_view<CharT>{};
}

}  // namespace

void readFileBytes(const fs::path& path, std::string& buffer) {
  const auto fail = [&](int code) {
    throw FileError(FileAction::Read, path, std::error_code(code, std::generic_category()));
  };
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the type check
  // below can refuse it.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) fail(errno);
  struct stat st{};
  // Asks the open descriptor rather than the path, so the checks apply to the very file that is
  // read.
  if (::fstat(fd.get(), &st) != 0) fail(errno);
  if (S_ISDIR(st.st_mode)) fail(EISDIR);
  if (!S_ISREG(st.st_mode)) throw FileError(FileAction::Read, path, "not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) fail(EFBIG);
  // One byte more than fstat says, so that a short read tells the end
  // without a second read (a file that grew meanwhile fills it).
  buffer.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t have = 0;
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.data() + have, buffer.size() - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
    // For a file of 100 bytes the buffer holds 101; a read of 100 leaves room, which marks the
    // end. If the file has grown and all 101 are filled, the loop goes on with a larger buffer.
    if (have < buffer.size()) break;
    // A file of exactly kMaxFileBytes still fits, since its buffer is one byte larger; filling
    // that byte too means it has outgrown the limit.
    if (buffer.size() > kMaxFileBytes) fail(EFBIG);
    buffer.resize(buffer.size() + 4096);
  }
  buffer.resize(have);
}

std::string readFileBytes(const fs::path& path) {
  std::string bytes;
  readFileBytes(path, bytes);
  return bytes;
}

void writeFileAtomically(const fs::path& target, std::string_view bytes, Flush flush) {
  const fs::path file = followLinks(target);
  const auto fail = [&](int code) {
    throw FileError(FileAction::Write, target, std::error_code(code, std::generic_category()));
  };
  if (file.filename().empty()) fail(EISDIR);

  struct stat existing{};
  const bool exists = ::stat(file.c_str(), &existing) == 0;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) fail(EISDIR);
    if (!S_ISREG(existing.st_mode)) throw FileError(FileAction::Write, target, "not a regular file");
    // A rename needs write access to the folder only, so without this check a write-protected file
    // would be replaced.
    if (::access(file.c_str(), W_OK) != 0) fail(errno);
  } else if (errno != ENOENT) {
    fail(errno);
  }

  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  // The temporary file lies in the target's folder because rename cannot cross file systems.
  // mkostemp puts the chosen letters into pattern, so the final name is taken from it afterwards.
  std::string pattern = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  const int rawFd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (rawFd < 0) fail(errno);
  FileDescriptor fd(rawFd);
  const fs::path temporary(pattern);
  try {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        fail(errno);
      }
      // write may take fewer bytes than asked, and the next round continues after them.
      done += static_cast<std::size_t>(put);
    }
    if (exists) {
      // The owner is set before the mode, since a change of owner can clear the set-id bits that
      // fchmod then restores.
      if (::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0) { /* not ours to give away */ }
      if (::fchmod(fd.get(), existing.st_mode & 07777) != 0) fail(errno);
    } else if (::fchmod(fd.get(), defaultFileMode()) != 0) {
      fail(errno);
    }
    // Flushed before the rename, so that the new name does not reach the disk ahead of its data.
    if (flush == Flush::ToDisk && ::fsync(fd.get()) != 0) fail(errno);
    // Some file systems report a write error only at close, and here the target is still
    // untouched.
    if (fd.release() != 0) fail(errno);
    if (::rename(temporary.c_str(), file.c_str()) != 0) fail(errno);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  if (flush == Flush::No) return;
  // The rename is on disk only once the folder is.
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

bool DateiVorhanden(const fs::path& path) {
  // A folder has no length to tell, so it is no file here.
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool OrdnerVorhanden(const fs::path& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Text DateiEinlesen(const fs::path& path) {
  if (path.empty() || !isRegularFile(path)) return {};
  return decodeWindows1252(readFileBytes(path));
}

Text crLfPieceAt(TextView text, std::int32_t n) { return Text(pieceAt(text, n)); }

Text DateiZeile(const fs::path& path, std::int32_t n) {
  try {
    // readFileBytes refuses anything but a plain file, which answers "" here.
    if (n == 0 || path.empty()) return {};
    const std::string bytes = readFileBytes(path);
    return decodeWindows1252(pieceAt(std::string_view(bytes), n));
  } catch (...) {
    return {};
  }
}

Text ZeileLesen(std::int32_t n, const fs::path& path) {
  const std::string bytes = readFileBytes(path);
  std::int64_t index = 0;
  std::string_view found;
  forEachSequentialLine(std::string_view(bytes), [&](std::string_view line) {
    // The view points into bytes, which must outlive the decoding below.
    if (++index == n) found = line;
  });
  return n > 0 ? decodeWindows1252(found) : Text();
}

void TextZeilenInListe(TextView text, ContentList& list) {
  list.clear();
  forEachCrLfPiece(text, [&](TextView piece) { list.append(Text(piece.substr(0, kTextFieldLineLimit))); });
}

}  // namespace quendrova
