#include "finder/find_file.h"

#if __has_include(<sched.h>)
#include <sched.h>
#endif

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <utility>

#include "finder/listing.h"
#include "finder/wildcard.h"

namespace quendrova {
namespace {

constexpr std::int32_t kFindErrorNumber = 9999;
using finder::FolderIdentity;
using finder::OpenFolder;
#ifdef _WIN32
constexpr wchar_t kSeparator = L'\\';
// A folder given with "/" is as good as one with "\\"; "C:" is the drive's
// current folder and takes no separator.
bool endsInSeparator(const cFindFile::NativeText& folder) {
  return folder.back() == L'\\' || folder.back() == L'/' || (folder.size() == 2 && folder[1] == L':');
}
#else
constexpr char kSeparator = '/';
bool endsInSeparator(const cFindFile::NativeText& folder) { return folder.back() == kSeparator; }
#endif
// Threads reading listings ahead beside the walk: on ext4 with 15 cores, 14
// and 15 were as fast as each other and faster than 8 or 11 (2,000,000
// files; as fast on 200,000, bench/floor_compare.sh). More cores than that
// were not tried.
constexpr std::size_t kMostReadAheadWorkers = 16;

bool isDotOrDotDot(finder::NativeView name) noexcept {
  return !name.empty() && name.size() <= 2 && name[0] == '.' && (name.size() == 1 || name[1] == '.');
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

namespace finder {
// A name pattern as its text and compiled.
struct Pattern {
  explicit Pattern(const cFindFile::NativeText& pattern) : text(pattern), compiled(pattern) {}
  cFindFile::NativeText text;
  WildcardPattern compiled;
};

// One folder's listing and what pass 1 makes of it, read by a worker ahead of
// the walk or by the walk itself. Workers touch a node only while it is
// Reading; the walk only once it is Done.
struct Folder {
  using NativeText = cFindFile::NativeText;
  enum class State { Queued, Reading, Done };
  NativeText text;  // folder text, ending in "/"
  // Folders on the descent path above this one; a folder already on it is
  // not entered again, so that link cycles end.
  std::vector<FolderIdentity> above;
  State state = State::Queued;
  bool abandoned = false;  // the walk will not enter it: read nothing more below
  std::size_t held = 0;    // bytes it counts against the read-ahead budget; 0: none
  bool failed = false;     // reading it ran out of memory
  int openError = 0;       // errno of opening it; 0 when it was opened
  bool onDescentPath = false;
  FolderIdentity identity;
  int listingError = 0;
  std::size_t entries = 0;  // entries listed, "." and ".." among them
  // Pass 2: the names that matchedWith matches, in listing order, each
  // after its entry type (a kType value) and followed by a NUL; matchedWith
  // null: not listed yet.
  const Pattern* matchedWith = nullptr;
  NativeText matches;
  NativeText subfolders;  // pass 1: the names of its sub-folders, each followed by a NUL
  std::vector<std::shared_ptr<Folder>> children;  // read ahead, in the order of subfolders

  // Puts parent and the folders above it on this one's descent path.
  void enterFrom(const Folder& parent) {
    above.reserve(parent.above.size() + 1);
    above.assign(parent.above.begin(), parent.above.end());
    above.push_back(parent.identity);
  }

  bool onPath(const FolderIdentity& folder) const noexcept {
    for (const auto& held : above)
      if (held == folder) return true;
    return folder == identity;
  }
};
}  // namespace finder

namespace {

// Lists dir into this thread's buffer, one per thread and large enough for a
// big folder, so that a listing costs no allocation; the records stay valid
// until the thread's next listing. error tells a failure part way.
finder::ListingCursor listFolder(const OpenFolder& dir, int& error) {
  thread_local finder::ListingBuffer buffer;
  if (buffer.size() > (16u << 20)) finder::ListingBuffer().swap(buffer);
  const std::size_t used = dir.readListing(buffer, error);
  return finder::ListingCursor(buffer, used);
}

void addIfMatches(finder::Folder& node, const finder::Pattern& pattern, const finder::Entry& entry) {
  if (!pattern.compiled.matches(entry.name)) return;
  node.matches += static_cast<finder::NativeChar>(entry.type);
  node.matches.append(entry.name.data(), entry.name.size() + 1);
}

// Lists node's folder (opened below anchor), finds its sub-folders and the
// names that pattern matches: a link counts when it leads to a folder; no
// folder already on the descent path counts. The entry's inode tells that
// without a stat in all but the rare suspect case. Only what the walk needs
// is kept, not the listing: the names it reports are few.
void readFolder(finder::Folder& node, const OpenFolder& anchor, const finder::NativeChar* relative,
                const finder::Pattern& pattern) {
  const OpenFolder dir(&anchor, relative);
  if (dir.error() != 0) {
    node.openError = dir.error();
    return;
  }
  node.identity = dir.identity();
  for (const auto& folder : node.above)
    if (folder == node.identity) node.onDescentPath = true;
  if (node.onDescentPath) return;  // a link back up the tree: its entries come anyway
  node.matchedWith = &pattern;
  finder::ListingCursor cursor = listFolder(dir, node.listingError);
  finder::Entry entry;
  while (cursor.next(entry)) {
    ++node.entries;
    addIfMatches(node, pattern, entry);
    if (isDotOrDotDot(entry.name)) continue;
    const bool ask = entry.type == finder::kTypeFolder
                         ? node.onPath(FolderIdentity{node.identity.volume, entry.index})
                         : entry.type == finder::kTypeLink || entry.type == finder::kTypeUnknown;
    bool folderEntry = entry.type == finder::kTypeFolder;
    if (ask) {
      FolderIdentity target;
      folderEntry = dir.entryIsFolder(entry.name.data(), target) && !node.onPath(target);
    }
    if (folderEntry) node.subfolders.append(entry.name.data(), entry.name.size() + 1);
  }
}

// Pass 2 for a pattern other than the one node's folder was read with (a
// listener changed it meanwhile): the folder is listed again, as a walk on
// one thread lists each folder anew for its matches. Returns the errno of a
// failure, 0 if none.
int relistMatches(finder::Folder& node, const OpenFolder& anchor, const finder::NativeChar* relative,
                  const finder::Pattern& pattern) {
  node.matches.clear();
  node.matchedWith = &pattern;
  const OpenFolder dir(&anchor, relative);
  if (dir.error() != 0) return dir.error();
  int error = 0;
  finder::ListingCursor cursor = listFolder(dir, error);
  finder::Entry entry;
  while (cursor.next(entry)) addIfMatches(node, pattern, entry);
  return error;
}

// What a folder read ahead holds until the walk takes it.
std::size_t heldBy(const finder::Folder& node) noexcept {
  return sizeof node + node.text.size() + node.matches.size() + node.subfolders.size() +
         node.children.size() * (sizeof node + node.text.size());
}

// The threads that read listings ahead of the walk. They take the folders
// found last first (a stack: the walk's next steps are among them), and stop
// reading while the listings not yet taken fill the budget, so that memory
// stays bounded however large the tree. The walk never waits for a folder no
// thread has begun: it reads that one itself; and while a worker still reads
// the one it needs, it reads another queued folder rather than sleep, so
// that it is one of the readers. A thread is woken only when there is work
// for it: every wake-up costs about as much as a small folder's listing.
class ReadAhead : public std::enable_shared_from_this<ReadAhead> {
 public:
  using Folder = finder::Folder;
  // Matches the names with pattern, the top run's. Made by make_shared: each
  // worker holds the object until its thread ends.
  ReadAhead(const OpenFolder& root, std::size_t rootOffset, std::size_t workers,
            std::shared_ptr<const finder::Pattern> pattern)
      : root_(root), rootOffset_(rootOffset), workerCount_(workers), pattern_(std::move(pattern)) {}
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Returns once node is read: by a worker, or here when no worker has begun
  // it. Throws std::bad_alloc when reading it ran out of memory.
  void take(Folder& node) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (node.state != Folder::State::Done) behind_ = true;
    while (node.state != Folder::State::Done) {
      if (node.state == Folder::State::Queued) {
        readHere(node, lock, false);
        break;
      }
      if (std::shared_ptr<Folder> other = nextQueued()) {
        readHere(*other, lock, true);
        continue;
      }
      walkWaitsFor_ = &node;
      done_.wait(lock, [&] { return node.state == Folder::State::Done; });
      walkWaitsFor_ = nullptr;
    }
    release(node);
    if (node.failed) throw std::bad_alloc();
  }

  // Called by the walk between folders: starts one more worker when the
  // workers were behind the walk since the last call and there is work
  // queued. The walk starts them one at a time, after a folder's matches,
  // so that none waits: all at once held back the first match by 1-2 ms on
  // 15 cores, and threads that workers start were scheduled late on a busy
  // machine (the walk slower by a tenth on 200,000 files). A small tree
  // starts few threads.
  void grow() {
    if (!behind_ || started_ == workerCount_) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stack_.empty()) return;
    }
    behind_ = false;
    ++started_;
    // A thread that cannot be started leaves its share to the others, down
    // to the walk reading every folder itself.
    try {
      std::thread([self = shared_from_this()] { self->serve(); }).detach();
    } catch (...) {
    }
  }

