#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/library_files.h"
#include "library/parallel.h"
#include "library_test_support.h"

namespace {

using namespace quendrova::library;
namespace fs = std::filesystem;

std::vector<std::string> texts(const std::vector<MaterialPath>& paths) {
  std::vector<std::string> out;
  for (const MaterialPath& p : paths) out.push_back(p.path.native());
  return out;
}

// Names that sort differently as names and as whole paths: "b.mtl" and the
// folders "b", "b-c", "b.d" and "B", a name above 0x7F, and a folder of more
// files than one worker takes at a time.
TEST(MaterialWalk, GivesTheFilesInTheOrderOfTheirWholePaths) {
  TempFolder dir;
  std::vector<std::string> expected;
  for (const char* relative : {"b.mtl", "b-c.mtl", "B/q.mtl", "b/x.mtl", "b-c/y.mtl", "b.d/z.mtl", "a.mtl", "b/c/r.mtl",
                               "b/c.mtl", "b/\xe4.mtl", "_.mtl", "0.mtl", "b/c/d/e/f.mtl"})
    expected.push_back(dir.write(relative, "x").native());
  for (int i = 0; i < 300; ++i) expected.push_back(dir.write("many/" + std::to_string(i * 7919 % 1000) + ".mtl", "x").native());
  dir.write("b/not-a-match.txt", "x");
  std::sort(expected.begin(), expected.end());

  EXPECT_EQ(texts(collectMaterialPaths({dir.path()}, true)), expected);
}

TEST(MaterialWalk, KeepsAFileThatSeveralArgumentsReachOnceWhereItCameFirst) {
  TempFolder dir;
  const fs::path inner = dir.write("lib/inner/b.mtl", "x");
  const fs::path outer = dir.write("lib/a.mtl", "x");
  const fs::path last = dir.write("lib/z.mtl", "x");
  EXPECT_EQ(texts(collectMaterialPaths({dir / "lib/inner", dir / "lib", outer}, true)),
            (std::vector<std::string>{inner.native(), outer.native(), last.native()}));
}

// Every file of a folder is worked on once, and done follows all of its pieces.
TEST(MaterialWalk, WorksOnEveryFileOnceAndEndsEachFolderAfterItsPieces) {
  TempFolder dir;
  for (int i = 0; i < 500; ++i) dir.write("big/" + std::to_string(i) + ".mtl", "x");
  for (int f = 0; f < 40; ++f) dir.write("small" + std::to_string(f) + "/m.mtl", "x");
  struct Counted : MaterialFolder {
    std::vector<int> worked;
    std::atomic<std::size_t> pieces{0};
    bool doneAfterAll = false;
    int done = 0;
  };
  FolderWorkOf<Counted> work;
  work.ready = [](Counted& folder) { folder.worked.assign(folder.files.size(), 0); };
  work.work = [](Counted& folder, std::size_t begin, std::size_t end) {
    for (std::size_t f = begin; f < end; ++f) ++folder.worked[f];
    folder.pieces += end - begin;
  };
  work.done = [](Counted& folder) {
    folder.doneAfterAll = folder.pieces == folder.files.size();
    ++folder.done;
  };
  std::deque<Counted> folders;
  std::vector<UnreadableFolder> unreadable;
  const std::vector<FileAt> order = walkMaterialFolders({dir.path()}, true, unreadable, folders, work);
  EXPECT_EQ(order.size(), 540u);
  EXPECT_EQ(folders.size(), 41u);
  for (const Counted& folder : folders) {
    EXPECT_EQ(folder.done, 1) << folder.text;
    EXPECT_TRUE(folder.doneAfterAll) << folder.text;
    EXPECT_TRUE(std::all_of(folder.worked.begin(), folder.worked.end(), [](int n) { return n == 1; })) << folder.text;
  }
}

// A walk without paths hands its work each file as found, with the same
// flags, and a found file summarizes as its MaterialPath does: loaded,
// foreign, broken, a folder, a FIFO, one gone meanwhile, one given by name.
TEST(MaterialWalk, AFoundFileIsSummarizedAsItsPathIs) {
  TempFolder dir;
  dir.write("lib/good.mtl", fixture("clean_material.mtl"));
  dir.write("lib/foreign.mtl", fixture("fault_not_a_material_file.mtl"));
  dir.write("lib/broken.mtl", fixture("fault_unbalanced_braces.mtl"));
  dir.write("lib/gone.mtl", fixture("clean_material.mtl"));
  fs::create_directories(dir / "lib/folder.mtl");
  ASSERT_EQ(::mkfifo((dir / "lib/pipe.mtl").c_str(), 0600), 0);
  const fs::path named = dir.write("named.mtl", fixture("editor_layout_crlf.mtl"));
  const std::vector<quendrova::Text> asked{u"PTC_MASS_DENSITY"};
  struct Found : MaterialFolder {
    std::vector<std::pair<MaterialPath, SummarizedFile>> byPath, byText;
  };
  FolderWorkOf<Found> work;
  work.paths = false;
  work.work = [&](Found& folder, std::size_t begin, std::size_t end) {
    EXPECT_EQ(folder.files.size(), folder.named ? 1u : 0u);
    const quendrova::ListedFolder listed(folder.text);
    for (std::size_t f = begin; f < end; ++f) {
      std::string text;
      const FoundFile file = folder.found(f, text);
      if (text == (dir / "lib/gone.mtl").string()) fs::remove(text);
      folder.byText.emplace_back(file.materialPath(), summarizeMaterialFile(file, asked, &listed));
      folder.byPath.emplace_back(file.materialPath(), summarizeMaterialFile(file.materialPath(), asked));
    }
  };
  std::deque<Found> folders;
  std::vector<UnreadableFolder> unreadable;
  walkMaterialFolders({dir / "lib", named}, false, unreadable, folders, work);
  std::size_t files = 0;
  for (const Found& folder : folders)
    for (std::size_t f = 0; f < folder.byText.size(); ++f, ++files) {
      const auto& [path, text] = folder.byText[f];
      const SummarizedFile& byPath = folder.byPath[f].second;
      EXPECT_EQ(path.named, path.path == named) << path.path;
      EXPECT_EQ(path.listedAsFile, !path.named && path.path.filename() != "folder.mtl" &&
                                       path.path.filename() != "pipe.mtl") << path.path;
      EXPECT_EQ(text.status, byPath.status) << path.path;
      EXPECT_EQ(text.message, byPath.message) << path.path;
      EXPECT_EQ(text.summary.name, byPath.summary.name) << path.path;
      EXPECT_EQ(text.summary.values, byPath.summary.values) << path.path;
    }
  EXPECT_EQ(files, 7u);
}

// A file whose model does not fit fails alone, named, as an unreadable one
// does; the run goes on.
TEST(MaterialLoad, RunningOutOfMemoryFailsTheFileWithItsPath) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  TempFolder dir;
  const std::size_t valueBytes = 96u << 20;
  const fs::path huge = dir.write("huge_description.mtl",
                                  "ND_RelParSet_K01 = {\r\n\r\nName = HUGE\r\n\r\nPARAMETERS =\r\n{\r\n"
                                  "  Name = PTC_MATERIAL_DESCRIPTION\r\n  Type = String\r\n  Default = '" +
                                      std::string(valueBytes, 'a') + "'\r\n  Access = Full\r\n},\r\n\r\n}\r\n");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    rlimit now{};
    ::getrlimit(RLIMIT_AS, &now);
    // The bytes fit, their text in memory does not.
    const rlimit tight{used + valueBytes + (48u << 20), now.rlim_max};
    if (::setrlimit(RLIMIT_AS, &tight) != 0) ::_exit(10);
    const LoadedFile loaded = loadMaterialFile({huge, true}, false);
    if (loaded.status != LoadedFile::Status::Failed || loaded.model) ::_exit(11);
    if (loaded.message != "cannot read " + huge.string() + ": Cannot allocate memory") ::_exit(12);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit, 11: not failed, 12: another message";
#endif
}

