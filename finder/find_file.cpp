#include "finder/find_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "finder/wildcard.h"

namespace quendrova {
namespace {

constexpr std::int32_t kFindErrorNumber = 9999;
constexpr char kSeparator = '/';
// Folders whose descriptor stays open while their sub-folders are searched,
// so that a sub-folder is opened by its name alone. Deeper folders are opened
// by their path from the deepest of these.
constexpr std::size_t kHeldFolders = 64;
constexpr std::size_t kListingChunk = 64 * 1024;

class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() { close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const noexcept { return fd_; }
  void close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A listing is kept in the layout of linux_dirent64: inode (8 bytes), offset
// (8), record length (2), entry type (1), the name and a NUL.
constexpr std::size_t kRecordInode = 0, kRecordLength = 16, kRecordType = 18, kRecordName = 19;

struct Entry {
  std::string_view name;
  unsigned char type;
  std::uint64_t inode;
};

class ListingCursor {
 public:
  ListingCursor(const std::vector<char>& buffer, std::size_t used) : data_(buffer.data()), end_(buffer.data() + used) {}
  bool next(Entry& entry) noexcept {
    if (data_ >= end_) return false;
    std::uint16_t length;
    std::memcpy(&length, data_ + kRecordLength, sizeof length);
    entry.type = static_cast<unsigned char>(data_[kRecordType]);
    std::memcpy(&entry.inode, data_ + kRecordInode, sizeof entry.inode);
    entry.name = std::string_view(data_ + kRecordName);
    data_ += length;
    return true;
  }

 private:
  const char* data_;
  const char* end_;
};

// Reads every entry of the open folder into buffer; returns the bytes used.
// A failure part way ends the listing there, with its errno in error.
std::size_t readListing(int fd, std::vector<char>& buffer, int& error) {
  std::size_t used = 0;
  error = 0;
#if defined(__linux__) && !defined(QUENDROVA_FINDER_READDIR)
  for (;;) {
    if (buffer.size() - used < kListingChunk) buffer.resize(buffer.size() + 4 * kListingChunk);
    const ssize_t got = ::getdents64(fd, buffer.data() + used, buffer.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    used += static_cast<std::size_t>(got);
  }
#else
  const int copy = ::dup(fd);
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
    std::memcpy(record + kRecordInode, &inode, sizeof inode);
    const auto recordLength = static_cast<std::uint16_t>(length);
    std::memcpy(record + kRecordLength, &recordLength, sizeof recordLength);
#ifdef DT_UNKNOWN
    record[kRecordType] = static_cast<char>(entry->d_type);
#else
    record[kRecordType] = 0;
#endif
    std::memcpy(record + kRecordName, entry->d_name, nameLength + 1);
    used += length;
  }
#endif
  return used;
}

bool isDotOrDotDot(std::string_view name) noexcept { return name == "." || name == ".."; }

}  // namespace

FindError::FindError(std::int32_t number, std::string source, std::string description)
    : std::runtime_error(source + ": " + description),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description)) {}

struct cFindFile::Listeners {
  struct Listener {
    ListenerId id;
    bool attached;
    MatchFoundListener matchFound;
    StopSearchListener stopSearch;
    FolderUnreadableListener folderUnreadable;
  };
  // unique_ptr: a listener under way must not move when another is attached.
  std::vector<std::unique_ptr<Listener>> matchFound, stopSearch, folderUnreadable;
  ListenerId nextId = 1;
  int delivering = 0;  // events under way; listeners are removed only at 0
  bool detachedPending = false;
  YieldFunction yield, nextYield;
  int yielding = 0;  // yields under way; the function is replaced only at 0
  bool yieldPending = false;

  void removeDetached() noexcept {
    if (delivering > 0 || !detachedPending) return;
    for (auto* list : {&matchFound, &stopSearch, &folderUnreadable}) {
      std::size_t kept = 0;
      for (auto& listener : *list)
        if (listener->attached) (*list)[kept++] = std::move(listener);
      list->resize(kept);
    }
    detachedPending = false;
  }
};

// State of one search over all its runs. Runs of one search never read
// folders at the same time: a run has finished with the listing before it
// descends, so they share the buffer.
struct cFindFile::Search {
  std::vector<char> listing;
  // Names of the sub-folders still to enter, of every run on the descent
  // path, each followed by a NUL; a run owns the part from its start.
  std::string subfolders;
  // Folders on the descent path; a folder already on it is not entered again.
  std::vector<std::pair<dev_t, ino_t>> descent;
  std::size_t depth = 0;
  std::string name;  // MatchFound's sFilename

  bool onDescentPath(dev_t device, std::uint64_t inode) const noexcept {
    for (const auto& folder : descent)
      if (folder.first == device && folder.second == inode) return true;
    return false;
  }
  bool onDescentPath(const struct stat& folder) const noexcept { return onDescentPath(folder.st_dev, folder.st_ino); }
};

