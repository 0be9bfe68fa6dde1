/*
 * Checks how a path is assigned to the drive that holds it. The prefix search runs on fixed lists
 * of drives and needs no real folders. The tests of the mounted drives ask the running system
 * instead, with drive letters on Windows and mount points elsewhere.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "textfiles/drives.h"

namespace quendrova {
namespace {

namespace fs = std::filesystem;

struct PrefixCase {
  const char* name;
  const char* path;
  const char* drive;  // "" when no drive holds the path
};

void PrintTo(const PrefixCase& c, std::ostream* out) { *out << c.name; }

class LongestDrivePrefix : public ::testing::TestWithParam<PrefixCase> {};

// Folders compared whole: "/mnt/data" does not hold "/mnt/database".
TEST_P(LongestDrivePrefix, IsTheLongestDriveFolderThatHoldsThePath) {
  const std::vector<fs::path> drives{"/mnt", "/mnt/data", "/media/usb stick"};
  // An empty expected string becomes an empty path, which is the answer when no drive holds the
  // path.
  EXPECT_EQ(longestDrivePrefix(drives, GetParam().path), fs::path(GetParam().drive));
}

// For "/mnt/database/a.mtl" the text "/mnt/data" matches as characters but not as a folder, so the
// shorter "/mnt" wins. "/mnt/data/x/../" leads back to "/mnt/data" once its dots are resolved.
INSTANTIATE_TEST_SUITE_P(Table, LongestDrivePrefix,
                         ::testing::Values(PrefixCase{"the_drive_itself", "/mnt/data", "/mnt/data"},
                                           PrefixCase{"below_the_longer", "/mnt/data/steel.mtl", "/mnt/data"},
                                           PrefixCase{"a_name_that_only_starts_alike", "/mnt/database/a.mtl", "/mnt"},
                                           PrefixCase{"trailing_slash_and_dots", "/mnt/data/x/../", "/mnt/data"},
                                           PrefixCase{"blank_in_the_drive", "/media/usb stick/a.mtl", "/media/usb stick"},
                                           PrefixCase{"on_no_drive", "/home/a.mtl", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LongestDrivePrefix, TheRootHoldsEveryPath) {
  // The root already ends in its separator, so a comparison that expects another one behind the
  // drive would miss "/home/a.mtl".
  EXPECT_EQ(longestDrivePrefix({"/", "/mnt"}, "/home/a.mtl"), fs::path("/"));
  EXPECT_EQ(longestDrivePrefix({"/", "/mnt"}, "/mnt/a.mtl"), fs::path("/mnt"));
}

#ifdef _WIN32
TEST(Drives, AreLettersWithTheirRoots) {
  const std::vector<fs::path> drives = mountedDrives();
  EXPECT_NE(std::find(drives.begin(), drives.end(), fs::path(L"C:")), drives.end());
  // The letter comes back in upper case, so it compares equal to the entries of mountedDrives.
  EXPECT_EQ(driveOf(L"c:\\Werkstoffe\\stahl.mtl"), fs::path(L"C:"));
  EXPECT_EQ(driveOf(L"D:/a.mtl"), fs::path(L"D:"));
  // On Windows "C:" alone means the current folder of that drive; only with the backslash does it
  // name the root.
  EXPECT_EQ(driveRoot(L"C:"), fs::path(L"C:\\"));
}
#else
TEST(Drives, AreMountPointsThatHoldTheirPaths) {
  const std::vector<fs::path> drives = mountedDrives();
  EXPECT_NE(std::find(drives.begin(), drives.end(), fs::path("/")), drives.end());
  EXPECT_TRUE(std::is_sorted(drives.begin(), drives.end()));
  for (const fs::path& drive : drives) EXPECT_TRUE(fs::is_directory(drive)) << drive;
  const fs::path temp = fs::temp_directory_path();
  // The file and its folders need not exist: the drive is still found, and must be one of those
  // listed.
  const fs::path home = driveOf(temp / "no/such/file.mtl");
  EXPECT_NE(std::find(drives.begin(), drives.end(), home), drives.end()) << home;
  // With home as the only candidate, the result is either home or empty, so this proves that home
  // really holds the temporary folder.
  EXPECT_EQ(longestDrivePrefix({home}, temp), home);
  EXPECT_EQ(driveRoot(home), home);
  EXPECT_EQ(driveOf("/"), fs::path("/"));
}
#endif

}  // namespace
}  // namespace quendrova
