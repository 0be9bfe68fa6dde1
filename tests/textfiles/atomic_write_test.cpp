#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "temp_folder.h"
#include "unprivileged.h"
#include "textfiles/files.h"

using namespace quendrova;
namespace fs = std::filesystem;

namespace {

std::size_t entryCount(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(AtomicWrite, CreatesAndReplaces) {
  TempFolder folder;
  const auto target = folder / "a.mtl";
  writeFileAtomically(target, "first");
  EXPECT_EQ(readBytes(target), "first");
  writeFileAtomically(target, "second");
  EXPECT_EQ(readBytes(target), "second");
  EXPECT_EQ(entryCount(folder.path()), 1u);
}

TEST(AtomicWrite, KeepsPermissionBitsOfAnExistingFile) {
  TempFolder folder;
  const auto target = folder.write("a.mtl", "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  writeFileAtomically(target, "new");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(AtomicWrite, NewFileGetsTheUsualModeNotThePrivateOneOfTheTemporary) {
  TempFolder folder;
  const mode_t old = ::umask(022);
  writeFileAtomically(folder / "a.mtl", "x");
  ::umask(old);
  EXPECT_EQ(fs::status(folder / "a.mtl").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST(AtomicWrite, ReplacesTheFileBehindASymbolicLinkAndKeepsTheLink) {
  TempFolder folder;
  fs::create_directory(folder / "real");
  folder.write("real/a.mtl", "old");
  fs::create_symlink("real/a.mtl", folder / "link.mtl");
  writeFileAtomically(folder / "link.mtl", "new");
  EXPECT_TRUE(fs::is_symlink(folder / "link.mtl"));
  EXPECT_EQ(readBytes(folder / "real" / "a.mtl"), "new");
  EXPECT_EQ(entryCount(folder / "real"), 1u);
}

struct FailingTarget {
  const char* name;
  std::string relative;  // below a folder holding "folder/inner" and "file"
  int expectedError;
};

void PrintTo(const FailingTarget& c, std::ostream* os) { *os << c.name; }

class AtomicWriteFailure : public testing::TestWithParam<FailingTarget> {};

TEST_P(AtomicWriteFailure, LeavesEverythingAsItWasAndNamesThePath) {
  TempFolder folder;
  fs::create_directories(folder / "folder" / "inner");
  folder.write("file", "keep me");
  const auto target = folder / GetParam().relative;
  try {
    writeFileAtomically(target, "new bytes");
    FAIL() << "no failure";
  } catch (const FileError& e) {
    EXPECT_EQ(e.code().value(), GetParam().expectedError) << e.what();
    EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos);
  }
  EXPECT_EQ(readBytes(folder / "file"), "keep me");
  EXPECT_EQ(entryCount(folder.path()), 2u);
  EXPECT_EQ(entryCount(folder / "folder"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, AtomicWriteFailure,
                         testing::Values(FailingTarget{"onto_a_folder", "folder", EISDIR},
                                         FailingTarget{"into_a_missing_folder", "missing/a.mtl", ENOENT},
                                         FailingTarget{"below_a_file", "file/a.mtl", ENOTDIR},
                                         FailingTarget{"folder_with_trailing_separator", "folder/", EISDIR}),
                         [](const auto& info) { return std::string(info.param.name); });

// As a user whom the permission bits bind: root may write into any folder.
TEST(AtomicWrite, ReadOnlyFolderIsReported) {
  TempFolder folder;
  const auto target = folder.write("a.mtl", "old");
  handToUnprivilegedUser(folder.path());
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const int status = runUnprivileged([&] {
    try {
      writeFileAtomically(target, "new");
    } catch (const FileError&) {
      return 0;
    }
    return 1;
  });
  fs::permissions(folder.path(), fs::perms::owner_all);
  EXPECT_EQ(status, 0) << "the write did not fail with a FileError";
  EXPECT_EQ(readBytes(target), "old");
  EXPECT_EQ(entryCount(folder.path()), 1u);
}

