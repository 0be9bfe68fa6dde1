/*
 * Opens a folder by its joined path and reads its listing into packed records. The handle serves
 * to prove that the path is a folder and to give its identity; listing and entry checks go by
 * path_ instead, which the constructor therefore joins to the anchor's and ends so that a name can
 * be appended directly. System errors leave as errno values.
 */
#include "finder/listing.h"

#include <windows.h>

#include <cerrno>

#include "textfiles/paths.h"

namespace quendrova::finder {
namespace {

constexpr std::size_t kListingChunk = 64 * 1024;

// The finder reports errno values on every system.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EIO;
  }
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Opens a folder, or what a link or junction there leads to, for its identity.
HANDLE openForIdentity(const std::wstring& path) {
  // Backup semantics is what lets CreateFileW open a folder at all; asking only for attributes and
  // sharing everything keeps the handle from blocking others' reads, writes or deletes.
  return ::CreateFileW(quendrova::systemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The identity of the folder open as handle; the error as errno when it is none.
int identityOf(HANDLE handle, FolderIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return errnoOf(::GetLastError());
  // Plain files open the same way, so this test is what turns them down.
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
  identity.volume = info.dwVolumeSerialNumber;
  // The high half is widened before the shift, which a 32-bit value could not take: high 2 and low
  // 5 give 0x200000005.
  identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return 0;
}

}  // namespace

OpenFolder::OpenFolder(const OpenFolder* anchor, const NativeChar* relative) {
  if (anchor != nullptr) path_ = anchor->path_;
  path_ += relative;
  if (path_.empty()) path_ = L".";
  // Below "C:\mat\", "steel" becomes "C:\mat\steel\"; "C:" stays as it is, because "C:\" would
  // mean the root, not the drive's current folder.
  if (!isSeparator(path_.back()) && path_.back() != L':') path_ += L'\\';
  HANDLE handle = openForIdentity(path_);
  if (handle == INVALID_HANDLE_VALUE) {
    error_ = errnoOf(::GetLastError());
    return;
  }
  handle_ = handle;
  error_ = identityOf(handle, identity_);
  if (error_ != 0) close();
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    error_ = other.error_;
    identity_ = other.identity_;
    other.handle_ = nullptr;
  }
  return *this;
}

bool OpenFolder::isOpen() const noexcept { return handle_ != nullptr; }

void OpenFolder::close() noexcept {
  if (handle_ != nullptr) ::CloseHandle(handle_);
  handle_ = nullptr;
}

bool OpenFolder::entryIsFolder(const NativeChar* name, FolderIdentity& folder) const {
  HANDLE handle = openForIdentity(path_ + name);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool isFolder = identityOf(handle, folder) == 0;
  ::CloseHandle(handle);
  return isFolder;
}

// One FindFirstFileExW listing; the entry's type is what its attributes say,
// a reparse point (junction, symbolic link) being a link to be asked about.
std::size_t OpenFolder::readListing(ListingBuffer& buffer, int& error) const {
  std::size_t used = 0;
  error = 0;
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileExW(quendrova::systemPath(path_ + L"*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // No match at all is an empty listing, not a failure.
    if (code != ERROR_FILE_NOT_FOUND) error = errnoOf(code);
    return 0;
  }
  do {
    const std::size_t nameLength = std::char_traits<wchar_t>::length(found.cFileName);
    // "ab.mtl" needs 20 + 7 * 2 = 34 bytes with its NUL and takes 40, so the next record starts
    // aligned.
    const std::size_t length = (kRecordName + (nameLength + 1) * sizeof(wchar_t) + 7) & ~std::size_t{7};
    if (buffer.size() - used < length) buffer.resize(buffer.size() + length + 4 * kListingChunk);
    // Taken after the resize, which may move the buffer.
    char* record = buffer.data() + used;
    const std::uint64_t index = 0;
    std::memcpy(record + kRecordIndex, &index, sizeof index);
    const auto recordLength = static_cast<std::uint16_t>(length);
    std::memcpy(record + kRecordLength, &recordLength, sizeof recordLength);
    const DWORD attributes = found.dwFileAttributes;
    // The reparse test comes first because a junction also carries the directory attribute and
    // would otherwise count as a plain folder.
    record[kRecordType] = static_cast<char>((attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? kTypeLink
                                            : (attributes & FILE_ATTRIBUTE_DIRECTORY) ? kTypeFolder
                                                                                     : kTypeFile);
    std::memcpy(record + kRecordName, found.cFileName, (nameLength + 1) * sizeof(wchar_t));
    used += length;
  } while (::FindNextFileW(search, &found));
  // FindNextFileW returns false at the end and on failure alike; the code is read before FindClose
  // can change it, and records already packed still count.
  const DWORD code = ::GetLastError();
  if (code != ERROR_NO_MORE_FILES) error = errnoOf(code);
  ::FindClose(search);
  return used;
}

}  // namespace quendrova::finder
