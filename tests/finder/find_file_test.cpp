/*
 * Drives cFindFile over small folder trees built on disk and checks the matches, stops, yields and
 * errors it raises. buildTree lays out a tree, the finder walks it while EventLog writes its
 * callbacks down as strings, and ReferenceWalk produces the expected strings by a plain recursion
 * over the same tree. Both sides take sibling order from the file system, so a tree must stay
 * unchanged between the search and the reference. Listeners hold references to the log and the
 * finder, so both have to live until the last search is over.
 */
#include "finder/find_file.h"

#include <dirent.h>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "open_descriptors.h"
#include "temp_folder.h"
#include "unprivileged.h"
#include "case_name.h"

namespace fs = std::filesystem;
using quendrova::cFindFile;
using quendrova::FindError;

namespace {

enum class Kind { File, Folder, Link };
struct Node {
  // For a File or Link the missing parent folders are made along with it, so a node such as
  // "a/deep/two.Mtl" needs no entries for "a" and "a/deep".
  std::string path;  // below the root
  Kind kind = Kind::File;
  // Stored in the link as it stands, so a relative target counts from the folder that holds the
  // link, not from the root.
  std::string target = {};  // of a link
};

// May be called again on a tree that exists: folders already there are kept, which lets a test add
// nodes to the fixture's tree. The ASSERT inside leaves just this function, so a caller goes on
// after a failed link, with the failure recorded.
void buildTree(const std::string& root, const std::vector<Node>& nodes) {
  for (const Node& node : nodes) {
    const std::string path = root + "/" + node.path;
    fs::create_directories(fs::path(path).parent_path());
    switch (node.kind) {
      case Kind::File:
        // Opening the temporary stream creates an empty file, and its destructor closes it at the
        // end of the statement.
        std::ofstream{path};
        break;
      case Kind::Folder:
        fs::create_directory(path);
        break;
      case Kind::Link:
        ASSERT_EQ(::symlink(node.target.c_str(), path.c_str()), 0) << path;
        break;
    }
  }
}

// Names in the order the file system lists them, "." and ".." included.
std::vector<std::string> listing(const std::string& folder) {
  // Stays empty when the folder cannot be opened, so a missing folder and an unreadable one look
  // alike here.
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
  }
  return names;
}