  // Ends the read-ahead; returns once no worker reads, so that root may
  // close. Idle workers end later on their own: waiting for them to wake
  // (or joining their threads) held the walk's end back by up to 1 ms on 15
  // cores.
  void stop() {
    std::unique_lock<std::mutex> lock(mutex_);
    stop_ = true;
    wake_.notify_all();
    readersGone_.wait(lock, [this] { return reading_ == 0; });
  }

  // The walk enters none of node's sub-folders from index from on.
  void abandon(Folder& node, std::size_t from) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = from; i < node.children.size(); ++i)
      if (node.children[i]) abandonBelow(*node.children[i]);
  }

 private:
  // Reads the folder's listing; never throws.
  void read(Folder& node) noexcept {
    try {
      readFolder(node, root_, node.text.c_str() + rootOffset_, *pattern_);
      node.children.reserve(std::count(node.subfolders.begin(), node.subfolders.end(), '\0'));
      for (std::size_t at = 0; at < node.subfolders.size();) {
        const std::size_t length = std::char_traits<finder::NativeChar>::length(node.subfolders.c_str() + at);
        auto child = std::make_shared<Folder>();
        child->text.reserve(node.text.size() + length + 1);
        child->text.append(node.text).append(node.subfolders, at, length) += kSeparator;
        child->enterFrom(node);
        node.children.push_back(std::move(child));
        at += length + 1;
      }
    } catch (...) {
      node.failed = true;
      node.children.clear();
    }
  }

  // The queued folder found last that the walk still wants; null when there
  // is none or the budget is full. Called with the lock held.
  std::shared_ptr<Folder> nextQueued() {
    while (!stack_.empty() && heldBytes_ < kBudget) {
      std::shared_ptr<Folder> node = std::move(stack_.back());
      stack_.pop_back();
      if (!node->abandoned && node->state == Folder::State::Queued) return node;
    }
    return nullptr;
  }

  // Reads node on this thread, the lock released meanwhile; ahead: read for
  // later, so that it counts against the budget. Called with the lock held.
  void readHere(Folder& node, std::unique_lock<std::mutex>& lock, bool ahead) {
    node.state = Folder::State::Reading;
    ++reading_;
    lock.unlock();
    read(node);
    lock.lock();
    if (--reading_ == 0 && stop_) readersGone_.notify_all();
    node.state = Folder::State::Done;
    if (ahead && !node.abandoned) {
      node.held = heldBy(node);
      heldBytes_ += node.held;
    }
    if (!node.failed && !node.abandoned) offer(node);
  }

  // Queues node's sub-folders, first one on top, and wakes as many idle
  // workers as there are new folders. Called with the lock held.
  void offer(Folder& node) {
    if (node.children.empty()) return;
    try {
      for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) stack_.push_back(*child);
    } catch (...) {
      return;  // the walk reads them itself
    }
    wakeWorkers(node.children.size());
  }

  void wakeWorkers(std::size_t folders) {
    if (idle_ == 0 || heldBytes_ >= kBudget) return;
    if (folders >= idle_) {
      wake_.notify_all();
    } else {
      for (std::size_t i = 0; i < folders; ++i) wake_.notify_one();
    }
  }

  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      std::shared_ptr<Folder> node;
      while (!stop_ && !(node = nextQueued())) {
        ++idle_;
        wake_.wait(lock);
        --idle_;
      }
      if (stop_) return;
      readHere(*node, lock, true);
      if (walkWaitsFor_ == node.get()) done_.notify_one();
    }
  }

  // node is taken or given up: its listing no longer counts, and workers
  // that waited for room go on.
  void release(Folder& node) {
    if (node.held == 0) return;
    const bool wasFull = heldBytes_ >= kBudget;
    heldBytes_ -= node.held;
    node.held = 0;
    if (wasFull && heldBytes_ < kBudget) wakeWorkers(stack_.size());
  }

  void abandonBelow(Folder& node) {
    node.abandoned = true;
    if (node.state != Folder::State::Done) return;
    release(node);
    for (auto& child : node.children)
      if (child) abandonBelow(*child);
  }

  // Listings read but not yet taken; at 64 MB the workers wait for the walk.
  static constexpr std::size_t kBudget = 64u << 20;

  const OpenFolder& root_;  // used only while reading: valid until stop returns
  const std::size_t rootOffset_;
  const std::size_t workerCount_;
  const std::shared_ptr<const finder::Pattern> pattern_;
  std::mutex mutex_;
  std::condition_variable wake_;  // for the workers
  std::condition_variable done_;  // for the walk
  std::condition_variable readersGone_;  // for stop: reading_ fell to 0
  std::vector<std::shared_ptr<Folder>> stack_;
  std::size_t heldBytes_ = 0;
  std::size_t idle_ = 0;                  // workers waiting on wake_
  const Folder* walkWaitsFor_ = nullptr;  // the folder the walk sleeps on
  // The walk's own: workers started, and whether they were behind it.
  std::size_t started_ = 0;
  bool behind_ = false;
  bool stop_ = false;
  std::size_t reading_ = 0;  // threads reading a listing, the lock released
};