cFindFile::cFindFile() : listeners_(std::make_unique<Listeners>()) {
  sFileFlag(439);
  sInclSubfolders(true);
}

cFindFile::~cFindFile() = default;

void cFindFile::RaiseFindError(std::int32_t number, const std::string& source, const std::string& description) const {
  throw FindError(number, source, description);
}

void cFindFile::sStartSearch() {
  try {
    Search search;
    runFolder(search, AT_FDCWD, 0);
  } catch (...) {
    RaiseFindError(kFindErrorNumber, "cFindFile:sStartSearch Method", "Fehler bei sStartSearch");
  }
}

// One run for one folder, which is opened as the folder text from
// anchorOffset on, relative to the folder open as anchor.
void cFindFile::runFolder(Search& search, int anchor, std::size_t anchorOffset) {
  const finder::WildcardPattern pattern(mFileToFind);
  NativeText folder = mSearchpath;
  if (folder.empty() || folder.back() != kSeparator) folder += kSeparator;
  const bool descend = mInclSubfolders;
  bool Cancel = false;
  const std::size_t ownSubfolders = search.subfolders.size();

  Descriptor dir(::openat(anchor, folder.c_str() + anchorOffset, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat self;
  if (dir.get() < 0 || ::fstat(dir.get(), &self) != 0) {
    const int error = errno;
    // The folder a caller names and that does not exist holds nothing to miss.
    const bool missingTop = search.depth == 0 && (error == ENOENT || error == ENOTDIR);
    if (!missingTop) raiseFolderUnreadable(folder, error);
    return;
  }
  if (search.onDescentPath(self)) return;  // a link back up the tree: its entries come anyway
  int listingError = 0;
  const std::size_t used = readListing(dir.get(), search.listing, listingError);
  if (listingError != 0) raiseFolderUnreadable(folder, listingError);
  search.descent.emplace_back(self.st_dev, self.st_ino);
  struct PathGuard {
    Search& search;
    ~PathGuard() { search.descent.pop_back(); }
  } pathGuard{search};

  // Pass 1, the sub-folders. A link counts when it leads to a folder; no
  // folder already on the descent path counts, so that link cycles end. The
  // entry's inode tells that without a stat in all but the rare suspect case.
  {
    ListingCursor cursor(search.listing, used);
    Entry entry;
    while (cursor.next(entry)) {
      if (!isDotOrDotDot(entry.name)) {
#ifdef DT_DIR
        const bool ask = entry.type == DT_DIR ? search.onDescentPath(self.st_dev, entry.inode)
                                              : entry.type == DT_LNK || entry.type == DT_UNKNOWN;
        bool folderEntry = entry.type == DT_DIR;
#else
        const bool ask = true;
        bool folderEntry = false;
#endif
        if (ask) {
          struct stat target;
          folderEntry = ::fstatat(dir.get(), entry.name.data(), &target, 0) == 0 && S_ISDIR(target.st_mode) &&
                        !search.onDescentPath(target);
        }
        if (folderEntry) search.subfolders.append(entry.name.data(), entry.name.size() + 1);
      }
      yieldToHost();
    }
  }
  const std::size_t subfoldersEnd = search.subfolders.size();

  // Pass 2, the matches, from the same entries in the same order.
  {
    ListingCursor cursor(search.listing, used);
    Entry entry;
    while (cursor.next(entry)) {
      if (!pattern.matches(entry.name)) continue;
      if (!isDotOrDotDot(entry.name)) {
        search.name.assign(entry.name);
        raiseMatchFound(search.name, folder);
      }
      yieldToHost();
    }
  }

  // Sub-folders open by their name from here, or by their path from the
  // deepest folder still held.
  int childAnchor = dir.get();
  std::size_t childOffset = folder.size();
  if (search.depth >= kHeldFolders) {
    dir.close();
    childAnchor = anchor;
    childOffset = anchorOffset;
  }
  ++search.depth;
  struct DepthGuard {
    Search& search;
    ~DepthGuard() { --search.depth; }
  } depthGuard{search};

  if (descend) {
    for (std::size_t at = ownSubfolders; at < subfoldersEnd;) {
      raiseStopSearch(Cancel);
      if (Cancel) break;
      const std::size_t length = std::strlen(search.subfolders.c_str() + at);
      mSearchpath.assign(folder).append(search.subfolders, at, length);
      at += length + 1;
      runFolder(search, childAnchor, childOffset);
    }
  }
  search.subfolders.resize(ownSubfolders);
}

namespace {

// Calls each listener of one event that is still attached, in attach order;
// listeners detached meanwhile are removed once no event is under way.
template <class Listeners, class List, class Call>
void deliver(Listeners& listeners, List& list, Call&& call) {
  const std::size_t count = list.size();
  if (count == 0) return;
  ++listeners.delivering;
  struct Done {
    Listeners& listeners;
    ~Done() {
      --listeners.delivering;
      listeners.removeDetached();
    }
  } done{listeners};
  for (std::size_t i = 0; i < count; ++i)
    if (list[i]->attached) call(*list[i]);
}

}  // namespace

void cFindFile::raiseMatchFound(const NativeText& sFilename, const NativeText& sFilePath) {
  deliver(*listeners_, listeners_->matchFound,
          [&](Listeners::Listener& listener) { listener.matchFound(sFilename, sFilePath); });
}

void cFindFile::raiseStopSearch(bool& Cancel) {
  deliver(*listeners_, listeners_->stopSearch, [&](Listeners::Listener& listener) { listener.stopSearch(Cancel); });
}

void cFindFile::raiseFolderUnreadable(const NativeText& sFolderPath, int error) {
  deliver(*listeners_, listeners_->folderUnreadable,
          [&](Listeners::Listener& listener) { listener.folderUnreadable(sFolderPath, error); });
}

void cFindFile::yieldToHost() {
  Listeners& listeners = *listeners_;
  if (!listeners.yield) return;
  ++listeners.yielding;
  struct Done {
    Listeners& listeners;
    ~Done() {
      if (--listeners.yielding == 0 && listeners.yieldPending) {
        listeners.yield.swap(listeners.nextYield);
        listeners.yieldPending = false;
        listeners.nextYield = nullptr;
      }
    }
  } done{listeners};
  listeners.yield();
}

template <class Access>
auto cFindFile::underHandler(const char* member, Access&& access) const -> decltype(access()) {
  try {
    return access();
  } catch (...) {
    RaiseFindError(kFindErrorNumber, std::string("cFindFile:") + member, std::string("Fehler bei ") + member);
  }
}

void cFindFile::sFileFlag(std::int32_t vData) {
  underHandler("sFileFlag Property Let", [&] { mFileFlag = vData; });
}

std::int32_t cFindFile::sFileFlag() const {
  return underHandler("sFileFlag Property Get", [&] { return mFileFlag; });
}

void cFindFile::sInclSubfolders(bool vData) {
  underHandler("sInclSubfolders Property Let", [&] { mInclSubfolders = vData; });
}

bool cFindFile::sInclSubfolders() const {
  return underHandler("sInclSubfolders Property Get", [&] { return mInclSubfolders; });
}

void cFindFile::sFileToFind(const NativeText& vData) {
  underHandler("sFileToFind Property Let", [&] { mFileToFind = vData; });
}

cFindFile::NativeText cFindFile::sFileToFind() const {
  return underHandler("sFileToFind Property Get", [&] { return mFileToFind; });
}

void cFindFile::sSearchpath(const NativeText& vData) {
  underHandler("sSearchpath Property Let", [&] { mSearchpath = vData; });
}

cFindFile::NativeText cFindFile::sSearchpath() const {
  return underHandler("sSearchpath Property Get", [&] { return mSearchpath; });
}

cFindFile::ListenerId cFindFile::onMatchFound(MatchFoundListener listener) {
  Listeners& listeners = *listeners_;
  const ListenerId id = listeners.nextId++;
  listeners.matchFound.push_back(
      std::make_unique<Listeners::Listener>(Listeners::Listener{id, true, std::move(listener), nullptr, nullptr}));
  return id;
}

cFindFile::ListenerId cFindFile::onStopSearch(StopSearchListener listener) {
  Listeners& listeners = *listeners_;
  const ListenerId id = listeners.nextId++;
  listeners.stopSearch.push_back(
      std::make_unique<Listeners::Listener>(Listeners::Listener{id, true, nullptr, std::move(listener), nullptr}));
  return id;
}

cFindFile::ListenerId cFindFile::onFolderUnreadable(FolderUnreadableListener listener) {
  Listeners& listeners = *listeners_;
  const ListenerId id = listeners.nextId++;
  listeners.folderUnreadable.push_back(
      std::make_unique<Listeners::Listener>(Listeners::Listener{id, true, nullptr, nullptr, std::move(listener)}));
  return id;
}

bool cFindFile::detach(ListenerId id) noexcept {
  Listeners& listeners = *listeners_;
  for (auto* list : {&listeners.matchFound, &listeners.stopSearch, &listeners.folderUnreadable}) {
    for (auto& listener : *list) {
      if (listener->id != id || !listener->attached) continue;
      listener->attached = false;
      listeners.detachedPending = true;
      listeners.removeDetached();
      return true;
    }
  }
  return false;
}

void cFindFile::setYield(YieldFunction yield) {
  Listeners& listeners = *listeners_;
  if (listeners.yielding > 0) {
    listeners.nextYield = std::move(yield);
    listeners.yieldPending = true;
  } else {
    listeners.yield = std::move(yield);
  }
}

}  // namespace quendrova