bool isFolder(const std::string& path) {
  // stat follows links, so a link to a folder would count as a folder. Without a check for loops
  // this is why the reference is limited to trees that hold no links.
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Decides Cancel from sSearchpath at the time of the StopSearch.
using CancelPolicy = std::function<bool(const std::string& searchpath)>;

// The walk as the finder's contract words it: every folder listed twice, with
// fnmatch for the pattern. Plain trees only (no links).
struct ReferenceWalk {
  // The whole walk runs during construction, so events and searchpath are final as soon as the
  // object exists. A cancel policy with state has to be a fresh one, not one that a finder has
  // already used up.
  ReferenceWalk(std::string pattern, std::string searchpath, CancelPolicy cancel = nullptr)
      : pattern(std::move(pattern)), searchpath(std::move(searchpath)), cancel(std::move(cancel)) {
    // The parameter hides the member and has been moved from, hence this->. An empty std::function
    // throws when called, so a missing policy becomes one that answers false.
    if (!this->cancel) this->cancel = [](const std::string&) { return false; };
    run();
  }

  std::string pattern;
  std::string searchpath;  // the last folder entered
  CancelPolicy cancel;
  // Same wording as EventLog::events, so that the two vectors can be compared directly.
  std::vector<std::string> events;

  // Takes its folder from searchpath and leaves there the last folder entered below it. The
  // recursion therefore changes searchpath under the caller's feet; what a level needs later it
  // keeps in the locals folder and subfolders.
  void run() {
    std::string folder = searchpath;
    // "/t" becomes "/t/", "/t/" stays as it is and an empty path becomes "/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    std::vector<std::string> subfolders;
    for (const std::string& name : listing(folder))
      if (name != "." && name != ".." && isFolder(folder + name)) subfolders.push_back(name);
    // The matches of a folder come out before any of its sub-folders is entered, and a folder
    // whose name matches is listed here as well.
    for (const std::string& name : listing(folder))
      if (name != "." && name != ".." && ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
        events.push_back("match " + folder + name);
    for (const std::string& name : subfolders) {
      events.push_back("stop");
      // The policy sees the last folder entered, which after the first sub-folder is no longer
      // this one: in "c", once "c/c1" is done, it is asked with ".../c/c1". Returning ends this
      // level alone; the caller's loop goes on to its next sub-folder.
      if (cancel(searchpath)) return;
      searchpath = folder + name;
      run();
    }
  }
};

// Records the events of a finder as "match <full path>" and "stop".
struct EventLog {
  std::vector<std::string> events;
  std::vector<std::string> searchpathAtMatch;
  std::vector<std::string> searchpathAtStop;
  // Counted apart from events, because the reference walk has no yields to compare with.
  std::size_t yields = 0;
  // Looked up at each stop, so a test may set it before or after attach.
  CancelPolicy cancel = [](const std::string&) { return false; };

  // The callbacks capture this log and the finder by reference. Listeners that a test adds
  // afterwards run behind these, so an event is already written down when they see it.
  void attach(cFindFile& finder) {
    finder.onMatchFound([this, &finder](const std::string& sFilename, const std::string& sFilePath) {
      events.push_back("match " + sFilePath + sFilename);
      searchpathAtMatch.push_back(finder.sSearchpath());
    });
    finder.onStopSearch([this, &finder](bool& Cancel) {
      // Holds as long as no listener attached earlier sets Cancel, since listeners share the one
      // flag.
      EXPECT_FALSE(Cancel);
      // Written before the policy is asked, so a cancelled stop is still in the log, as it is in
      // ReferenceWalk::run.
      events.push_back("stop");
      searchpathAtStop.push_back(finder.sSearchpath());
      Cancel = cancel(finder.sSearchpath());
    });
    finder.onFolderUnreadable([this](const std::string& sFolderPath, int error) {
      events.push_back("unreadable " + sFolderPath + " " + std::strerror(error));
    });
    finder.setYield([this] { ++yields; });
  }
  // Full paths in byte order, without the "match " of six characters. Use it where the set of
  // matches counts and not their order; the order is checked on events.
  std::vector<std::string> matches() const {
    std::vector<std::string> found;
    for (const std::string& event : events)
      if (event.rfind("match ", 0) == 0) found.push_back(event.substr(6));
    std::sort(found.begin(), found.end());
    return found;
  }
};

// Holds names in mixed case, hidden entries, two empty folders and a folder "b.mtl" that itself
// fits "*.mtl". Several tests count on its 11 folders, 5 of them directly below the root, and on
// its 4 entries at the top that fit "*.mtl"; a new node can shift those numbers.
const std::vector<Node> kTree = {
    {"top.mtl"},
    {"TOP2.MTL"},
    {"notes.txt"},
    {".hidden.mtl"},
    {"a/one.mtl"},
    {"a/x.txt"},
    {"a/deep/two.Mtl"},
    {"a/deep/deeper/three.mtl"},
    {"b.mtl/inside.mtl"},
    {"c/c1/five.mtl"},
    {"c/c2/four.mtl"},
    {"c/c3", Kind::Folder},
    {"c/c4/six.mtl"},
    {".hid/seven.mtl"},
    {"empty", Kind::Folder},
};

class FinderTree : public testing::Test {
 protected:
  void SetUp() override { buildTree(root, kTree); }

  // Pattern and folder stay set in the finder after the search, so a nested call from a listener
  // replaces those of the outer search until they are put back.
  void search(cFindFile& finder, const std::string& pattern, const std::string& folder) {
    finder.sFileToFind(pattern);
    finder.sSearchpath(folder);
    finder.sStartSearch();
  }
  // Turns paths relative to the root into the sorted form that EventLog::matches returns, so the
  // order in which a test writes them does not matter.
  std::vector<std::string> under(std::vector<std::string> relative) const {
    for (std::string& path : relative) path = root + "/" + path;
    std::sort(relative.begin(), relative.end());
    return relative;
  }

  // Must stay declared before root, whose initializer reads it; members are initialized in order
  // of declaration.
  TempFolder temp;
  std::string root = temp.path().string();  // no trailing "/"
};

TEST(cFindFile, NewFinderHasTheDefaults) {
  const cFindFile finder;
  EXPECT_EQ(finder.sFileFlag(), 439);
  EXPECT_TRUE(finder.sInclSubfolders());
  EXPECT_EQ(finder.sFileToFind(), "");
  EXPECT_EQ(finder.sSearchpath(), "");
}

TEST_F(FinderTree, EventsComeDepthFirstWithEachFoldersMatchesFirst) {
  // "*.mtl" leaves some entries out, "*" takes in every file and folder, and "*e*" picks names by
  // a letter in any place.
  for (const std::string pattern : {"*.mtl", "*", "*e*"}) {
    cFindFile finder;
    EventLog log;
    log.attach(finder);
    search(finder, pattern, root);
    const ReferenceWalk reference(pattern, root);
    EXPECT_EQ(log.events, reference.events) << pattern;
    EXPECT_EQ(finder.sSearchpath(), reference.searchpath) << pattern;
  }
  cFindFile finder;
  EventLog log;
  log.attach(finder);
  search(finder, "*.mtl", root);
  EXPECT_EQ(log.matches(), under({"top.mtl", "TOP2.MTL", ".hidden.mtl", "a/one.mtl", "a/deep/two.Mtl",
                                  "a/deep/deeper/three.mtl", "b.mtl", "b.mtl/inside.mtl", "c/c1/five.mtl",
                                  "c/c2/four.mtl", "c/c4/six.mtl", ".hid/seven.mtl"}));
  // The top folder's matches before the first StopSearch.
  const auto firstStop = std::find(log.events.begin(), log.events.end(), "stop");
  // Skips "match ", the root and the slash behind it; a further "/" would mean a match from a
  // sub-folder. "match <root>/top.mtl" has none, "match <root>/a/one.mtl" has one. The count
  // equals the distance when all events before the first stop lie at the top.
  EXPECT_EQ(std::count_if(log.events.begin(), firstStop,
                          [&](const std::string& e) { return e.find('/', 6 + root.size() + 1) == std::string::npos; }),
            firstStop - log.events.begin());
  // top.mtl, TOP2.MTL, .hidden.mtl and the folder b.mtl.
  EXPECT_EQ(firstStop - log.events.begin(), 4);
  // Eleven folders below the root, each announced once.
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "stop"), 11);
}

// A tree with enough folders that the listings read ahead run far past the
// walk: the order, Cancel and the folders given up must stay those of a walk
// on one thread.
TEST(cFindFile, ALargeTreeComesInTheOrderOfAWalkOnOneThread) {
  TempFolder temp;
  const std::string root = temp.path().string();
  // Gives 12 folders "f", 144 folders "g" below them and 48 folders "h", one in each g0, g3, g6
  // and g9: 204 folders in all, with 480 files that fit "*.mtl".
  std::vector<Node> nodes;
  for (int a = 0; a < 12; ++a)
    for (int b = 0; b < 12; ++b) {
      const std::string folder = "f" + std::to_string(a) + "/g" + std::to_string(b);
      // Odd numbers get ".mtl" and even ones ".prt", so each "g" folder has three files that match
      // and three that do not.
      for (int f = 0; f < 6; ++f) nodes.push_back({folder + "/m" + std::to_string(f) + (f % 2 ? ".mtl" : ".prt")});
      if (b % 3 == 0) nodes.push_back({folder + "/h/deep.mtl"});
    }
  buildTree(root, nodes);
  // These policies depend on nothing but the path, so the finder and the reference can share one.
  // The last begins to cancel once g2 of f5 has been entered; if the file system lists g2 last in
  // f5, the next stop is the root's, and the root's run ends instead.
  const std::vector<std::pair<const char*, CancelPolicy>> policies = {
      {"none", nullptr},
      {"cancel below every third folder", [](const std::string& path) { return path.size() % 3 == 0; }},
      {"cancel the rest of f5", [](const std::string& path) { return path.find("/f5/g2") != std::string::npos; }},
  };
  for (const auto& [name, policy] : policies) {
    cFindFile finder;
    EventLog log;
    // The "none" entry is an empty function, and calling that would throw, so the log keeps its
    // default.
    if (policy) log.cancel = policy;
    log.attach(finder);
    finder.sFileToFind("*.mtl");
    finder.sSearchpath(root);
    finder.sStartSearch();
    const ReferenceWalk reference("*.mtl", root, policy);
    EXPECT_EQ(log.events, reference.events) << name;
    EXPECT_EQ(finder.sSearchpath(), reference.searchpath) << name;
  }
}