// Worker threads for reading ahead: one per core this process may run on,
// none on one core. The walk reads as well, but part of its time goes to
// delivering: on two cores, two workers were faster than one.
// The affinity mask is asked first: one system call, where
// hardware_concurrency reads a file and cost up to 0.15 ms of the search.
std::size_t readAheadWorkers() {
  std::size_t cores = 0;
#ifdef CPU_COUNT
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<std::size_t>(CPU_COUNT(&set));
#endif
  if (cores == 0) cores = std::max(1u, std::thread::hardware_concurrency());
  return cores == 1 ? 0 : std::min<std::size_t>(cores, kMostReadAheadWorkers);
}

}  // namespace

// State of one search over all its runs.
struct cFindFile::Search {
  OpenFolder root;         // the top folder, below which every folder is opened
  std::size_t rootOffset = 0;  // where a folder text's part below the top begins
  std::shared_ptr<ReadAhead> ahead;  // none: the walk reads every folder itself
  ~Search() {
    if (ahead) ahead->stop();  // before root closes
  }
  std::size_t depth = 0;
  NativeText name;  // MatchFound's sFilename
  std::shared_ptr<const finder::Pattern> pattern;  // the last run's, compiled once for its text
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
    ++searchesUnderWay_;
    struct Done {
      int& searches;
      ~Done() { --searches; }
    } done{searchesUnderWay_};
    Search search;
    runFolder(search, nullptr, nullptr);
  } catch (...) {
    RaiseFindError(kFindErrorNumber, "cFindFile:sStartSearch Method", "Fehler bei sStartSearch");
  }
}

