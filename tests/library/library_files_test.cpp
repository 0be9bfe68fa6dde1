#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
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

}  // namespace
