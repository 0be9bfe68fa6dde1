#include "finder/find_file.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "finder/listing.h"
#include "finder/wildcard.h"

namespace quendrova {
namespace {

constexpr std::int32_t kFindErrorNumber = 9999;
using finder::FolderIdentity;
#ifdef _WIN32
constexpr wchar_t kSeparator = L'\\';
#else
constexpr char kSeparator = '/';
#endif
// Folders whose descriptor stays open while their sub-folders are searched,
// so that a sub-folder is opened by its name alone. Deeper folders are opened
// by their path from the deepest of these.
constexpr std::size_t kHeldFolders = 64;

bool isDotOrDotDot(finder::NativeView name) noexcept {
  return name.size() <= 2 && !name.empty() && name[0] == '.' && (name.size() == 1 || name[1] == '.');
}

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
  NativeText subfolders;
  // Folders on the descent path; a folder already on it is not entered again.
  std::vector<FolderIdentity> descent;
  std::size_t depth = 0;
  NativeText name;  // MatchFound's sFilename

  bool onDescentPath(const FolderIdentity& folder) const noexcept {
    for (const auto& held : descent)
      if (held == folder) return true;
    return false;
  }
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
    runFolder(search, nullptr, 0);
  } catch (...) {
    RaiseFindError(kFindErrorNumber, "cFindFile:sStartSearch Method", "Fehler bei sStartSearch");
  }
}

// One run for one folder, which is opened as the folder text from
// anchorOffset on, relative to the folder open as anchor.
void cFindFile::runFolder(Search& search, const finder::OpenFolder* anchor, std::size_t anchorOffset) {
  const finder::WildcardPattern pattern(mFileToFind);
  NativeText folder = mSearchpath;
  if (folder.empty() || folder.back() != kSeparator) folder += kSeparator;
  const bool descend = mInclSubfolders;
  bool Cancel = false;
  const std::size_t ownSubfolders = search.subfolders.size();

  finder::OpenFolder dir(anchor, folder, anchorOffset);
  if (const int error = dir.error()) {
    // The folder a caller names and that does not exist holds nothing to miss.
    const bool missingTop = search.depth == 0 && (error == ENOENT || error == ENOTDIR);
    if (!missingTop) raiseFolderUnreadable(folder, error);
    return;
  }
  const FolderIdentity& self = dir.identity();
  if (search.onDescentPath(self)) return;  // a link back up the tree: its entries come anyway
  int listingError = 0;
  const std::size_t used = dir.readListing(search.listing, listingError);
  if (listingError != 0) raiseFolderUnreadable(folder, listingError);
  search.descent.push_back(self);
  struct PathGuard {
    Search& search;
    ~PathGuard() { search.descent.pop_back(); }
  } pathGuard{search};

  // Pass 1, the sub-folders. A link counts when it leads to a folder; no
  // folder already on the descent path counts, so that link cycles end. The
  // entry's inode tells that without a stat in all but the rare suspect case.
  {
    finder::ListingCursor cursor(search.listing, used);
    finder::Entry entry;
    while (cursor.next(entry)) {
      if (!isDotOrDotDot(entry.name)) {
        const bool ask = entry.type == finder::kTypeFolder
                             ? search.onDescentPath(FolderIdentity{self.volume, entry.index})
                             : entry.type == finder::kTypeLink || entry.type == finder::kTypeUnknown;
        bool folderEntry = entry.type == finder::kTypeFolder;
        if (ask) {
          FolderIdentity target;
          folderEntry = dir.entryIsFolder(entry.name.data(), target) && !search.onDescentPath(target);
        }
        if (folderEntry) search.subfolders.append(entry.name.data(), entry.name.size() + 1);
      }
      yieldToHost();
    }
  }
  const std::size_t subfoldersEnd = search.subfolders.size();

  // Pass 2, the matches, from the same entries in the same order.
  {
    finder::ListingCursor cursor(search.listing, used);
    finder::Entry entry;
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
  const finder::OpenFolder* childAnchor = &dir;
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
      const std::size_t length = std::char_traits<NativeText::value_type>::length(search.subfolders.c_str() + at);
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
