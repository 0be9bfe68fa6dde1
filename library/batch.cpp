#include "library/batch.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <system_error>
#include <thread>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <sys/stat.h>

#include "library/library_files.h"
#include "library/parallel.h"
#include "textfiles/files.h"
#include "textfiles/pending_write.h"

namespace quendrova::library {
namespace fs = std::filesystem;
namespace {

// Empty when the file can be replaced (or, with create, made together with
// the folders it lacks); else why not. Checked before anything is written,
// so that one such file stops the batch with every file as it was.
std::string whyNotWritable(const fs::path& path, bool create) {
  const auto refusal = [&](int code) { return "cannot write " + path.string() + ": " + std::strerror(code); };
  fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (!create) {
    if (::access(path.c_str(), W_OK) != 0) return refusal(errno);
  } else {
    // The nearest folder that exists is where the first new entry goes.
    struct stat st{};
    while (::stat(folder.c_str(), &st) != 0) {
      if (errno != ENOENT) return refusal(errno);
      if (!folder.has_parent_path() || folder.parent_path() == folder) return refusal(ENOENT);
      folder = folder.parent_path();
    }
    if (!S_ISDIR(st.st_mode)) return refusal(ENOTDIR);
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return refusal(errno);
  return {};
}

// Whether both paths lead to one file now (asked on both sides of b, so
// that neither was replaced in between).
bool sameFileNow(const fs::path& a, const fs::path& b) {
  struct stat first{}, other{}, again{};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &other) != 0 || ::stat(a.c_str(), &again) != 0) return false;
  const auto same = [](const struct stat& x, const struct stat& y) { return x.st_dev == y.st_dev && x.st_ino == y.st_ino; };
  return same(first, other) && same(other, again);
}

void fail(FileResult& result, std::string message) {
  result.outcome = FileOutcome::Failed;
  result.message = std::move(message);
  result.splice.reset();
}

std::size_t digestOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

// The change from read to written, as one replaced stretch between what
// both share at the start and at the end.
FileResult::Splice spliceBetween(std::string_view read, std::string_view written) {
  FileResult::Splice splice;
  const std::size_t shorter = std::min(read.size(), written.size());
  while (splice.from < shorter && read[splice.from] == written[splice.from]) ++splice.from;
  std::size_t tail = 0;
  while (tail < shorter - splice.from && read[read.size() - 1 - tail] == written[written.size() - 1 - tail]) ++tail;
  splice.removed = read.size() - splice.from - tail;
  splice.inserted = written.substr(splice.from, written.size() - splice.from - tail);
  return splice;
}

}  // namespace

std::size_t BatchPlan::count(FileOutcome outcome) const {
  return static_cast<std::size_t>(
      std::count_if(files.begin(), files.end(), [&](const FileResult& file) { return file.outcome == outcome; }));
}

