#pragma once
// cFindFile: walks a folder tree and reports, through events, every entry
// whose name matches a wildcard pattern. Standard C++; the system side is
// finder/listing.h.
//
// Texts are the platform's native path strings (std::string of bytes on
// POSIX, std::wstring on Windows), passed through unchanged, so every name
// the file system holds, also one that is not UTF-8, can be opened again. The
// separator is "/" on POSIX and "\" on Windows.
//
// One object is used by one thread: every event and yield runs on the thread
// that called sStartSearch. Listeners and the yield may re-enter the object
// (change its properties, attach or detach listeners, start a nested search).
// The object must outlive every call into it, including those from its own
// listeners. Behind the scenes a search reads folder listings ahead on worker
// threads; what it reports, and in which order, is that of a walk on one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quendrova {
namespace finder {
struct Folder;  // one folder's listing, read ahead of the walk
}

// The one error of the finder. number() is always 9999; source() and
// description() name the member that failed. The cause is not passed on.
class FindError : public std::runtime_error {
 public:
  FindError(std::int32_t number, std::string source, std::string description);
  std::int32_t number() const noexcept { return number_; }
  const std::string& source() const noexcept { return source_; }
  const std::string& description() const noexcept { return description_; }

 private:
  std::int32_t number_;
  std::string source_;
  std::string description_;
};

class cFindFile {
 public:
  // The native text of a path or a name: std::string on POSIX.
  using NativeText = std::filesystem::path::string_type;
  // sFilename is the entry's name, sFilePath the folder searched, ending in
  // "/"; the full path is sFilePath + sFilename. Both are valid only during
  // the call: copy them to keep them.
  using MatchFoundListener = std::function<void(const NativeText& sFilename, const NativeText& sFilePath)>;
  // Cancel is false on entry; true ends the run of the folder that raised it.
  using StopSearchListener = std::function<void(bool& Cancel)>;
  // sFolderPath is a folder that could not be listed, or only in part,
  // ending in "/"; error is the errno value. Valid only during the call.
  using FolderUnreadableListener = std::function<void(const NativeText& sFolderPath, int error)>;
  using YieldFunction = std::function<void()>;
  using ListenerId = std::uint64_t;  // never 0

  // sFileFlag 439, sInclSubfolders true, sFileToFind and sSearchpath empty.
  cFindFile();
  ~cFindFile();
  cFindFile(const cFindFile&) = delete;
  cFindFile& operator=(const cFindFile&) = delete;

  // Walks sSearchpath (depth first, matches of a folder before its
  // sub-folders) and raises MatchFound and StopSearch. A folder that cannot be
  // listed, a pattern that matches nothing or an empty property only give
  // fewer events; a folder that cannot be listed (no permission, vanished, a
  // read error part way) raises FolderUnreadable as well, but for a top
  // folder that does not exist. Throws FindError (9999, "cFindFile:sStartSearch Method") on
  // any failure inside, a throwing listener or yield included; every listing
  // it opened is closed by then.
  void sStartSearch();

  // During MatchFound: true when the listing showed the entry as a regular
  // file; false for a folder, a link, anything else and a listing that does
  // not tell. The entry may have been replaced by the time it is opened.
  bool matchIsRegularFile() const noexcept;

  // Attribute mask, stored and returned only. Throws FindError on failure.
  void sFileFlag(std::int32_t vData);
  std::int32_t sFileFlag() const;

  // Whether the search descends into sub-folders. Throws FindError on failure.
  void sInclSubfolders(bool vData);
  bool sInclSubfolders() const;

  // Name pattern; "*" and "?" are wildcards, letters match in either case.
  // Throws FindError on failure.
  void sFileToFind(const NativeText& vData);
  NativeText sFileToFind() const;

  // Folder to search; rewritten before each descent and left at the last
  // folder entered. Throws FindError on failure.
  void sSearchpath(const NativeText& vData);
  NativeText sSearchpath() const;

  // Listeners receive each event in the order they were attached; one attached
  // during an event receives the next one. The object keeps the function.
  // Throw only std::bad_alloc.
  ListenerId onMatchFound(MatchFoundListener listener);
  ListenerId onStopSearch(StopSearchListener listener);
  ListenerId onFolderUnreadable(FolderUnreadableListener listener);
  // Detaches a listener of either event; false if the id is not attached.
  // Safe from inside a listener: a detached listener is called no more.
  bool detach(ListenerId id) noexcept;

  // Called once per listed entry of each pass; an empty function does nothing.
  // Set during a yield, it takes effect once that yield has returned.
  void setYield(YieldFunction yield);

 private:
  struct Search;
  struct Listeners;

  // Runs access; any failure inside becomes error 9999 of the named member.
  template <class Access>
  auto underHandler(const char* member, Access&& access) const -> decltype(access());
  [[noreturn]] void RaiseFindError(std::int32_t number, const std::string& source, const std::string& description) const;
  void runFolder(Search& search, std::shared_ptr<finder::Folder> node, const finder::Folder* parent);
  void raiseMatchFound(const NativeText& sFilename, const NativeText& sFilePath);
  void raiseStopSearch(bool& Cancel);
  void raiseFolderUnreadable(const NativeText& sFolderPath, int error);
  void yieldToHost();

  std::int32_t mFileFlag = 0;
  bool mInclSubfolders = false;
  NativeText mFileToFind;
  NativeText mSearchpath;
  std::unique_ptr<Listeners> listeners_;
  int searchesUnderWay_ = 0;  // a nested search reads on one thread
  bool matchIsRegularFile_ = false;
};

}  // namespace quendrova
