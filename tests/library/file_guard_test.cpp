#include <gtest/gtest.h>

#include <functional>
#include <string>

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

}  // namespace
}  // namespace quendrova::library