BatchPlan planBatch(const std::vector<BatchTarget>& targets, const FileEdit& edit,
                    const std::vector<Text>& typeNames, std::size_t memoryBudget) {
  BatchPlan plan;
  plan.files.resize(targets.size());
  plan.edit = edit;
  std::atomic<std::size_t> kept{0};
  const auto finish = [&](std::size_t i, MaterialFile& file, const TypeGuide& types) {
    FileResult& result = plan.files[i];
    const std::string read = result.outcome == FileOutcome::Created ? std::string() : file.bytes();
    try {
      edit(i, file, types, result);
    } catch (const ValueError& e) {
      fail(result, result.path.string() + ": " + e.what());
      return;
    }
    if (result.outcome == FileOutcome::Unchanged && !result.changes.empty()) result.outcome = FileOutcome::Changed;
    if (result.outcome == FileOutcome::Unchanged) return;
    if (std::string why = whyNotWritable(result.path, result.outcome == FileOutcome::Created); !why.empty()) {
      fail(result, std::move(why));
      return;
    }
    const std::string written = file.bytes();
    result.newDigest = digestOf(written);
    FileResult::Splice splice = spliceBetween(read, written);
    const std::size_t size = splice.inserted.size();
    if (kept.fetch_add(size) + size <= memoryBudget) result.splice = std::move(splice);
    if (result.outcome == FileOutcome::Created) result.createAs = targets[i].createAs;
  };

  // A file lacking one of typeNames may add it, so its edit waits for the
  // guide of all files; the others cannot ask the guide anything it would
  // learn later, and are done at once so that their models need not wait in memory.
  // A pointer each, not a model: the models of files that do not wait take no room here.
  std::vector<std::unique_ptr<MaterialFile>> waiting(targets.size());
  std::vector<std::vector<std::pair<Text, Text>>> typesOf(targets.size());
  const TypeGuide noTypesYet;
  forEachParallel(targets.size(), [&](std::size_t i) {
    const BatchTarget& target = targets[i];
    FileResult& result = plan.files[i];
    result.path = target.path;
    std::optional<MaterialFile> model;
    std::error_code ec;
    if (target.createAs && !fs::exists(target.path, ec) && !ec) {
      try {
        model = MaterialFile::create(*target.createAs);
      } catch (const ValueError& e) {
        fail(result, target.path.string() + ": " + e.what());
        return;
      }
      result.outcome = FileOutcome::Created;
    } else {
      LoadedFile loaded = loadMaterialFile({target.path, target.named});
      if (!loaded.model) {
        result.outcome = loaded.status == LoadedFile::Status::Skipped ? FileOutcome::Skipped : FileOutcome::Failed;
        result.message = std::move(loaded.message);
        return;
      }
      model = std::move(loaded.model);
      result.read = loaded.identity;
      result.outcome = FileOutcome::Unchanged;
    }
    bool lacksOne = false;
    for (const Text& name : typeNames) {
      const Parameter* p = model->find(name);
      if (!p) lacksOne = true;
      else if (!p->type().empty()) typesOf[i].emplace_back(name, p->type());
    }
    if (lacksOne) waiting[i] = std::make_unique<MaterialFile>(std::move(*model));
    else finish(i, *model, noTypesYet);
  });

  // The files done at once asked nothing of the guide, so that the one
  // guide serves every edit made again at the commit.
  for (const auto& found : typesOf)
    for (const auto& [name, type] : found) plan.types.seen.emplace(name, type);
  forEachParallel(targets.size(), [&](std::size_t i) {
    if (!waiting[i]) return;
    finish(i, *waiting[i], plan.types);
    waiting[i].reset();
  });

  // One file reached by two paths (a link, a second name) is edited once:
  // a second write would find it changed meanwhile by the first.
  std::map<std::pair<std::uintmax_t, std::uintmax_t>, std::size_t> firstOf;
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    FileResult& result = plan.files[i];
    const bool known = result.read.exists && (result.read.device != 0 || result.read.inode != 0);
    if (!known || result.outcome == FileOutcome::Failed || result.outcome == FileOutcome::Skipped) continue;
    const auto [it, fresh] = firstOf.emplace(std::make_pair(result.read.device, result.read.inode), i);
    // The identities were taken at different moments: a file replaced by
    // another program meanwhile may have left its inode number to another.
    if (fresh || !sameFileNow(result.path, plan.files[it->second].path)) continue;
    result.outcome = FileOutcome::Skipped;
    result.message = result.path.string() + ": the same file as " + plan.files[it->second].path.string() + ", edited there";
    result.changes.clear();
    result.missing.clear();
    result.splice.reset();
  }
  return plan;
}