TEST(WorkQueue, RunsWhatPiecesHandOnAndRethrowsTheFirstFailure) {
  std::atomic<int> ran{0};
  {
    WorkQueue queue(3);
    for (int i = 0; i < 50; ++i)
      queue.push([&] {
        ++ran;
        queue.push([&] { ++ran; });
      });
    queue.finish();
    EXPECT_EQ(ran, 100);
  }
  WorkQueue queue(2);
  for (int i = 0; i < 20; ++i)
    queue.push([i] {
      if (i == 7) throw std::runtime_error("piece 7");
    });
  EXPECT_THROW(queue.finish(), std::runtime_error);
}

// Released threads end, but finish still runs what is pushed after, and
// what those pieces push, on the calling thread.
TEST(WorkQueue, AReleasedQueueStillRunsWhatFinishIsGiven) {
  std::atomic<int> ran{0};
  WorkQueue queue(3);
  queue.push([&] { ++ran; });
  queue.finish();
  queue.release();
  for (int i = 0; i < 10; ++i)
    queue.push([&] {
      ++ran;
      queue.push([&] { ++ran; });
    });
  queue.finish();
  EXPECT_EQ(ran, 21);
}

// Threads with descriptor tables of their own: what a piece opens it reads
// and closes itself, and a pipe the caller closes meanwhile is closed for good
// once the queue has ended (the threads' copies went with them).
TEST(WorkQueue, PiecesWithTheirOwnDescriptorsLeaveNothingOpenBehind) {
  const fs::path file = fs::temp_directory_path() / ("quendrova-descriptors-" + std::to_string(::getpid()));
  std::ofstream(file) << "bytes";
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_NONBLOCK | O_CLOEXEC), 0);
  std::atomic<int> read{0};
  {
    WorkQueue queue(4, Descriptors::PerThread);
    ::close(pipe[1]);
    for (int i = 0; i < 40; ++i)
      queue.push([&] {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        char bytes[8];
        if (fd >= 0 && ::read(fd, bytes, sizeof bytes) == 5) ++read;
        if (fd >= 0) ::close(fd);
      });
    queue.finish();
  }
  EXPECT_EQ(read, 40);
  // A joined thread's descriptor table goes a moment after the join returns.
  pollfd end{pipe[0], POLLIN, 0};
  EXPECT_EQ(::poll(&end, 1, 5000), 1);
  char byte;
  EXPECT_EQ(::read(pipe[0], &byte, 1), 0) << "the pipe's writing end is still open somewhere";
  ::close(pipe[0]);
  fs::remove(file);
}

}  // namespace
