#include "textfiles/files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>

#include "textfiles/paths.h"

namespace quendrova {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  void reset(HANDLE handle) {
    close();
    handle_ = handle;
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Closes now so that a failing close can be reported.
  bool close() {
    const bool ok = !valid() || ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE handle_;
};

std::error_code lastError() { return std::error_code(static_cast<int>(::GetLastError()), std::system_category()); }
std::error_code errnoCode(int code) { return std::error_code(code, std::generic_category()); }

DWORD attributesOf(const fs::path& path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;
  return ::GetFileAttributesW(systemPath(path).c_str());
}

}  // namespace

void readFileBytes(const fs::path& path, std::string& buffer) {
  const auto fail = [&](std::error_code code) { throw FileError(FileAction::Read, path, code); };
  const std::wstring name = systemPath(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) fail(errnoCode(EISDIR));
  // Others may read, write and rename meanwhile, as on POSIX.
  Handle file(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) fail(lastError());
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) throw FileError(FileAction::Read, path, "not a regular file");
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.get(), &size)) fail(lastError());
  if (static_cast<std::uintmax_t>(size.QuadPart) > kMaxFileBytes) fail(errnoCode(EFBIG));
  // One byte more than the size, so that a short read tells the end.
  buffer.resize(static_cast<std::size_t>(size.QuadPart) + 1);
  std::size_t have = 0;
  for (;;) {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - have, 1u << 30));
    if (!::ReadFile(file.get(), buffer.data() + have, wanted, &got, nullptr)) fail(lastError());
    if (got == 0) break;
    have += got;
    if (have < buffer.size()) continue;
    if (buffer.size() > kMaxFileBytes) fail(errnoCode(EFBIG));
    buffer.resize(buffer.size() + 4096);
  }
  buffer.resize(have);
}

// Asking the file costs no more here than the read.
void readListedFileBytes(const fs::path& path, std::string& buffer) { readFileBytes(path, buffer); }

// Files are opened by their path here.
ListedFolder::ListedFolder(fs::path::string_type text) : text_(std::move(text)) {}
ListedFolder::~ListedFolder() = default;
void ListedFolder::read(const fs::path& path, std::string& buffer) const { readListedFileBytes(path, buffer); }
void ListedFolder::read(const fs::path::string_type& path, std::string& buffer) const {
  readListedFileBytes(fs::path(path), buffer);
}
void ListedFolder::readAhead(const std::vector<std::string_view>&) const {}

namespace {

// No name on NTFS (and FAT) is longer than this many UTF-16 units.
constexpr std::size_t kLongestName = 255;

// Temporary files are named ".<name>.quendrova-tmp.<pid>.<serial>", so that
// a leftover of a process that ended half-way is known by its name; of a long
// name only its start, so that a file of the longest name can be written too.
fs::path temporaryFor(const fs::path& file, unsigned long serial) {
  const std::wstring name = file.filename().native().substr(0, 200);
  return file.parent_path() / (L"." + name + L".quendrova-tmp." + std::to_wstring(::GetCurrentProcessId()) + L"." +
                               std::to_wstring(serial));
}

void writeAll(HANDLE file, std::string_view bytes, const std::function<void(std::error_code)>& fail) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD put = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    if (!::WriteFile(file, bytes.data() + done, wanted, &put, nullptr)) fail(lastError());
    done += put;
  }
}

void writeAtomically(const fs::path& target, std::string_view bytes, Flush flush) {
  const std::function<void(std::error_code)> fail = [&](std::error_code code) {
    throw FileError(FileAction::Write, target, code);
  };
  if (target.filename().empty()) fail(errnoCode(EISDIR));
  // Said here, since some file systems answer a too long name with "not found".
  if (target.filename().native().size() > kLongestName)
    fail(std::error_code(ERROR_FILENAME_EXCED_RANGE, std::system_category()));
  const fs::path file = target.has_parent_path() ? target : fs::path(L".") / target;
  const std::wstring name = systemPath(file);
  const DWORD old = ::GetFileAttributesW(name.c_str());
  if (old != INVALID_FILE_ATTRIBUTES) {
    if (old & FILE_ATTRIBUTE_DIRECTORY) fail(errnoCode(EISDIR));
    // A read-only file is refused as the system would refuse opening it.
    if (old & FILE_ATTRIBUTE_READONLY) fail(std::error_code(ERROR_ACCESS_DENIED, std::system_category()));
  } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
    fail(lastError());
  }

  static std::atomic<unsigned long> serial{0};
  std::wstring temporary;
  Handle out(INVALID_HANDLE_VALUE);
  for (int attempt = 0; attempt < 100 && !out.valid(); ++attempt) {
    temporary = systemPath(temporaryFor(file, ++serial));
    // No sharing: nobody reads the file half-written.
    out.reset(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid() && ::GetLastError() != ERROR_FILE_EXISTS) fail(lastError());
  }
  if (!out.valid()) fail(std::error_code(ERROR_FILE_EXISTS, std::system_category()));
  // Once the old file is gone, the temporary file holds the only copy.
  bool onlyCopy = false;
  try {
    writeAll(out.get(), bytes, fail);
    if (flush == Flush::ToDisk && !::FlushFileBuffers(out.get())) fail(lastError());
    if (!out.close()) fail(lastError());
    // The old file's attributes (hidden, archive, ...) before the swap: not
    // every ReplaceFileW takes them over.
    if (old != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(temporary.c_str(), old);
    // ReplaceFileW keeps the old file's attributes, security and creation
    // time; a file that does not exist yet is moved into place.
    bool replaced = false;
    if (old != INVALID_FILE_ATTRIBUTES) {
      replaced = ::ReplaceFileW(name.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                nullptr) != 0;
      if (!replaced) {
        const DWORD error = ::GetLastError();
        // After these two Windows may have moved the old file away (to
        // another name, or for good), the new one left under its own name.
        const bool movedAway = (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) &&
                               ::GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES;
        onlyCopy = movedAway;
        // Both files are still as they were for the others of these.
        if (!movedAway && error != ERROR_UNABLE_TO_REMOVE_REPLACED && error != ERROR_ACCESS_DENIED &&
            error != ERROR_CALL_NOT_IMPLEMENTED && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_PARAMETER)
          fail(std::error_code(static_cast<int>(error), std::system_category()));
      }
    }
    if (!replaced) {
      DWORD how = MOVEFILE_REPLACE_EXISTING;
      if (flush == Flush::ToDisk) how |= MOVEFILE_WRITE_THROUGH;
      if (!::MoveFileExW(temporary.c_str(), name.c_str(), how)) fail(lastError());
    }
  } catch (const FileError& e) {
    out.close();
    if (onlyCopy)
      throw FileError(FileAction::Write, target,
                      e.code().message() + "; the new contents are kept in " + fs::path(temporary).u8string());
    ::DeleteFileW(temporary.c_str());
    throw;
  } catch (...) {
    out.close();
    ::DeleteFileW(temporary.c_str());
    throw;
  }
}

}  // namespace

void writeFileAtomically(const fs::path& target, std::string_view bytes, Flush flush) {
  writeAtomically(target, bytes, flush);
}

namespace detail {
// There are no unnamed files here: every write takes the named way.
void writeFileAtomicallyThroughNamedFile(const fs::path& target, std::string_view bytes) {
  writeAtomically(target, bytes, Flush::ToDisk);
}
}  // namespace detail

bool DateiVorhanden(const fs::path& path) {
  const DWORD attributes = attributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isRegularFile(const fs::path& path) { return DateiVorhanden(path); }

bool OrdnerVorhanden(const fs::path& path) {
  const DWORD attributes = attributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace quendrova