std::string BatchPlan::contentToWrite(std::size_t i, std::string_view current) const {
  const FileResult& file = files[i];
  std::string bytes;
  if (file.splice && file.splice->from + file.splice->removed <= current.size()) {
    bytes.reserve(current.size() - file.splice->removed + file.splice->inserted.size());
    bytes.append(current.substr(0, file.splice->from)).append(file.splice->inserted);
    bytes.append(current.substr(file.splice->from + file.splice->removed));
  } else if (!file.splice) {
    MaterialFile model = file.createAs ? MaterialFile::create(*file.createAs) : MaterialFile::parse(current);
    FileResult again;
    again.path = file.path;
    again.outcome = file.outcome;
    edit(i, model, types, again);
    bytes = model.bytes();
  }
  if (digestOf(bytes) != file.newDigest)
    throw std::runtime_error("cannot write " + file.path.string() + ": its edit came out otherwise at the commit");
  return bytes;
}

namespace {

// The files of toWrite by folder, folders in the order of their first file.
std::vector<std::vector<std::size_t>> byFolder(const BatchPlan& plan, const std::vector<std::size_t>& toWrite) {
  std::unordered_map<std::string_view, std::size_t> folderIndex;
  std::vector<std::vector<std::size_t>> folders;
  for (const std::size_t i : toWrite) {
    const auto [at, added] = folderIndex.try_emplace(folderText(plan.files[i].path), folders.size());
    if (added) folders.emplace_back();
    folders[at->second].push_back(i);
  }
  return folders;
}

// The files of folders one of each folder in turn: threads that take them
// one after another work in different folders and do not all wait for the
// lock of one folder.
std::vector<std::size_t> spreadOverFolders(const std::vector<std::vector<std::size_t>>& folders) {
  std::vector<std::size_t> order;
  // Folders drop out of the turns once they are done, so that this stays
  // linear in the files, however uneven the folders.
  std::vector<std::size_t> turns(folders.size());
  for (std::size_t f = 0; f < folders.size(); ++f) turns[f] = f;
  for (std::size_t round = 0; !turns.empty(); ++round) {
    std::size_t kept = 0;
    for (const std::size_t f : turns) {
      order.push_back(folders[f][round]);
      if (round + 1 < folders[f].size()) turns[kept++] = f;
    }
    turns.resize(kept);
  }
  return order;
}

// Files written with one flush of their file system: each holds two open
// files (the file read and its temporary file) until the chunk is done, and
// the chunk before may still be closing its files read, so the size stays
// well within the limit of open files.
std::size_t chunkFiles() {
  struct rlimit limit{};
  std::size_t files = 1024;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    files = std::min<std::size_t>(files, limit.rlim_cur > 256 ? (limit.rlim_cur - 128) / 3 : 32);
  return files;
}

std::string notWritten(const FileResult& file) {
  return file.path.string() + ": not written, as another file could not be";
}

// Closes files on a thread of its own while the commit goes on: closing a
// replaced file frees it, which mostly waits for the disk (FileLocks::unlock).
// One chunk's files at a time, so that open files stay within chunkFiles' count.
class BackgroundCloser {
 public:
  void close(std::vector<int> files) {
    wait();
    const auto batch = std::make_shared<const std::vector<int>>(std::move(files));
    const auto closeAll = [batch] {
      forEachParallel(batch->size(), [&](std::size_t k) { ::close((*batch)[k]); }, 64, 4);
    };
    try {
      worker_ = std::thread(closeAll);
    } catch (const std::system_error&) {
      closeAll();
    }
  }
  ~BackgroundCloser() { wait(); }

 private:
  void wait() {
    if (worker_.joinable()) worker_.join();
  }
  std::thread worker_;
};

// The files of one chunk (indices into plan.files, grouped by folder) on
// their way from the locks to the renames.
//
// The order of the flushes keeps every file old or new across a crash: all
// temporary files are flushed (their data and the inodes) before the first
// rename, so a rename that reaches the disk always names complete data; a
// rename is one step of the file system, so a folder holds the old entry or
// the new one. The folder flushes then put the renames on disk before the
// command returns, and the locks are held until then, so that no other run
// reads a file whose new version could still be lost.
class ChunkWrite {
 public:
  // Takes the chunk's locks; with wait false only if no other holds one (see busy).
  ChunkWrite(const BatchPlan& plan, std::vector<std::vector<std::size_t>> folders, bool wait)
      : plan_(plan), folders_(std::move(folders)), locks_(guards(), wait) {
    for (std::size_t k = 0; k < files_.size(); ++k) slotOf_.emplace(files_[k], k);
  }
  bool busy() const { return locks_.busy(); }

