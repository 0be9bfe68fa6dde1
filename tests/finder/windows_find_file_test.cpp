// The finder on Windows: wide names, either slash, case-blind patterns, and
// links and junctions that lead back up the tree.
#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "finder/find_file.h"
#include "finder/wildcard.h"
#include "temp_folder.h"

using namespace quendrova;
namespace fs = std::filesystem;

namespace {

// An ofstream makes no folders, so the parents come first; a test can then name a file at any
// depth. Each file holds one byte.
void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file).put('x');
}

// Every event in order: "match <full path>", "stop" and "unreadable <folder>".
std::vector<std::wstring> walk(const std::wstring& folder, const std::wstring& pattern, bool descend = true) {
  cFindFile finder;
  std::vector<std::wstring> events;
  // No separator is put between path and name: the expected full paths hold only if the path
  // handed over ends with one.
  finder.onMatchFound([&](const std::wstring& name, const std::wstring& path) { events.push_back(L"match " + path + name); });
  // The flag is left as it came, so the walk goes on and the event marks just the moment of the
  // call.
  finder.onStopSearch([&](bool&) { events.push_back(L"stop"); });
  finder.onFolderUnreadable([&](const std::wstring& path, int) { events.push_back(L"unreadable " + path); });
  finder.sSearchpath(folder);
  finder.sFileToFind(pattern);
  finder.sInclSubfolders(descend);
  // The handlers write into the local events, so they are set before the start, and all calls must
  // be over when this returns.
  finder.sStartSearch();
  return events;
}

// Makes link a junction to the folder target (absolute); false where the
// system cannot.
bool makeJunction(const std::wstring& link, const std::wstring& target) {
  // A junction starts as an empty folder. A link that already exists ends here with false.
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  // Backup semantics are what lets CreateFileW open a folder at all; the reparse flag opens the
  // folder itself and not what it may lead to.
  HANDLE handle = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // The substitute name is the one the system follows, and it needs the NT prefix; the plain
  // target is stored after it as the name to show.
  const std::wstring substitute = LR"(\??\)" + target;
  // REPARSE_DATA_BUFFER's mount point form: tag, sizes, then both names.
  std::vector<char> data(8 + 8 + (substitute.size() + 1 + target.size() + 1) * sizeof(wchar_t));
  // Offsets are in bytes. For the target C:\t (4 characters) the substitute has 8, so data takes
  // 16 + (9 + 5) * 2 = 44 bytes, the length field is 36, and the second name lies at offset 18
  // with length 8.
  auto put16 = [&](std::size_t at, std::size_t value) {
    const auto v = static_cast<std::uint16_t>(value);
    std::memcpy(data.data() + at, &v, 2);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(data.data(), &tag, 4);
  // The length leaves out the 8 bytes of tag, length and reserved field; the reserved one stays
  // zero from the vector.
  put16(4, data.size() - 8);
  put16(8, 0);
  // Name lengths leave out the closing null, while the offset of the second name has to step over
  // it.
  put16(10, substitute.size() * sizeof(wchar_t));
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));
  put16(14, target.size() * sizeof(wchar_t));
  std::memcpy(data.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(data.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), target.c_str(),
              (target.size() + 1) * sizeof(wchar_t));
  DWORD returned = 0;
  const bool made = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()),
                                      nullptr, 0, &returned, nullptr);
  ::CloseHandle(handle);
  // Without the reparse data the link is a plain empty folder, which is taken away again. The
  // handle shares nothing, so it has to be closed before.
  if (!made) ::RemoveDirectoryW(link.c_str());
  return made;
}

// Cuts the 6 characters of "match " and sorts by code unit, so capitals come before small letters
// and Ü after both: TOP2.MTL, a\..., top.mtl, Ünïcode.
std::vector<std::wstring> matches(const std::vector<std::wstring>& events) {
  std::vector<std::wstring> found;
  for (const auto& event : events)
    if (event.rfind(L"match ", 0) == 0) found.push_back(event.substr(6));
  std::sort(found.begin(), found.end());
  return found;
}

// Seven files, six of them .mtl in mixed case, and four folders below the root. The tests count on
// these numbers, so a new file or folder here changes what they expect.
class WindowsTree : public testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* file : {L"top.mtl", L"TOP2.MTL", L"notes.txt", L"a\\one.mtl", L"a\\deep\\two.Mtl",
                                L"Ünïcode 中文\\Stähl.mtl", L"Ünïcode 中文\\Ελληνικά.MTL"})
      touch(temp.path() / file);
    // A folder without files still adds a stop event.
    fs::create_directory(temp.path() / L"empty");
  }
  std::wstring root() const { return temp.path().native(); }  // no trailing separator
  TempFolder temp;
};

}  // namespace