struct CancelCase {
  const char* name;
  // Takes the root because the cases are created before any fixture has its temporary folder. Each
  // call makes a new policy, so one with state starts afresh.
  std::function<CancelPolicy(const std::string& root)> policy;
};
// GoogleTest finds this overload through the type of its argument and uses it when it prints the
// parameter.
void PrintTo(const CancelCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.name, out); }

class CancelCases : public FinderTree, public testing::WithParamInterface<CancelCase> {};

TEST_P(CancelCases, CancelEndsOnlyTheRunThatRaisedIt) {
  cFindFile finder;
  EventLog log;
  // The policy is made once for the log and again for the reference. Sharing one would let the
  // finder's search use up its one cancel, and the reference would then run without it.
  log.cancel = GetParam().policy(root);
  log.attach(finder);
  search(finder, "*.mtl", root);
  const ReferenceWalk reference("*.mtl", root, GetParam().policy(root));
  EXPECT_EQ(log.events, reference.events);
  EXPECT_EQ(finder.sSearchpath(), reference.searchpath);
}

// The lambda at the end builds the test names from CancelCase::name, so the names have to be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    FinderTree, CancelCases,
    testing::Values(
        CancelCase{"AtTheFirstStopSearch", [](const std::string&) { return [](const std::string&) { return true; }; }},
        CancelCase{"OnceInAFolderWithSeveralSubfolders",
                   [](const std::string& root) {
                     // The path equals "c" at c's first stop, before any sub-folder of it is
                     // entered, so all four are skipped. The search path then still reads "c" at
                     // the root's next stop; done keeps that one from being cancelled too.
                     return [folder = root + "/c", done = false](const std::string& searchpath) mutable {
                       if (done || searchpath != folder) return false;
                       return done = true;
                     };
                   }},
        CancelCase{"AfterTheFirstSubfolderOfADeeperFolder",
                   [](const std::string& root) {
                     // The slash at the end leaves out "c" itself, so the first hit comes after a
                     // sub-folder of c was entered. Those have no sub-folders of their own, so it
                     // is c's second stop that cancels, and three sub-folders are left out.
                     return [folder = root + "/c/", done = false](const std::string& searchpath) mutable {
                       if (done || searchpath.rfind(folder, 0) != 0) return false;
                       return done = true;
                     };
                   }},
        CancelCase{"AlwaysFromADeepFolderOn",
                   [](const std::string& root) {
                     // Turns on when "a/deep" announces "deeper" and stays on. That stop and each
                     // later one is cancelled, so the runs for a/deep, a and the root end one
                     // after the other.
                     return [folder = root + "/a/deep", on = false](const std::string& searchpath) mutable {
                       return on = on || searchpath == folder;
                     };
                   }}),
    [](const testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

TEST_F(FinderTree, CancelAtTheTopReturnsAfterTheTopMatchesAndKeepsTheSearchpath) {
  cFindFile finder;
  EventLog log;
  log.cancel = [](const std::string&) { return true; };
  log.attach(finder);
  search(finder, "*.mtl", root);
  EXPECT_EQ(log.matches(), under({"top.mtl", "TOP2.MTL", ".hidden.mtl", "b.mtl"}));
  EXPECT_EQ(log.events.back(), "stop");
  // No sub-folder was entered, so the path is still the one the search was given.
  EXPECT_EQ(finder.sSearchpath(), root);
}

TEST_F(FinderTree, CancelOnceDeeperSkipsTheRestOfThatFolderOnly) {
  cFindFile finder;
  EventLog log;
  // Which sub-folder comes first is up to the file system, so the expectation is taken from the
  // listing and not fixed to c1.
  std::vector<std::string> subfolders = listing(root + "/c");
  subfolders.erase(std::remove(subfolders.begin(), subfolders.end(), "."), subfolders.end());
  subfolders.erase(std::remove(subfolders.begin(), subfolders.end(), ".."), subfolders.end());
  ASSERT_EQ(subfolders.size(), 4u);
  // Cancel when c announces its second sub-folder.
  log.cancel = [&, stops = 0](const std::string& searchpath) mutable {
    // The && keeps stops outside c from being counted; of those below it, the first cancels and
    // later ones do not. ++stops == 1 can hold one time only, so the root's own stops after c go
    // through.
    return searchpath.rfind(root + "/c/", 0) == 0 && ++stops == 1;
  };
  log.attach(finder);
  search(finder, "*.mtl", root);
  // c3 is empty and so has no entry. If it is listed first, all three files are expected zero
  // times.
  const std::map<std::string, std::string> matchOf = {{"c1", "five.mtl"}, {"c2", "four.mtl"}, {"c4", "six.mtl"}};
  for (const auto& [folder, file] : matchOf)
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "match " + root + "/c/" + folder + "/" + file),
              folder == subfolders.front() ? 1 : 0)
        << folder;
  // The other sub-folders of the root are still searched.
  for (const char* path : {"a/deep/deeper/three.mtl", "b.mtl/inside.mtl", ".hid/seven.mtl"})
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "match " + root + "/" + path), 1) << path;
}