// One run for one folder: node when it was read ahead, else read here.
void cFindFile::runFolder(Search& search, std::shared_ptr<finder::Folder> node, const finder::Folder* parent) {
  using finder::Folder;
  if (!search.pattern || search.pattern->text != mFileToFind)
    search.pattern = std::make_shared<const finder::Pattern>(mFileToFind);
  const std::shared_ptr<const finder::Pattern> pattern = search.pattern;
  NativeText folder = mSearchpath;
  if (folder.empty() || !endsInSeparator(folder)) folder += kSeparator;
  const bool descend = mInclSubfolders;
  bool Cancel = false;

  if (search.depth == 0) {
    // The top folder is held open for the whole search, so that every folder
    // below it is opened from it, however deep.
    search.root = OpenFolder(nullptr, folder.c_str());
    search.rootOffset = folder.size();
    if (const int error = search.root.error()) {
      // The folder a caller names and that does not exist holds nothing to miss.
      if (error != ENOENT && error != ENOTDIR) raiseFolderUnreadable(folder, error);
      return;
    }
    // A nested search, or one that does not descend, has nothing to read
    // ahead; nor has a walk on one core.
    const std::size_t workers = descend && searchesUnderWay_ == 1 ? readAheadWorkers() : 0;
    if (workers > 0)
      search.ahead = std::make_shared<ReadAhead>(search.root, search.rootOffset, workers, pattern);
  }
  if (node == nullptr || node->text != folder) {
    node = std::make_shared<Folder>();
    node->text = folder;
    if (parent != nullptr) {
      node->enterFrom(*parent);
    }
    if (!search.ahead) {
      readFolder(*node, search.root, folder.c_str() + search.rootOffset, *pattern);
      node->state = Folder::State::Done;
    }
  }
  if (search.ahead) search.ahead->take(*node);

  if (node->openError != 0) {
    raiseFolderUnreadable(folder, node->openError);
    return;
  }
  if (node->onDescentPath) return;
  if (node->listingError != 0) raiseFolderUnreadable(folder, node->listingError);

  // Pass 1, the sub-folders: read with the listing; here only its yields.
  for (std::size_t entry = 0; entry < node->entries && listeners_->yield; ++entry) yieldToHost();

  // Pass 2, the matches in listing order, found where the folder was read.
  if (node->matchedWith == nullptr || node->matchedWith->text != pattern->text) {
    if (const int error = relistMatches(*node, search.root, folder.c_str() + search.rootOffset, *pattern))
      raiseFolderUnreadable(folder, error);
  }
  for (std::size_t at = 0; at < node->matches.size();) {
    const auto type = static_cast<unsigned char>(node->matches[at]);
    const finder::NativeView name(node->matches.c_str() + at + 1);
    at += 1 + name.size() + 1;
    if (!isDotOrDotDot(name)) {
      search.name.assign(name);
      // A nested search from the listener has its own; this one's is back after it.
      const bool outer = matchIsRegularFile_;
      matchIsRegularFile_ = type == finder::kTypeFile;
      struct Restore {
        bool& field;
        bool value;
        ~Restore() { field = value; }
      } restore{matchIsRegularFile_, outer};
      raiseMatchFound(search.name, folder);
    }
    yieldToHost();
  }
  NativeText().swap(node->matches);
  if (search.ahead) search.ahead->grow();

  ++search.depth;
  struct DepthGuard {
    Search& search;
    ~DepthGuard() { --search.depth; }
  } depthGuard{search};

  // Sub-folders read ahead but not entered (Cancel, or no descent) are given
  // up, also when a listener throws.
  std::size_t entered = 0;
  struct AbandonGuard {
    Search& search;
    Folder& node;
    std::size_t& entered;
    ~AbandonGuard() {
      if (search.ahead) search.ahead->abandon(node, entered);
    }
  } abandonGuard{search, *node, entered};

  if (descend) {
    for (std::size_t at = 0; at < node->subfolders.size();) {
      raiseStopSearch(Cancel);
      if (Cancel) break;
      const std::size_t length = std::char_traits<finder::NativeChar>::length(node->subfolders.c_str() + at);
      mSearchpath.assign(folder).append(node->subfolders, at, length);
      at += length + 1;
      std::shared_ptr<Folder> child;
      if (entered < node->children.size()) child = std::move(node->children[entered]);
      ++entered;
      runFolder(search, std::move(child), node.get());
    }
  }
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

bool cFindFile::matchIsRegularFile() const noexcept { return matchIsRegularFile_; }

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