  // Checks each file under its lock and writes its temporary file.
  void prepare() {
    pending_ = std::vector<std::optional<PendingWrite>>(files_.size());
    why_.resize(files_.size());
    const std::vector<std::size_t> order = spreadOverFolders(folders_);
    forEachParallel(
        order.size(),
        [&](std::size_t n) {
          const std::size_t k = slotOf_.at(order[n]);
          try {
            const std::string current = locks_.checkedContent(k);
            pending_[k].emplace(plan_.files[files_[k]].path, plan_.contentToWrite(files_[k], current));
          } catch (const ChangedMeanwhile& e) {
            why_[k] = e.what();
          } catch (const std::exception& e) {
            why_[k] = e.what();
            failed_ = true;
          }
        },
        2 * usableCores(), 8);
  }

  // Flushes the temporary files; may run on another thread than the rest.
  void flush() {
    if (failed_) return;
    std::vector<const PendingWrite*> ready;
    for (const auto& write : pending_)
      if (write) ready.push_back(&*write);
    try {
      flushFileSystems(ready);
    } catch (const std::exception& e) {
      for (std::size_t k = 0; k < files_.size(); ++k)
        if (pending_[k]) why_[k] = e.what();
      failed_ = true;
    }
  }

  // Puts the flushed files in place and flushes their folders, and records
  // why a file was not written in errors (by plan index). False when a write
  // failed other than by a file changed meanwhile; when that was before the
  // renames, no file of the chunk was put in place.
  bool finish(std::unordered_map<std::size_t, std::string>& errors, BackgroundCloser& closer) {
    if (failed_) {
      for (std::size_t k = 0; k < files_.size(); ++k)
        errors[files_[k]] = why_[k].empty() ? notWritten(plan_.files[files_[k]]) : why_[k];
      return false;  // the temporary files go with pending_
    }
    // One thread per folder: renames in one folder wait for each other.
    forEachParallel(folders_.size(), [&](std::size_t f) { placeFolder(folders_[f]); }, 0, 1);
    closer.close(locks_.unlock());
    for (std::size_t k = 0; k < files_.size(); ++k)
      if (!why_[k].empty()) errors[files_[k]] = std::move(why_[k]);
    return !failed_;
  }

 private:
  std::vector<GuardTarget> guards() {
    for (const auto& folder : folders_) files_.insert(files_.end(), folder.begin(), folder.end());
    std::vector<GuardTarget> targets;
    targets.reserve(files_.size());
    for (const std::size_t i : files_) targets.push_back({&plan_.files[i].path, &plan_.files[i].read});
    return targets;
  }

  void placeFolder(const std::vector<std::size_t>& folder) {
    for (const std::size_t i : folder) {
      auto& write = pending_[slotOf_.at(i)];
      if (!write) continue;
      try {
        write->place();
      } catch (const std::exception& e) {
        why_[slotOf_.at(i)] = e.what();
        write.reset();
        failed_ = true;
      }
    }
    // The folder's flush (and of the folders that links led to): its
    // renames are not on disk without it.
    std::set<fs::path> written;
    for (const std::size_t i : folder)
      if (const auto& write = pending_[slotOf_.at(i)]) written.insert(write->folder());
    for (const fs::path& path : written) {
      try {
        flushFolder(path);
      } catch (const std::exception& e) {
        for (const std::size_t i : folder)
          if (pending_[slotOf_.at(i)] && pending_[slotOf_.at(i)]->folder() == path)
            why_[slotOf_.at(i)] = plan_.files[i].path.string() + " may not be on disk: " + e.what();
      }
    }
  }