TEST_F(FinderTree, SearchpathDuringMatchesIsTheFolderAndAfterwardsTheLastFolderEntered) {
  // The finder has to keep a given path as it is, slash included, yet build the same sub-folder
  // paths from either form.
  for (const std::string& given : {root, root + "/"}) {
    cFindFile finder;
    std::vector<std::pair<std::string, std::string>> seen;  // sFilePath, sSearchpath
    finder.onMatchFound([&](const std::string&, const std::string& sFilePath) {
      seen.emplace_back(sFilePath, finder.sSearchpath());
    });
    search(finder, "*", given);
    for (const auto& [path, searchpath] : seen) {
      // The top folder is the one case where the search path is the caller's own text; below it
      // the path is built by the finder and has no slash at the end.
      if (path == root + "/") {
        EXPECT_EQ(searchpath, given);
      } else {
        EXPECT_EQ(searchpath + "/", path);
      }
    }
    const ReferenceWalk reference("*", given);
    // The reference starts from the same spelling, so a doubled slash in a built path would show
    // up here.
    EXPECT_EQ(finder.sSearchpath(), reference.searchpath);
    EXPECT_NE(finder.sSearchpath().back(), '/');
    EXPECT_EQ(finder.sSearchpath().rfind(root + "/", 0), 0u);
  }
}

TEST_F(FinderTree, WithoutDescentOnlyTheTopFolderIsReportedButBothPassesYield) {
  cFindFile finder;
  EventLog log;
  log.attach(finder);
  finder.sInclSubfolders(false);
  search(finder, "*.mtl", root);
  // b.mtl is a folder and still reported: turning descent off affects entering, not matching.
  EXPECT_EQ(log.matches(), under({"top.mtl", "TOP2.MTL", ".hidden.mtl", "b.mtl"}));
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "stop"), 0);
  // Pass 1 lists all entries, "." and ".." included; pass 2 the four matches.
  EXPECT_EQ(log.yields, listing(root).size() + 4);
  EXPECT_EQ(finder.sSearchpath(), root);
}

TEST_F(FinderTree, YieldComesOncePerListedEntryOfEachPassAfterItsMatch) {
  cFindFile finder;
  std::vector<std::string> trace;
  finder.onMatchFound([&](const std::string& name, const std::string&) { trace.push_back(name); });
  finder.setYield([&] { trace.push_back("<yield>"); });
  finder.sInclSubfolders(false);
  search(finder, "*", root + "/a");
  const std::size_t entries = listing(root + "/a").size();  // ".", "..", one.mtl, x.txt, deep
  ASSERT_EQ(entries, 5u);
  // Pass 1 gives nothing but yields, one for each of the 5 entries. Pass 2 with "*" then gives the
  // 3 names, each followed by its yield, and a yield alone for "." and "..": 13 items in all.
  std::vector<std::string> expected(entries, "<yield>");
  for (const std::string& name : listing(root + "/a")) {
    if (name != "." && name != "..") expected.push_back(name);
    expected.push_back("<yield>");
  }
  EXPECT_EQ(trace, expected);

  std::size_t yields = 0, folders = 0, entriesOfAll = 0, matches = 0;
  cFindFile whole;
  whole.setYield([&] { ++yields; });
  whole.onMatchFound([&](const std::string&, const std::string&) { ++matches; });
  search(whole, "*.MTL", root);
  // The iterator leaves out the root itself, so the root's listing is added after the loop. The
  // comma puts both updates under the if.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_directory()) ++folders, entriesOfAll += listing(entry.path().string()).size();
  entriesOfAll += listing(root).size();
  EXPECT_EQ(folders, 11u);
  // "*.MTL" does not fit "." or "..", so pass 2 adds exactly one yield per match.
  EXPECT_EQ(yields, entriesOfAll + matches);
}

TEST_F(FinderTree, DotEntriesAreNeitherReportedNorEntered) {
  for (const std::string pattern : {".", "..", ".*", "*", "?", "??", "*.", ".?"}) {
    cFindFile finder;
    EventLog log;
    log.attach(finder);
    search(finder, pattern, root);
    for (const std::string& path : log.matches()) {
      const std::string name = path.substr(path.rfind('/') + 1);
      EXPECT_NE(name, ".") << pattern;
      EXPECT_NE(name, "..") << pattern;
      // Looks at the folder part: these would appear if a dot entry had been entered, even with
      // its own name unreported.
      EXPECT_EQ(path.find("/./"), std::string::npos) << pattern;
      EXPECT_EQ(path.find("/../"), std::string::npos) << pattern;
    }
  }
}

TEST_F(FinderTree, MissingFolderGivesNothingAndNoError) {
  cFindFile finder;
  EventLog log;
  log.attach(finder);
  EXPECT_NO_THROW(search(finder, "*", root + "/missing"));
  // The log also records unreadable folders, so this says as well that a missing folder is not
  // reported as one.
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(log.yields, 0u);
  EXPECT_EQ(finder.sSearchpath(), root + "/missing");
}

// Run as a user whom permission bits bind, since root may list any folder.
TEST_F(FinderTree, AFolderThatCannotBeListedIsReportedAndTheWalkGoesOn) {
  handToUnprivilegedUser(root);
  fs::permissions(root + "/c/c2", fs::perms::none);
  // Carries the events from the callback back to the test as text. Reading begins after
  // runUnprivileged has returned, so the text has to fit into the pipe's buffer, which these few
  // short lines do.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const int status = runUnprivileged([&] {
    cFindFile finder;
    EventLog log;
    log.attach(finder);
    search(finder, "*.mtl", root + "/c");
    std::string text;
    for (const std::string& event : log.events) text += event + "\n";
    // The full write gives status 0 and anything else 1, so a shortened event list fails on the
    // status and not on a puzzling text comparison.
    return ::write(pipeEnds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
  });
  ::close(pipeEnds[1]);
  std::string events;
  char buffer[4096];
  // Ends when read returns 0, which needs every write end to be closed; with this process's own
  // end still open it would wait without end.
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) events.append(buffer, got);
  ::close(pipeEnds[0]);
  // Done ahead of the ASSERT on status, which may leave the test, so that c2 can be listed again
  // by then.
  fs::permissions(root + "/c/c2", fs::perms::owner_all);
  ASSERT_EQ(status, 0);
  // The path is reported with its slash at the end, and the text behind it is strerror of the
  // error number the finder passed on.
  EXPECT_NE(events.find("unreadable " + root + "/c/c2/ Permission denied\n"), std::string::npos) << events;
  EXPECT_EQ(events.find("c/c2/four.mtl"), std::string::npos) << events;
  EXPECT_NE(events.find("match " + root + "/c/c4/six.mtl\n"), std::string::npos) << events;
}