TEST_F(WindowsTree, MatchesOfAFolderComeBeforeItsSubFoldersAndPathsJoinWithBackslashes) {
  const auto events = walk(root(), L"*.mtl");
  const std::wstring top = root() + L"\\";
  EXPECT_EQ(matches(events), (std::vector<std::wstring>{top + L"TOP2.MTL", top + L"a\\deep\\two.Mtl", top + L"a\\one.mtl",
                                                         top + L"top.mtl", top + L"Ünïcode 中文\\Stähl.mtl",
                                                         top + L"Ünïcode 中文\\Ελληνικά.MTL"}));
  // The two top matches first, before any folder's.
  ASSERT_GE(events.size(), 2u);
  // The search starts behind "match " and the root with its backslash; a further backslash would
  // mean a file from a sub folder.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(events[i].find(L'\\', 6 + top.size()), std::wstring::npos) << i;
  EXPECT_EQ(std::count(events.begin(), events.end(), L"stop"), 4);  // before a, empty, Ünïcode 中文 and a\deep
}

TEST_F(WindowsTree, EitherSlashAndATrailingOneGiveTheSameWalk) {
  std::wstring forward = root();
  std::replace(forward.begin(), forward.end(), L'\\', L'/');
  const auto expected = matches(walk(root(), L"*"));
  EXPECT_EQ(matches(walk(root() + L"\\", L"*")), expected);
  std::vector<std::wstring> viaForward = matches(walk(forward + L"/", L"*"));
  // The slashes are evened out first, so the test leaves open which kind the paths carry.
  for (auto& path : viaForward) std::replace(path.begin(), path.end(), L'/', L'\\');
  EXPECT_EQ(viaForward, expected);
}

TEST_F(WindowsTree, PatternsFoldCaseInEveryScript) {
  EXPECT_EQ(matches(walk(root(), L"STÄHL.*")), (std::vector<std::wstring>{root() + L"\\Ünïcode 中文\\Stähl.mtl"}));
  EXPECT_EQ(matches(walk(root(), L"ελληνικά.mtl")), (std::vector<std::wstring>{root() + L"\\Ünïcode 中文\\Ελληνικά.MTL"}));
  EXPECT_EQ(matches(walk(root(), L"*.txt", false)), (std::vector<std::wstring>{root() + L"\\notes.txt"}));
}

// wchar_t has 16 bits here, so U+1F600 takes two units and the question mark must take both; "ab"
// shows that it does not simply take two units.
TEST(WindowsWildcard, SurrogatePairsAreOneCharacter) {
  const finder::WildcardPattern one(std::wstring_view(L"?.mtl"));
  EXPECT_TRUE(one.matches(std::wstring_view(L"\U0001F600.mtl")));
  EXPECT_TRUE(one.matches(std::wstring_view(L"a.MTL")));
  EXPECT_FALSE(one.matches(std::wstring_view(L"ab.mtl")));
}

TEST_F(WindowsTree, MissingFolderGivesNothingAndNoError) {
  // The whole event list is empty, so there is neither a stop nor an unreadable event.
  EXPECT_TRUE(walk(root() + L"\\missing", L"*").empty());
}

TEST_F(WindowsTree, ALongPathIsWalked) {
  std::wstring deep = root();
  // Twelve folders of 31 characters with their separator add 372 to the root, past the 260 of
  // MAX_PATH.
  for (int i = 0; i < 12; ++i) deep += L"\\" + std::wstring(30, static_cast<wchar_t>(L'a' + i));
  ASSERT_GT(deep.size(), 300u);
  // The prefix lifts the length limit for the test's own calls. The walk gets the root without it,
  // and the paths it reports must not show it either.
  ASSERT_TRUE(fs::create_directories(LR"(\\?\)" + deep));
  touch(fs::path(LR"(\\?\)" + deep) / L"far.mtl");
  EXPECT_EQ(matches(walk(root(), L"far.mtl")), (std::vector<std::wstring>{deep + L"\\far.mtl"}));
}

// A junction (or a symbolic link to a folder) back up the tree is not walked
// into again, so that the walk ends.
TEST_F(WindowsTree, ALinkBackUpTheTreeEndsTheWalk) {
  const std::wstring link = root() + L"\\a\\deep\\back";
  if (!::CreateSymbolicLinkW(link.c_str(), root().c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* unprivileged */))
    GTEST_SKIP() << "this system makes no links to folders (error " << ::GetLastError() << ")";
  const auto found = matches(walk(root(), L"*.mtl"));
  EXPECT_EQ(std::count(found.begin(), found.end(), root() + L"\\top.mtl"), 1);
  // Each .mtl file of the tree once: a second round through the link would add to the six.
  EXPECT_EQ(found.size(), 6u);
}

TEST_F(WindowsTree, AJunctionBackUpTheTreeEndsTheWalk) {
  if (!makeJunction(root() + L"\\a\\loop", root()))
    GTEST_SKIP() << "this system makes no junctions (error " << ::GetLastError() << ")";
  const auto found = matches(walk(root(), L"*.mtl"));
  EXPECT_EQ(std::count(found.begin(), found.end(), root() + L"\\top.mtl"), 1);
  EXPECT_EQ(found.size(), 6u);
}
