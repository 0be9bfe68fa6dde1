#pragma once
// The finder's view of the file system: a folder opened once, its identity
// for the cycle check, and its whole listing read at once into a buffer of
// records. The system side lives in listing_posix.cpp and listing_windows.cpp,
// one of which CMake builds.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace quendrova::finder {

using NativeText = std::filesystem::path::string_type;
using NativeChar = NativeText::value_type;
using NativeView = std::basic_string_view<NativeChar>;

// Which folder a folder is: equal identities are the same folder, whatever
// path led there.
struct FolderIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FolderIdentity& other) const noexcept {
    return volume == other.volume && index == other.index;
  }
};

// What a listing says an entry is (the values of Linux's d_type).
constexpr unsigned char kTypeUnknown = 0, kTypeFolder = 4, kTypeFile = 8, kTypeLink = 10;

// Bytes a listing is read into. Growing it leaves the new bytes as they are:
// the system writes only what the listing fills, and zeroing the rest cost
// the first listing of each thread a page fault per 4 KiB, more than the
// listing itself.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};
using ListingBuffer = std::vector<char, UninitializedAllocator<char>>;

// A record: index on the volume (8 bytes, 0 when the listing does not tell),
// an unused offset (8), record length (2), entry type (1), then the name and
// a NUL, aligned for the name's characters. On Linux this is linux_dirent64,
// so that the kernel's listing is used as it comes.
constexpr std::size_t kRecordIndex = 0, kRecordLength = 16, kRecordType = 18;
constexpr std::size_t kRecordName = (kRecordType + 1 + alignof(NativeChar) - 1) & ~(alignof(NativeChar) - 1);

struct Entry {
  NativeView name;
  unsigned char type;
  std::uint64_t index;
};

// Walks the records that readListing put into a buffer.
class ListingCursor {
 public:
  ListingCursor(const ListingBuffer& buffer, std::size_t used) : data_(buffer.data()), end_(buffer.data() + used) {}
  bool next(Entry& entry) noexcept {
    if (data_ >= end_) return false;
    std::uint16_t length;
    std::memcpy(&length, data_ + kRecordLength, sizeof length);
    entry.type = static_cast<unsigned char>(data_[kRecordType]);
    std::memcpy(&entry.index, data_ + kRecordIndex, sizeof entry.index);
    entry.name = NativeView(reinterpret_cast<const NativeChar*>(data_ + kRecordName));
    data_ += length;
    return true;
  }

 private:
  const char* data_;
  const char* end_;
};

// A folder open for listing, closed by the destructor or close().
class OpenFolder {
 public:
  // Not open; error() is 0.
  OpenFolder() = default;
  // Opens the folder relative below anchor (nullptr: the current folder);
  // "" is anchor itself. relative ends in a separator or in the last name.
  // error() tells a failure.
  OpenFolder(const OpenFolder* anchor, const NativeChar* relative);
  ~OpenFolder() { close(); }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  OpenFolder& operator=(OpenFolder&& other) noexcept;

  bool isOpen() const noexcept;
  // 0 when open, else the errno value of the failure.
  int error() const noexcept { return error_; }
  const FolderIdentity& identity() const noexcept { return identity_; }

  // Reads every entry into buffer, which grows as needed; returns the bytes
  // used. A failure part way ends the listing there, with its errno in error.
  // Safe from several threads at once.
  std::size_t readListing(ListingBuffer& buffer, int& error) const;

  // True when the entry named leads to a folder, links followed, and which
  // one; false for anything else and on any failure.
  bool entryIsFolder(const NativeChar* name, FolderIdentity& folder) const;

  void close() noexcept;

 private:
  int error_ = 0;
  FolderIdentity identity_;
#ifdef _WIN32
  NativeText path_;  // as given, joined to the anchor's; "" or ending in a separator
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace quendrova::finder
