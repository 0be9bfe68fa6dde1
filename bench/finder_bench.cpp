// The finder's walk against bare readdir walks of the same tree: one listing
// per folder (the floor) and two (what the two passes would cost if each
// listed the folder itself).
//
// The tree is $QUENDROVA_FINDER_TREE (e.g. one made by make_finder_tree.py), or else
// a tree of 400 folders and 40,000 files built in a temporary folder.
// bench/finder_compare.sh prints the ratios.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "finder/find_file.h"

namespace fs = std::filesystem;

namespace {

struct Tree {
  Tree() {
    if (const char* given = std::getenv("QUENDROVA_FINDER_TREE")) {
      root = given;
      return;
    }
    std::string pattern = (fs::temp_directory_path() / "quendrova-finder-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    built = true;
    std::vector<std::string> folders = {root};
    unsigned seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 1000003u; };
    for (int i = 1; i <= 400; ++i) {
      const std::string folder = folders[next() % folders.size()] + "/d" + std::to_string(i);
      fs::create_directory(folder);
      folders.push_back(folder);
    }
    static const char* const extensions[] = {"mtl", "MTL", "obj", "png", "txt", "mtlx", "jpg", "dat"};
    for (int i = 0; i < 40000; ++i)
      std::ofstream{folders[next() % folders.size()] + "/f" + std::to_string(i) + "." + extensions[next() % 8]};
  }
  ~Tree() {
    if (built) fs::remove_all(root);
  }
  std::string root;
  bool built = false;
};

const Tree& tree() {
  static const Tree instance;
  return instance;
}

// Lists one folder: counts the matches, recurses into sub-folders, and, with
// twice, lists it a second time for the matches.
std::size_t readdirWalk(int parent, const char* name, bool twice) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = ::fdopendir(fd);
  std::size_t matches = 0;
  std::vector<std::string> subfolders;
  while (const dirent* entry = ::readdir(dir)) {
    const char* n = entry->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    if (entry->d_type == DT_DIR) subfolders.emplace_back(n);
    if (!twice && ::fnmatch("*.mtl", n, FNM_CASEFOLD) == 0) ++matches;
  }
  if (twice) {
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir))
      if (::fnmatch("*.mtl", entry->d_name, FNM_CASEFOLD) == 0) ++matches;
  }
  for (const std::string& sub : subfolders) matches += readdirWalk(fd, sub.c_str(), twice);
  ::closedir(dir);
  return matches;
}

void BM_Finder_cFindFile(benchmark::State& state) {
  const std::string& root = tree().root;
  std::size_t matches = 0;
  for (auto _ : state) {
    quendrova::cFindFile finder;
    matches = 0;
    finder.onMatchFound([&](const std::string&, const std::string&) { ++matches; });
    finder.sFileToFind("*.mtl");
    finder.sSearchpath(root);
    finder.sStartSearch();
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = static_cast<double>(matches);
}

// The time from sStartSearch to the first match: what a host that hands
// on each folder as the next one begins (list -r, check -r) waits before
// any work starts. The whole search is the counter "search_ms".
void BM_Finder_cFindFileFirstMatch(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string& root = tree().root;
  double searchSeconds = 0;
  for (auto _ : state) {
    quendrova::cFindFile finder;
    Clock::time_point first{};
    finder.onMatchFound([&](const std::string&, const std::string&) {
      if (first == Clock::time_point{}) first = Clock::now();
    });
    finder.sFileToFind("*.mtl");
    finder.sSearchpath(root);
    const Clock::time_point start = Clock::now();
    finder.sStartSearch();
    const Clock::time_point end = Clock::now();
    if (first == Clock::time_point{}) first = end;
    state.SetIterationTime(std::chrono::duration<double>(first - start).count());
    searchSeconds += std::chrono::duration<double>(end - start).count();
  }
  state.counters["search_ms"] = benchmark::Counter(searchSeconds * 1000, benchmark::Counter::kAvgIterations);
}

void BM_FinderBaseline_ReaddirOnce(benchmark::State& state) {
  const std::string& root = tree().root;
  std::size_t matches = 0;
  for (auto _ : state) benchmark::DoNotOptimize(matches = readdirWalk(AT_FDCWD, root.c_str(), false));
  state.counters["matches"] = static_cast<double>(matches);
}

void BM_FinderBaseline_ReaddirTwice(benchmark::State& state) {
  const std::string& root = tree().root;
  std::size_t matches = 0;
  for (auto _ : state) benchmark::DoNotOptimize(matches = readdirWalk(AT_FDCWD, root.c_str(), true));
  state.counters["matches"] = static_cast<double>(matches);
}

BENCHMARK(BM_Finder_cFindFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Finder_cFindFileFirstMatch)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_FinderBaseline_ReaddirOnce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FinderBaseline_ReaddirTwice)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
