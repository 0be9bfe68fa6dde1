#include "library/batch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <sys/stat.h>

#include "library/library_files.h"
#include "library/parallel.h"
#include "textfiles/files.h"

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
  result.bytes.clear();
}

}  // namespace

std::size_t BatchPlan::count(FileOutcome outcome) const {
  return static_cast<std::size_t>(
      std::count_if(files.begin(), files.end(), [&](const FileResult& file) { return file.outcome == outcome; }));
}

BatchPlan planBatch(const std::vector<BatchTarget>& targets, const FileEdit& edit,
                    const std::vector<Text>& typeNames) {
  BatchPlan plan;
  plan.files.resize(targets.size());
  const auto finish = [&](std::size_t i, MaterialFile& file, const TypeGuide& types) {
    FileResult& result = plan.files[i];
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
    result.bytes = file.bytes();
  };

  // A file lacking one of typeNames may add it, so its edit waits for the
  // guide of all files; the others cannot ask the guide anything it would
  // learn later, and are done at once so that their models need not wait in memory.
  std::vector<std::optional<MaterialFile>> waiting(targets.size());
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
    if (lacksOne) waiting[i] = std::move(model);
    else finish(i, *model, noTypesYet);
  });

  TypeGuide types;
  for (const auto& found : typesOf)
    for (const auto& [name, type] : found) types.seen.emplace(name, type);
  forEachParallel(targets.size(), [&](std::size_t i) {
    if (!waiting[i]) return;
    finish(i, *waiting[i], types);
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
    result.bytes.clear();
  }
  return plan;
}

namespace {

// The order in which to write toWrite (indices into it): one file of each
// folder in turn. Threads that take files one after another then write into
// different folders, and do not all wait for the lock of one folder, as they
// would on a plan sorted by path.
std::vector<std::size_t> spreadOverFolders(const BatchPlan& plan, const std::vector<std::size_t>& toWrite) {
  std::unordered_map<std::string_view, std::size_t> folderIndex;
  std::vector<std::vector<std::size_t>> folders;
  for (std::size_t k = 0; k < toWrite.size(); ++k) {
    const auto [at, added] = folderIndex.try_emplace(folderText(plan.files[toWrite[k]].path), folders.size());
    if (added) folders.emplace_back();
    folders[at->second].push_back(k);
  }
  std::vector<std::size_t> order;
  order.reserve(toWrite.size());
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

}  // namespace

CommitResult commitBatch(const BatchPlan& plan) {
  if (!plan.ok()) throw std::logic_error("a batch with failed files cannot be written");
  std::vector<std::size_t> toWrite;
  for (std::size_t i = 0; i < plan.files.size(); ++i)
    if (plan.files[i].outcome == FileOutcome::Changed || plan.files[i].outcome == FileOutcome::Created)
      toWrite.push_back(i);
  std::vector<std::string> errors(toWrite.size());
  const std::vector<std::size_t> order = spreadOverFolders(plan, toWrite);
  forEachParallel(
      toWrite.size(),
      [&](std::size_t n) {
        const std::size_t k = order[n];
        const FileResult& file = plan.files[toWrite[k]];
        try {
          replaceIfUnchanged(file.path, file.read, file.bytes);
        } catch (const std::exception& e) {
          errors[k] = e.what();
          if (errors[k].empty()) errors[k] = "cannot write " + file.path.string();
        }
      },
      diskThreads());
  CommitResult result;
  for (std::size_t k = 0; k < toWrite.size(); ++k) {
    if (!errors[k].empty()) result.failures.push_back(std::move(errors[k]));
    else if (plan.files[toWrite[k]].outcome == FileOutcome::Created) ++result.created;
    else ++result.changed;
  }
  return result;
}

}  // namespace quendrova::library