TEST_F(FinderTree, EmptyPatternFindsNothing) {
  cFindFile finder;
  EventLog log;
  log.attach(finder);
  search(finder, "", root);
  EXPECT_TRUE(log.matches().empty());
  // A pattern that fits nothing does not shorten the walk; all 11 folders are still announced.
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "stop"), 11);
}

TEST(cFindFile, EmptySearchpathIsTheRootFolder) {
  cFindFile finder;
  std::vector<std::string> found;
  finder.onMatchFound([&](const std::string& name, const std::string& path) { found.push_back(path + name); });
  // Needed here, since the search starts at "/" and would otherwise run through the whole file
  // system.
  finder.sInclSubfolders(false);
  // Upper case on purpose: the result "/tmp" shows matching without regard to case and the name
  // reported as it is on disk. The test needs a /tmp folder to exist.
  finder.sFileToFind("TMP");
  finder.sStartSearch();
  EXPECT_EQ(found, std::vector<std::string>{"/tmp"});
  EXPECT_EQ(finder.sSearchpath(), "");
}

TEST_F(FinderTree, HiddenEntriesAreReportedWhateverTheFileFlag) {
  std::vector<std::string> first;
  for (const std::int32_t flag : {439, 0, -1, 0x2, 0x10}) {
    cFindFile finder;
    EventLog log;
    log.attach(finder);
    finder.sFileFlag(flag);
    EXPECT_EQ(finder.sFileFlag(), flag);
    search(finder, "*", root);
    // The events under the first flag become the measure for the others, order included.
    if (first.empty()) first = log.events;
    EXPECT_EQ(log.events, first) << flag;
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "match " + root + "/.hidden.mtl"), 1);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "match " + root + "/.hid/seven.mtl"), 1);
  }
}

TEST_F(FinderTree, FolderThatMatchesIsReportedAndEntered) {
  cFindFile finder;
  EventLog log;
  log.attach(finder);
  search(finder, "*.MTL", root);
  const auto folder = std::find(log.events.begin(), log.events.end(), "match " + root + "/b.mtl");
  const auto inside = std::find(log.events.begin(), log.events.end(), "match " + root + "/b.mtl/inside.mtl");
  ASSERT_NE(folder, log.events.end());
  ASSERT_NE(inside, log.events.end());
  // Iterators into one vector compare by position, so this says the folder was reported before
  // what it holds.
  EXPECT_LT(folder, inside);
}

TEST_F(FinderTree, LinksToFoldersAreEnteredButNoFolderOnTheDescentPathAgain) {
  // Seen from their folders, back and sub/up lead to the root, self to loop and to_a to the root's
  // "a". file.lnk leads to a plain file and gone to nothing.
  buildTree(root, {{"loop/back", Kind::Link, ".."},
                   {"loop/self", Kind::Link, "."},
                   {"loop/sub/up", Kind::Link, "../.."},
                   {"loop/to_a", Kind::Link, "../a"},
                   {"loop/file.lnk", Kind::Link, "../notes.txt"},
                   {"loop/gone", Kind::Link, "nowhere"}});
  cFindFile finder;
  EventLog log;
  log.attach(finder);
  search(finder, "*", root);
  std::vector<std::string> belowLoop;
  for (const std::string& path : log.matches())
    if (path.rfind(root + "/loop/", 0) == 0) belowLoop.push_back(path.substr(root.size() + 1));
  // A link on the descent path is still reported as a match, so back, self and up appear here with
  // nothing below them. to_a is entered, because "a" is not an ancestor of loop.
  EXPECT_EQ(belowLoop, (std::vector<std::string>{"loop/back", "loop/file.lnk", "loop/gone", "loop/self", "loop/sub",
                                                 "loop/sub/up", "loop/to_a", "loop/to_a/deep", "loop/to_a/deep/deeper",
                                                 "loop/to_a/deep/deeper/three.mtl", "loop/to_a/deep/two.Mtl",
                                                 "loop/to_a/one.mtl", "loop/to_a/x.txt"}));
  // 11 folders of the tree, loop, and sub, to_a, to_a/deep, to_a/deep/deeper
  // below it; back, self and up lead onto the descent path.
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "stop"), 16);

  // From loop the link back leads to the root, which is not on the descent
  // path yet; the loop folder inside it is.
  cFindFile fromLoop;
  // A separate log, since the counts below concern this second search alone.
  EventLog loopLog;
  loopLog.attach(fromLoop);
  search(fromLoop, "*", root + "/loop");
  const auto matches = loopLog.matches();
  EXPECT_EQ(std::count(matches.begin(), matches.end(), root + "/loop/back/a/one.mtl"), 1);
  EXPECT_EQ(std::count(matches.begin(), matches.end(), root + "/loop/back/loop"), 1);
  for (const std::string& path : matches) EXPECT_EQ(path.find("/back/loop/"), std::string::npos) << path;
  // Never announced: no later StopSearch or the end finds it in sSearchpath.
  for (const std::string& searchpath : loopLog.searchpathAtStop) EXPECT_NE(searchpath, root + "/loop/back/loop");
  EXPECT_NE(fromLoop.sSearchpath(), root + "/loop/back/loop");
  // back, sub and to_a; the 11 folders of the tree below back and again
  // below sub/up; up; deep and deeper below to_a.
  EXPECT_EQ(loopLog.searchpathAtStop.size(), 3u + 11u + 1u + 11u + 2u);
}

