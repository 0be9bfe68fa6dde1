#include "finder/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

OpenFolder::OpenFolder(const OpenFolder* anchor, const NativeText& path, std::size_t offset)
    : fd_(::openat(anchor != nullptr ? anchor->fd_ : AT_FDCWD, path.c_str() + offset,
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  struct stat self;
  if (fd_ < 0 || ::fstat(fd_, &self) != 0) {
    error_ = errno;
    close();
    return;
  }
  identity_ = identityOf(self);
}

OpenFolder::~OpenFolder() { close(); }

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

std::size_t OpenFolder::readListing(std::vector<char>& buffer, int& error) const {
  std::size_t used = 0;
  error = 0;
#if defined(__linux__) && !defined(QUENDROVA_FINDER_READDIR)
  for (;;) {
    if (buffer.size() - used < kListingChunk) buffer.resize(buffer.size() + 4 * kListingChunk);
    const ssize_t got = ::getdents64(fd_, buffer.data() + used, buffer.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    used += static_cast<std::size_t>(got);
  }
#else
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
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::size_t nameLength = std::strlen(entry->d_name);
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