  const BatchPlan& plan_;
  std::vector<std::vector<std::size_t>> folders_;
  std::vector<std::size_t> files_;  // of folders_, in turn; made before locks_
  FileLocks locks_;
  std::unordered_map<std::size_t, std::size_t> slotOf_;  // plan index -> index into files_
  std::vector<std::optional<PendingWrite>> pending_;
  std::vector<std::string> why_;
  std::atomic<bool> failed_{false};
};

}  // namespace

CommitResult commitBatch(const BatchPlan& plan) {
  if (!plan.ok()) throw std::logic_error("a batch with failed files cannot be written");
  std::vector<std::size_t> toWrite;
  for (std::size_t i = 0; i < plan.files.size(); ++i)
    if (plan.files[i].outcome == FileOutcome::Changed || plan.files[i].outcome == FileOutcome::Created)
      toWrite.push_back(i);
  std::unordered_map<std::size_t, std::string> errors;
  BackgroundCloser closer;
  // Whole folders to a chunk where they fit, so that a chunk has few folders to flush.
  std::vector<std::vector<std::vector<std::size_t>>> chunks(1);
  std::size_t inChunk = 0;
  const std::size_t limit = chunkFiles();
  for (const auto& folder : byFolder(plan, toWrite)) {
    for (std::size_t from = 0; from < folder.size();) {
      if (inChunk == limit) {
        chunks.emplace_back();
        inChunk = 0;
      }
      const std::size_t take = std::min(folder.size() - from, limit - inChunk);
      chunks.back().emplace_back(folder.begin() + static_cast<std::ptrdiff_t>(from),
                                 folder.begin() + static_cast<std::ptrdiff_t>(from + take));
      from += take;
      inChunk += take;
    }
  }

  // While one chunk is flushed, the next one is prepared, if it can take its
  // locks without waiting: a run waits for a lock only while it holds none.
  std::unique_ptr<ChunkWrite> current;
  if (!toWrite.empty()) {
    current = std::make_unique<ChunkWrite>(plan, std::move(chunks[0]), true);
    current->prepare();
  }
  for (std::size_t c = 0; current; ++c) {
    std::unique_ptr<ChunkWrite> next;
    std::thread flusher;
    const struct Joiner {
      std::thread& thread;
      ~Joiner() {
        if (thread.joinable()) thread.join();
      }
    } joiner{flusher};
    try {
      flusher = std::thread([&] { current->flush(); });
    } catch (const std::system_error&) {
      current->flush();
    }
    if (c + 1 < chunks.size()) {
      next = std::make_unique<ChunkWrite>(plan, chunks[c + 1], false);
      if (next->busy()) next.reset();
      else next->prepare();
    }
    if (flusher.joinable()) flusher.join();
    const bool stopped = !current->finish(errors, closer);
    current.reset();
    if (stopped) {
      // Files of next are not written either: its temporary files go with it.
      for (std::size_t later = c + 1; later < chunks.size(); ++later)
        for (const auto& folder : chunks[later])
          for (const std::size_t i : folder) errors[i] = notWritten(plan.files[i]);
      break;
    }
    if (!next && c + 1 < chunks.size()) {
      next = std::make_unique<ChunkWrite>(plan, std::move(chunks[c + 1]), true);
      next->prepare();
    }
    current = std::move(next);
  }
  CommitResult result;
  for (const std::size_t i : toWrite) {
    if (const auto it = errors.find(i); it != errors.end()) result.failures.push_back(std::move(it->second));
    else if (plan.files[i].outcome == FileOutcome::Created) ++result.created;
    else ++result.changed;
  }
  return result;
}

}  // namespace quendrova::library
