/*
 * Opens a folder as a descriptor and reads its whole listing into one buffer of records. Opening
 * starts from the anchor's descriptor, and the identity is taken from the descriptor just opened,
 * so both belong to the same folder even if the path changes meanwhile. With getdents64 the
 * kernel's records stay in place; the readdir branch packs each entry into the same layout.
 */
#include "finder/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace quendrova::finder {
namespace {

constexpr std::size_t kListingChunk = 64 * 1024;

#ifdef DT_DIR
static_assert(kTypeUnknown == DT_UNKNOWN && kTypeFolder == DT_DIR && kTypeFile == DT_REG && kTypeLink == DT_LNK,
              "records carry d_type as it comes");
#endif

FolderIdentity identityOf(const struct stat& st) noexcept {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The longest relative path handed to openat at once; longer ones are opened
// folder by folder, so that no depth is too deep.
constexpr std::size_t kOpenAtOnce = 2048;

// Opens the folder relative, below the folder open as anchor; -1 with errno.
int openBelow(int anchor, const char* relative) {
  std::size_t length = std::strlen(relative);
  if (length == 0) relative = ".";
  int at = anchor;
  struct Held {
    int fd = -1;
    ~Held() {
      if (fd >= 0) ::close(fd);
    }
  } held;
  std::string part;
  while (length > kOpenAtOnce) {
    // Cuts at the last separator within reach: a 5000-byte path with "/" at byte 2040 opens bytes
    // 0 to 2039 first and leaves 2959.
    std::size_t cut = kOpenAtOnce;
    while (cut > 0 && relative[cut] != '/') --cut;
    if (cut == 0) break;  // a name longer than any file system takes: openat says so
    part.assign(relative, cut);
    const int next = ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) return -1;
    // The previous step may close only now, since openat needed it as its start; the caller's
    // anchor is never put in held and stays open.
    if (held.fd >= 0) ::close(held.fd);
    held.fd = next;
    at = next;
    relative += cut + 1;
    length -= cut + 1;
  }
  // Nothing is left when the last cut fell on a trailing separator; openat refuses an empty path,
  // so "." stands in.
  return ::openat(at, length == 0 ? "." : relative, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

OpenFolder::OpenFolder(const OpenFolder* anchor, const NativeChar* relative)
    : fd_(openBelow(anchor != nullptr ? anchor->fd_ : AT_FDCWD, relative)) {
  struct stat self;
  if (fd_ < 0 || ::fstat(fd_, &self) != 0) {
    // Kept before close(), which may overwrite errno.
    error_ = errno;
    close();
    return;
  }
  identity_ = identityOf(self);
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    error_ = other.error_;
    identity_ = other.identity_;
    other.fd_ = -1;
  }
  return *this;
}

bool OpenFolder::isOpen() const noexcept { return fd_ >= 0; }

void OpenFolder::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool OpenFolder::entryIsFolder(const NativeChar* name, FolderIdentity& folder) const {
  struct stat target;
  if (::fstatat(fd_, name, &target, 0) != 0 || !S_ISDIR(target.st_mode)) return false;
  folder = identityOf(target);
  return true;
}

std::size_t OpenFolder::readListing(ListingBuffer& buffer, int& error) const {
  std::size_t used = 0;
  error = 0;
#if defined(__linux__) && !defined(QUENDROVA_FINDER_READDIR)
  for (;;) {
    // A buffer of 131072 bytes with 70000 used has 61072 free, less than a chunk, so it doubles to
    // 262144.
    if (buffer.size() - used < kListingChunk) buffer.resize(std::max(2 * buffer.size(), 2 * kListingChunk));
    const ssize_t got = ::getdents64(fd_, buffer.data() + used, buffer.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    used += static_cast<std::size_t>(got);
  }
#else
  // closedir closes the descriptor it was given, so it gets a duplicate and fd_ stays open for
  // entryIsFolder.
  const int copy = ::dup(fd_);
  if (copy < 0) {
    error = errno;
    return 0;
  }
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    error = errno;
    ::close(copy);
    return 0;
  }
  struct Closer {
    DIR* dir;
    ~Closer() { ::closedir(dir); }
  } closer{dir};
  for (;;) {
    // readdir returns null at the end and on failure alike; only a cleared errno tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::size_t nameLength = std::strlen(entry->d_name);
    // Rounds up to 8 bytes to keep the next record aligned: "a.mtl" needs 19 + 5 + 1 = 25 and
    // takes 32.
    const std::size_t length = (kRecordName + nameLength + 1 + 7) & ~std::size_t{7};
    if (buffer.size() - used < length) buffer.resize(buffer.size() + length + 4 * kListingChunk);
    char* record = buffer.data() + used;
    const std::uint64_t inode = entry->d_ino;
    std::memcpy(record + kRecordIndex, &inode, sizeof inode);
    const auto recordLength = static_cast<std::uint16_t>(length);
    std::memcpy(record + kRecordLength, &recordLength, sizeof recordLength);
#ifdef DT_UNKNOWN
    record[kRecordType] = static_cast<char>(entry->d_type);
#else
    record[kRecordType] = kTypeUnknown;
#endif
    std::memcpy(record + kRecordName, entry->d_name, nameLength + 1);
    used += length;
  }
#endif
  return used;
}

}  // namespace quendrova::finder
