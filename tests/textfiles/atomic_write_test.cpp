/*
 * Checks that writing a file over another leaves either the whole old or the whole new contents,
 * with no temporary file beside it. One suite runs the same tests through both ways of writing,
 * and a table of impossible targets checks the error and that nothing changed. The POSIX tests add
 * a folder without write permission, children killed in the middle of a write, and the separate
 * steps of a pending write. Most of them judge by the target's bytes together with the number of
 * entries in its folder, where a forgotten temporary shows up.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif
#ifndef _WIN32
#include <sys/stat.h>
#endif
#ifndef _WIN32
#include <sys/wait.h>
#endif
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "temp_folder.h"
#ifndef _WIN32
#include "unprivileged.h"
#endif
#include "textfiles/files.h"
#ifndef _WIN32
#include "textfiles/pending_write.h"
#endif

using namespace quendrova;
namespace fs = std::filesystem;

namespace {

// Counts direct entries, names with a leading dot included, so a hidden temporary raises the
// result; the contents of subfolders do not count.
std::size_t entryCount(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

// The two ways to the same result: an unnamed temporary file, and the named
// one of file systems that have no unnamed files.
struct WriteWay {
  const char* name;
  void (*write)(const fs::path&, std::string_view);
};

void PrintTo(const WriteWay& w, std::ostream* os) { *os << w.name; }

void writeUnnamed(const fs::path& target, std::string_view bytes) { writeFileAtomically(target, bytes); }

class AtomicWriteWay : public testing::TestWithParam<WriteWay> {
 protected:
  // Inside the tests this member hides the POSIX write() from unistd.h, so a plain write(target,
  // ...) goes through the way under test.
  void write(const fs::path& target, std::string_view bytes) { GetParam().write(target, bytes); }
};

TEST_P(AtomicWriteWay, CreatesAndReplaces) {
  TempFolder folder;
  const auto target = folder / "a.mtl";
  write(target, "first");
  EXPECT_EQ(readBytes(target), "first");
  write(target, "second");
  EXPECT_EQ(readBytes(target), "second");
  // A second entry here would be a temporary left by one of the two writes.
  EXPECT_EQ(entryCount(folder.path()), 1u);
}

#ifndef _WIN32  // POSIX only; the Windows counterpart is in windows_*_test.cpp
TEST_P(AtomicWriteWay, KeepsPermissionBitsOfAnExistingFile) {
  TempFolder folder;
  const auto target = folder.write("a.mtl", "old");
  // Mode 0640 differs from both 0600, usual for a private temporary, and 0644, usual for a new
  // file, so a mode that was not carried over is noticed.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  write(target, "new");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}
#endif

#ifndef _WIN32  // POSIX only; the Windows counterpart is in windows_*_test.cpp
TEST_P(AtomicWriteWay, NewFileGetsTheUsualModeNotThePrivateOneOfTheTemporary) {
  TempFolder folder;
  // The umask belongs to the whole process, so it is fixed for this one write and put back at
  // once; 0666 without 022 gives the 0644 expected below.
  const mode_t old = ::umask(022);
  write(folder / "a.mtl", "x");
  ::umask(old);
  EXPECT_EQ(fs::status(folder / "a.mtl").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}
#endif

#ifndef _WIN32  // POSIX only; the Windows counterpart is in windows_*_test.cpp
TEST_P(AtomicWriteWay, ReplacesTheFileBehindASymbolicLinkAndKeepsTheLink) {
  TempFolder folder;
  fs::create_directory(folder / "real");
  folder.write("real/a.mtl", "old");
  // The link text is relative and resolves from the link's own folder, so it leads to real/a.mtl
  // whatever the working directory is.
  fs::create_symlink("real/a.mtl", folder / "link.mtl");
  write(folder / "link.mtl", "new");
  EXPECT_TRUE(fs::is_symlink(folder / "link.mtl"));
  EXPECT_EQ(readBytes(folder / "real" / "a.mtl"), "new");
  EXPECT_EQ(entryCount(folder / "real"), 1u);
}
#endif

INSTANTIATE_TEST_SUITE_P(Ways, AtomicWriteWay,
                         testing::Values(WriteWay{"unnamed", writeUnnamed},
                                         WriteWay{"named", detail::writeFileAtomicallyThroughNamedFile}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailingTarget {
  const char* name;
  std::string relative;  // below a folder holding "folder/inner" and "file"
  // Compared with the raw value of the exception's code: an errno number or, for the two constants
  // below, a Windows error number on Windows.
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
  // The two entries are "folder" and "file", and the one inside "folder" is "inner"; a temporary
  // left in either place would raise a count.
  EXPECT_EQ(entryCount(folder.path()), 2u);
  EXPECT_EQ(entryCount(folder / "folder"), 1u);
}

#ifdef _WIN32
constexpr int kMissingFolderError = 3;  // ERROR_PATH_NOT_FOUND
constexpr int kBelowAFileError = 3;
#else
constexpr int kMissingFolderError = ENOENT;
constexpr int kBelowAFileError = ENOTDIR;
#endif

INSTANTIATE_TEST_SUITE_P(Table, AtomicWriteFailure,
                         testing::Values(FailingTarget{"onto_a_folder", "folder", EISDIR},
                                         FailingTarget{"into_a_missing_folder", "missing/a.mtl", kMissingFolderError},
                                         FailingTarget{"below_a_file", "file/a.mtl", kBelowAFileError},
                                         FailingTarget{"folder_with_trailing_separator", "folder/", EISDIR}),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32  // POSIX only; the Windows counterpart is in windows_*_test.cpp
// As a user whom the permission bits bind: root may write into any folder.
TEST(AtomicWrite, ReadOnlyFolderIsReported) {
  TempFolder folder;
  const auto target = folder.write("a.mtl", "old");
  // Has to happen before the child runs: the folder is private to its owner, so one still owned by
  // root would shut the child out altogether instead of just refusing new files.
  handToUnprivilegedUser(folder.path());
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
  // The child's memory is its own, so the outcome comes back as an exit status: 0 for the expected
  // FileError, 1 for a write that succeeded, 126 when privileges could not be dropped.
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
#endif


#ifndef _WIN32
namespace {

// Runs write in a child process that is killed while it writes a large file
// over target, again and again.
void killDuringWrites(const fs::path& target, void (*write)(const fs::path&, std::string_view)) {
  // 32 MiB, large enough that the kill is likely to land inside a write.
  const std::string large(32u << 20, 'n');
  int started[2];
  // A failed ASSERT returns from this helper alone; the calling test carries on with its own
  // checks.
  ASSERT_EQ(::pipe(started), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(started[0]);
    for (;;) {
      // The :: picks the POSIX call, since the parameter write hides it. The byte goes out before
      // the file write, telling the parent that the loop has begun.
      if (::write(started[1], "x", 1) != 1) ::_exit(1);
      write(target, large);
    }
  }
  ::close(started[1]);
  char byte;
  // Waits for the first round, then gives the child 20 ms before SIGKILL, which lets no destructor
  // run. The waitpid afterwards makes sure the child is gone before the caller looks at the
  // folder.
  ASSERT_EQ(::read(started[0], &byte, 1), 1);
  ::usleep(20000);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(started[0]);
}

}  // namespace
#endif

#ifndef _WIN32  // POSIX only; the Windows counterpart is in windows_*_test.cpp
TEST(AtomicWrite, AKillWhileWritingLeavesTheOldOrTheNewFileAndNothingElse) {
  TempFolder folder;
  const auto target = folder.write("a.mtl", "old");
  killDuringWrites(target, writeUnnamed);
  EXPECT_EQ(entryCount(folder.path()), 1u);
  const auto size = fs::file_size(target);
  // 3 is the length of "old" and 32u << 20 is 33554432, the full new text; another size would mean
  // a partly written target.
  EXPECT_TRUE(size == 3 || size == (32u << 20)) << size;
}
#endif

#ifndef _WIN32  // POSIX only; the Windows counterpart is in windows_*_test.cpp
TEST(AtomicWrite, TheNextWriteRemovesWhatAKilledNamedWriteLeft) {
  TempFolder folder;
  const auto target = folder.write("a.mtl", "old");
  killDuringWrites(target, detail::writeFileAtomicallyThroughNamedFile);
  // One of a process that ended for sure, files that only look alike, and
  // one of a process that still runs.
  const pid_t ended = ::fork();
  // Ended and then waited for, so its number no longer belongs to a process, not even a zombie.
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  folder.write(".c.mtl.quendrova-tmp." + std::to_string(ended) + ".Zx81Qa", "left over");
  folder.write(".a.mtl.ABC123", "another program's");
  // The parent of the test process is still alive, so its number stands for a writer at work.
  folder.write(".b.mtl.quendrova-tmp." + std::to_string(::getppid()) + ".1", "still being written");
  const std::size_t before = entryCount(folder.path());
  // Writing b.mtl must also clear leftovers of a.mtl and c.mtl: the clean-up covers the folder,
  // not just the target's own temporaries.
  writeFileAtomically(folder / "b.mtl", "b");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".a.mtl.ABC123", ".b.mtl.quendrova-tmp." + std::to_string(::getppid()) + ".1",
                                             "a.mtl", "b.mtl"}));
  // a.mtl and the three planted files make 4; the killed write may have left a fifth, depending on
  // when the signal arrived.
  EXPECT_GE(before, 4u);
}
#endif

#ifndef _WIN32  // POSIX only: the steps of a batch write
class PendingWriteKind : public testing::TestWithParam<TemporaryFile> {};

TEST_P(PendingWriteKind, LeavesNothingUntilPlacedAndOnlyTheTargetAfter) {
  TempFolder folder;
  const auto target = folder.write("a.mtl", "old");
  {
    // Destroyed at the end of this block without place(), so it must take its temporary with it
    // and leave the target alone.
    const PendingWrite dropped(target, "never", GetParam());
  }
  EXPECT_EQ(readBytes(target), "old");
  EXPECT_EQ(entryCount(folder.path()), 1u);

  PendingWrite write(target, "new", GetParam());
  EXPECT_EQ(readBytes(target), "old");
  // The contents are flushed before place() gives them the target's name, and the folder after it,
  // so that the name does not reach the disk ahead of its bytes.
  flushFileSystems({&write});
  write.place();
  flushFolder(write.folder());
  EXPECT_EQ(readBytes(target), "new");
  EXPECT_EQ(entryCount(folder.path()), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PendingWriteKind,
                         testing::Values(TemporaryFile::UnnamedWherePossible, TemporaryFile::Named),
                         [](const auto& info) {
                           return std::string(info.param == TemporaryFile::Named ? "named" : "unnamed");
                         });
#endif