// What the listing says of each match, also under the read-ahead workers and
// around a search that a listener starts in the middle of a folder.
TEST_F(FinderTree, AMatchIsARegularFileOnlyWhereTheListingShowsOne) {
  buildTree(root, {{"kinds/file.mtl"},
                   {"kinds/folder.mtl", Kind::Folder},
                   {"kinds/link.mtl", Kind::Link, "file.mtl"},
                   {"kinds/link_to_folder.mtl", Kind::Link, "folder.mtl"}});
  // buildTree has no kind for a pipe, so it is made here; it is neither file, folder nor link.
  ASSERT_EQ(::mkfifo((root + "/kinds/pipe.mtl").c_str(), 0600), 0);
  cFindFile finder;
  std::map<std::string, bool> regular;
  bool nested = false;
  finder.onMatchFound([&](const std::string& name, const std::string& folder) {
    if (!nested && name == "file.mtl" && folder == root + "/kinds/") {
      // Set before the inner searches, because they raise this same listener.
      nested = true;
      cFindFile::NativeText searchpath = finder.sSearchpath();
      search(finder, "*.mtl", root + "/kinds/folder.mtl");  // finds nothing: an empty folder
      // Reports link.mtl, which is not a regular file, right before the outer match is asked about
      // again. The answer for file.mtl must not be left over from this inner match.
      search(finder, "link.mtl", root + "/kinds");
      // The outer walk goes on after the listener returns, so the pattern and the path that the
      // inner searches replaced are put back.
      finder.sFileToFind("*.mtl");
      finder.sSearchpath(searchpath);
    }
    regular[folder + name] = finder.matchIsRegularFile();
  });
  search(finder, "*.mtl", root);
  const std::string kinds = root + "/kinds/";
  // operator[] adds false for a missing key, so an unreported file fails here. The checks for
  // false use at(), which throws instead; otherwise a match that never came would pass as not
  // regular.
  EXPECT_TRUE(regular[kinds + "file.mtl"]);
  EXPECT_TRUE(regular[root + "/a/one.mtl"]);
  EXPECT_TRUE(regular[root + "/a/deep/deeper/three.mtl"]);
  for (const char* other : {"folder.mtl", "link.mtl", "link_to_folder.mtl", "pipe.mtl"})
    EXPECT_FALSE(regular.at(kinds + other)) << other;
  EXPECT_FALSE(regular.at(root + "/b.mtl"));
  // With the search over there is no current match, and the answer is false even though regular
  // files were found.
  EXPECT_FALSE(finder.matchIsRegularFile());
}

TEST_F(FinderTree, DeepTreeIsSearchedToTheBottom) {
  std::string chain;
  std::vector<Node> nodes;
  for (int level = 0; level < 150; ++level) {
    chain += "d/";
    // Each level holds one file, so the 150 matches show that no level was passed over.
    nodes.push_back({"deep/" + chain + "x.mtl"});
  }
  buildTree(root, nodes);
  const std::size_t descriptorsBefore = openDescriptors();
  std::size_t descriptorsAtBottom = 0;
  cFindFile finder;
  std::vector<std::string> found;
  finder.onMatchFound([&](const std::string& name, const std::string& path) {
    found.push_back(path + name);
    // Taken at every match, so the peak counts wherever on the way down it occurs.
    descriptorsAtBottom = std::max(descriptorsAtBottom, openDescriptors());
  });
  search(finder, "*.mtl", root + "/deep");
  ASSERT_EQ(found.size(), 150u);
  // Each folder has one sub-folder and its own match comes first, so the last match is the deepest
  // file.
  EXPECT_EQ(found.back(), root + "/deep/" + chain + "x.mtl");
  // chain ends in "/", which the search path of an entered folder does not have.
  EXPECT_EQ(finder.sSearchpath(), root + "/deep/" + chain.substr(0, chain.size() - 1));
  // Only so many folders stay open however deep the walk goes.
  EXPECT_LE(descriptorsAtBottom, descriptorsBefore + 70);
}

TEST_F(FinderTree, NamesThatAreNoUtf8OrHoldANewlineReachTheHostUnchanged) {
  // The third name has a slash in it, so the odd bytes there belong to a folder and the test
  // covers the path as well as the name.
  const std::vector<std::string> names = {"new\nline.mtl", "\xff\xfe.mtl", "bad\xc3(\x80/x.mtl", "tab\there.mtl"};
  std::vector<Node> nodes;
  for (const std::string& name : names) nodes.push_back({"odd/" + name});
  buildTree(root, nodes);
  cFindFile finder;
  std::vector<std::string> found;
  finder.onMatchFound([&](const std::string& name, const std::string& path) { found.push_back(path + name); });
  search(finder, "*.mtl", root + "/odd");
  std::vector<std::string> expected;
  for (const std::string& name : names) expected.push_back(root + "/odd/" + name);
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  for (const std::string& path : found) {
    struct stat st;
    // Success means the reported bytes name the entry on disk exactly; a replaced or dropped byte
    // would lead to no file.
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  }
}

struct PatternCase {
  const char* name;
  std::string pattern;
  // Bare names, as all candidates lie in the single folder "m".
  std::set<std::string> matches;
};
void PrintTo(const PatternCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.name, out); }

class PatternCases : public FinderTree, public testing::WithParamInterface<PatternCase> {};

