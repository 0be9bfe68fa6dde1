#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "library/file_guard.h"
#include "library_test_support.h"
#include "case_name.h"

namespace quendrova::library {
namespace {

// What happens to a file between the read and the write.
struct Meanwhile {
  const char* label;
  std::function<void(const TempFolder&)> change;
  bool written;  // whether the write still goes through
};
void PrintTo(const Meanwhile& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.label, out); }

class ReplaceIfUnchanged : public ::testing::TestWithParam<Meanwhile> {};

TEST_P(ReplaceIfUnchanged, WritesOnlyOverWhatWasRead) {
  TempFolder folder;
  const auto file = folder.write("a.mtl", "old");
  const FileIdentity read = identityAfterRead(file, "old");
  GetParam().change(folder);
  const std::string before = readBytes(file);
  if (GetParam().written) {
    replaceIfUnchanged(file, read, "new");
    EXPECT_EQ(readBytes(file), "new");
  } else {
    EXPECT_THROW(replaceIfUnchanged(file, read, "new"), ChangedMeanwhile);
    EXPECT_EQ(readBytes(file), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplaceIfUnchanged,
    ::testing::Values(Meanwhile{"nothing", [](const TempFolder&) {}, true},
                      Meanwhile{"same_length_in_place", [](const TempFolder& f) { f.write("a.mtl", "odd"); }, false},
                      Meanwhile{"grown", [](const TempFolder& f) { f.write("a.mtl", "older"); }, false},
                      Meanwhile{"replaced_by_the_same_bytes",
                                [](const TempFolder& f) {
                                  f.write("b.mtl", "old");
                                  std::filesystem::rename(f / "b.mtl", f / "a.mtl");
                                },
                                false},
                      Meanwhile{"removed", [](const TempFolder& f) { std::filesystem::remove(f / "a.mtl"); }, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ReplaceIfUnchanged, CreatesAMissingFileOnlyWhileItIsMissing) {
  TempFolder folder;
  replaceIfUnchanged(folder / "new/a.mtl", FileIdentity{}, "made");
  EXPECT_EQ(readBytes(folder / "new/a.mtl"), "made");
  EXPECT_THROW(replaceIfUnchanged(folder / "new/a.mtl", FileIdentity{}, "again"), ChangedMeanwhile);
  EXPECT_EQ(readBytes(folder / "new/a.mtl"), "made");
}

// Runs that lock the same folders take them in one order, whatever the order
// of their files, so that a run waiting for a folder holds none that comes
// after it: two runs cannot wait for each other.
TEST(FileLocks, ARunWaitingForAFolderHoldsNoneThatComesAfterIt) {
  TempFolder folder;
  const auto x = folder.write("a/x.mtl", "x"), y = folder.write("b/y.mtl", "y");
  const FileIdentity readX = identityAfterRead(x, "x"), readY = identityAfterRead(y, "y");
  struct stat a{}, b{};
  ASSERT_EQ(::stat((folder / "a").c_str(), &a), 0);
  ASSERT_EQ(::stat((folder / "b").c_str(), &b), 0);
  const bool aFirst = a.st_ino < b.st_ino;
  const auto first = folder / (aFirst ? "a" : "b"), second = folder / (aFirst ? "b" : "a");
  // Another run holds the first folder; this one names its file in the second folder first.
  const int held = ::open(first.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const std::vector<GuardTarget> targets =
      aFirst ? std::vector<GuardTarget>{{&y, &readY}, {&x, &readX}} : std::vector<GuardTarget>{{&x, &readX}, {&y, &readY}};
  std::thread run([&] {
    FileLocks locks(targets);
    EXPECT_NO_THROW(locks.checkedContent(0));
    EXPECT_NO_THROW(locks.checkedContent(1));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int probe = ::open(second.c_str(), O_RDONLY | O_DIRECTORY);
  const bool secondFree = ::flock(probe, LOCK_EX | LOCK_NB) == 0;
  ::close(probe);
  ::close(held);
  run.join();
  EXPECT_TRUE(secondFree) << "the run waiting for " << first << " held " << second;
}

}  // namespace
}  // namespace quendrova::library