TEST_P(PatternCases, WildcardsMatchLettersInEitherCase) {
  // The literal before "b" is split because a hex escape takes in every hex digit that follows:
  // "\xa4b" would be read as one escape.
  buildTree(root, {{"m/a.mtl"}, {"m/B.MTL"}, {"m/c.Mtl"}, {"m/d.mtlx"}, {"m/e.mtl.bak"}, {"m/f_mtl"},
                   {"m/\xc3\x84rger.mtl"}, {"m/\xc3\xa4rger.txt"}, {"m/\xd0\x96\xd0\xa3\xd0\x9a"}, {"m/abxbc"},
                   {"m/acb"}, {"m/\xff.dat"}, {"m/\xc3\xa4" "b"}});
  cFindFile finder;
  std::set<std::string> found;
  finder.onMatchFound([&](const std::string& name, const std::string&) { found.insert(name); });
  search(finder, GetParam().pattern, root + "/m");
  EXPECT_EQ(found, GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    FinderTree, PatternCases,
    testing::Values(PatternCase{"StarExtension", "*.mtl", {"a.mtl", "B.MTL", "c.Mtl", "\xc3\x84rger.mtl"}},
                    PatternCase{"UpperCasePattern", "*.MTL", {"a.mtl", "B.MTL", "c.Mtl", "\xc3\x84rger.mtl"}},
                    PatternCase{"QuestionMarks", "?.mTl", {"a.mtl", "B.MTL", "c.Mtl"}},
                    PatternCase{"StarInTheMiddle", "*mtl*", {"a.mtl", "B.MTL", "c.Mtl", "d.mtlx", "e.mtl.bak", "f_mtl",
                                                             "\xc3\x84rger.mtl"}},
                    PatternCase{"BackTracking", "a*b*c", {"abxbc"}},
                    PatternCase{"NoWildcard", "ACB", {"acb"}},
                    PatternCase{"LatinUmlautInEitherCase", "\xc3\xa4*", {"\xc3\x84rger.mtl", "\xc3\xa4rger.txt", "\xc3\xa4" "b"}},
                    PatternCase{"CyrillicInEitherCase", "\xd0\xb6\xd1\x83*", {"\xd0\x96\xd0\xa3\xd0\x9a"}},
                    PatternCase{"QuestionMarkIsOneCharacterNotOneByte", "??", {"\xc3\xa4" "b"}},
                    PatternCase{"ByteThatIsNoUtf8MatchesItself", "\xff.*", {"\xff.dat"}},
                    PatternCase{"Empty", "", {}}),
    [](const testing::TestParamInfo<PatternCase>& info) { return info.param.name; });

TEST_F(FinderTree, ListenerThatChangesThePatternOrDescentAffectsOnlyFoldersEnteredLater) {
  cFindFile finder;
  EventLog log;
  log.attach(finder);
  // Attached behind the log's listener. The change is made at the first match in the top folder,
  // so the other three top matches show that the pattern in use there is kept.
  finder.onMatchFound([&](const std::string&, const std::string&) {
    finder.sFileToFind("*.txt");
    finder.sInclSubfolders(false);
  });
  search(finder, "*.mtl", root);
  // The top folder keeps its own pattern and descends; the folders below it
  // use "*.txt" and do not descend.
  EXPECT_EQ(log.matches(), under({"top.mtl", "TOP2.MTL", ".hidden.mtl", "b.mtl", "a/x.txt"}));
  // One stop for each folder directly below the root: a, b.mtl, c, .hid and empty. Those folders
  // were entered with descent off and add none.
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "stop"), 5);
  EXPECT_EQ(finder.sFileToFind(), "*.txt");
}

TEST_F(FinderTree, SearchStartedFromAListenerOrTheYieldRunsInsideAndTheOuterGoesOn) {
  const ReferenceWalk outer("*.mtl", root);
  const ReferenceWalk inner("*.mtl", root + "/c");

  // A stop comes between two folders, while the first yield comes in the middle of listing the
  // root; the outer walk has to survive both.
  for (const bool fromYield : {false, true}) {
    cFindFile finder;
    EventLog log;
    log.attach(finder);
    bool started = false;
    std::size_t innerFrom = 0, innerTo = 0;
    const auto nested = [&] {
      // The inner search raises the same callback, so without this guard it would start searches
      // inside searches without end.
      if (started) return;
      started = true;
      const std::string pattern = finder.sFileToFind();
      innerFrom = log.events.size();
      finder.sSearchpath(root + "/c");
      finder.sStartSearch();
      innerTo = log.events.size();
      // Folders entered later take the pattern set at that time, so it is put back. The search
      // path is left at the inner search's last folder, and the outer walk must go on without
      // relying on it.
      finder.sFileToFind(pattern);
    };
    if (fromYield) {
      finder.setYield([&] {
        ++log.yields;
        nested();
      });
    } else {
      // Runs after the log's own listener, so the outer "stop" is written before innerFrom is
      // taken and stays with the outer events.
      finder.onStopSearch([&](bool&) { nested(); });
    }
    search(finder, "*.mtl", root);
    ASSERT_TRUE(started);
    // Copied before the erase, which removes these events; what remains must be the outer walk as
    // if nothing had run inside it.
    std::vector<std::string> innerEvents(log.events.begin() + innerFrom, log.events.begin() + innerTo);
    log.events.erase(log.events.begin() + innerFrom, log.events.begin() + innerTo);
    EXPECT_EQ(innerEvents, inner.events) << fromYield;
    EXPECT_EQ(log.events, outer.events) << fromYield;
    EXPECT_EQ(finder.sSearchpath(), outer.searchpath);
  }
}

TEST_F(FinderTree, ListenersRunInAttachOrderAndMayDetachOrAttach) {
  cFindFile finder;
  std::vector<std::string> calls;
  // Declared ahead of the listeners, which capture it by reference and read it when called; by
  // then the return value of onMatchFound has been stored.
  cFindFile::ListenerId second = 0;
  bool attachedLate = false;
  cFindFile::ListenerId third = 0;
  finder.onMatchFound([&](const std::string& name, const std::string&) {
    calls.push_back("first " + name);
    if (!attachedLate) {
      attachedLate = true;
      // A listener added during an event first hears the next one: "late" is missing for x.txt and
      // present for one.mtl.
      finder.onMatchFound([&](const std::string& n, const std::string&) { calls.push_back("late " + n); });
      // Takes effect within the running event: third is detached before its turn comes, so it
      // appears in no call at all.
      EXPECT_TRUE(finder.detach(third));
    }
  });
  second = finder.onMatchFound([&](const std::string& name, const std::string&) {
    calls.push_back("second " + name);
    EXPECT_TRUE(finder.detach(second));
  });
  third = finder.onMatchFound([&](const std::string& name, const std::string&) { calls.push_back("third " + name); });
  std::vector<bool> seen;
  finder.onStopSearch([&](bool& Cancel) {
    seen.push_back(Cancel);
    // The next listener receives the same flag and sees true. It also ends each search at its
    // first stop, so "deep" is not entered and each of the two searches adds the pair false, true.
    Cancel = true;
  });
  finder.onStopSearch([&](bool& Cancel) { seen.push_back(Cancel); });
  finder.sInclSubfolders(true);
  search(finder, "*.txt", root + "/a");
  search(finder, "*.mtl", root + "/a");
  EXPECT_EQ(calls, (std::vector<std::string>{"first x.txt", "second x.txt", "first one.mtl", "late one.mtl"}));
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));
  // It detached itself during the first search, so a second attempt finds nothing; an id not in
  // use gives false as well.
  EXPECT_FALSE(finder.detach(second));
  EXPECT_FALSE(finder.detach(12345));
}

struct FailureCase {
  const char* name;
  // Attaches what fails on the n-th call; returns nothing.
  std::function<void(cFindFile& finder, std::function<void()> fail)> arrange;
};
void PrintTo(const FailureCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.name, out); }

class FailureCases : public FinderTree, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailureCases, AnyFailureInsideGivesOneFindErrorWithNoDescriptorLeft) {
  const std::size_t descriptorsBefore = openDescriptors();
  cFindFile finder;
  std::size_t eventsAfterFailure = 0;
  bool failed = false;
  std::string searchpathAtFailure;
  // Adds 1 for an event after the failure and 0 before. These two listeners are attached ahead of
  // the failing one and so run first: the event that fails is itself not counted.
  finder.onMatchFound([&](const std::string&, const std::string&) { eventsAfterFailure += failed; });
  finder.onStopSearch([&](bool&) { eventsAfterFailure += failed; });
  // What arrange receives as fail notes the state first and then throws, so each case leaves
  // failed and searchpathAtFailure set whatever exception leaves its listener.
  GetParam().arrange(finder, [&] {
    failed = true;
    searchpathAtFailure = finder.sSearchpath();
    throw std::runtime_error("listener failed");
  });
  finder.sFileToFind("*.mtl");
  finder.sSearchpath(root);
  try {
    finder.sStartSearch();
    // Reached when sStartSearch returns normally; an exception of another type would pass the
    // catch and fail the test.
    ADD_FAILURE() << "no error";
  } catch (const FindError& error) {
    EXPECT_EQ(error.number(), 9999);
    EXPECT_EQ(error.source(), "cFindFile:sStartSearch Method");
    EXPECT_EQ(error.description(), "Fehler bei sStartSearch");
  }
  EXPECT_TRUE(failed);
  EXPECT_EQ(eventsAfterFailure, 0u);
  // A failed search leaves the path where it was and does not go back to the folder it started
  // from.
  EXPECT_EQ(finder.sSearchpath(), searchpathAtFailure);
  // The finder still exists here, while the count to compare with was taken before it was made, so
  // a descriptor it held on to would show.
  EXPECT_EQ(openDescriptorsSettledTo(descriptorsBefore), descriptorsBefore);
}

// Calls fail on the n-th call of the returned function.
std::function<void()> onCall(int n, std::function<void()> fail) {
  // The count lives in the function object, so a copy goes on with a count of its own. It fails on
  // call n alone and lets later calls pass.
  return [n, fail, calls = 0]() mutable {
    if (++calls == n) fail();
  };
}

INSTANTIATE_TEST_SUITE_P(
    FinderTree, FailureCases,
    testing::Values(
        FailureCase{"MatchFoundDeepInTheTree",
                    [](cFindFile& finder, std::function<void()> fail) {
                      finder.onMatchFound([fail](const std::string&, const std::string& path) {
                        // "deeper" lies three levels below the root, so the error has to pass
                        // through several unfinished folders.
                        if (path.find("/deeper/") != std::string::npos) fail();
                      });
                    }},
        FailureCase{"StopSearch",
                    [](cFindFile& finder, std::function<void()> fail) {
                      // The fifth of the 11 stops, so folders have been searched before it and
                      // others are still waiting.
                      auto call = onCall(5, fail);
                      finder.onStopSearch([call](bool&) mutable { call(); });
                    }},
        FailureCase{"Yield",
                    [](cFindFile& finder, std::function<void()> fail) {
                      // A full search for "*.mtl" in this tree yields 60 times, 48 listed entries
                      // and 12 matches. The root takes the first 15, so call 40 falls in a
                      // sub-folder.
                      auto call = onCall(40, fail);
                      finder.setYield([call]() mutable { call(); });
                    }},
        FailureCase{"ThrowOfSomethingElse",
                    [](cFindFile& finder, std::function<void()> fail) {
                      finder.onStopSearch([fail, calls = 0](bool&) mutable {
                        if (++calls < 3) return;
                        try {
                          // Called for the notes it takes; its exception is swallowed so that the
                          // int below is what reaches the finder. The int does not derive from
                          // std::exception and must still come out as a FindError.
                          fail();
                        } catch (...) {
                        }
                        throw 42;
                      });
                    }},
        FailureCase{"NestedSearchThatFails",
                    [](cFindFile& finder, std::function<void()> fail) {
                      finder.onStopSearch([&finder, fail, nested = false](bool&) mutable {
                        if (nested) fail();
                        nested = true;
                        // The inner search raises this listener again, now with nested set, and
                        // fails. Its error then leaves the listener into the outer search, and the
                        // caller must still get one FindError with the same number and texts.
                        finder.sStartSearch();
                      });
                    }}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
