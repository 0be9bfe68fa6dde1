// Plan then commit: what each file gets, and that nothing is written before
// the commit or by a plan with a failure.
#include <gtest/gtest.h>

#include <stdexcept>

#include "library/batch.h"
#include "library_test_support.h"
#ifndef _WIN32
#include "unprivileged.h"
#endif

namespace quendrova::library {
namespace {

// clean_material.mtl with one more block, of a type no rule knows.
std::string withShopCode() {
  std::string bytes = fixture("clean_material.mtl");
  // The last "},\n" ends the last block. The replacement begins with the same three bytes, so the
  // new block follows it and the brace that closes the set stays last.
  bytes.replace(bytes.rfind("},\n"), 3,
                "},\n{\n  Name = SHOP_CODE\n  Type = Integer\n  Default = 4\n  Access = Full\n},\n");
  return bytes;
}

// With addMissing a file without SHOP_CODE gets it, with a type from the TypeGuide. The edits are
// captured by value because the returned function outlives this call, and a commit may run it
// again.
FileEdit setShopCode(const Text& value) {
  ParameterEdits edits;
  edits.values.emplace_back(u"SHOP_CODE", value);
  edits.addMissing = true;
  return [edits](std::size_t, MaterialFile& file, const TypeGuide& types, FileResult& result) {
    applyParameterEdits(file, edits, types, result.changes, result.missing);
  };
}

// The plan keeps each file's change in memory, or past its budget (0 here)
// has the commit make the edit again: both write the same files.
class BatchWithBudget : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BatchWithBudget, PlanWritesNothingCommitWritesChangedAndCreatedFiles) {
  TempFolder folder;
  // The file lacking the parameter comes first: its type comes from a later file.
  const auto lacking = folder.write("a.mtl", fixture("clean_material.mtl"));
  const auto having = folder.write("b.mtl", withShopCode());
  std::string sameBytes = withShopCode();
  // Both texts have 11 characters. The file then holds the wanted value already, so the edit has
  // nothing to change.
  sameBytes.replace(sameBytes.find("Default = 4"), 11, "Default = 7");
  const auto same = folder.write("c.mtl", sameBytes);
  // Another format with the same extension is Skipped and not Failed, so the plan stays ok.
  folder.write("d.mtl", "newmtl wavefront\n");
  // The folder new does not exist yet and has to be made before the file can be.
  const auto fresh = folder.path() / "new" / "n.mtl";

  // The last target alone is to be created, with Neu as its material name; the others are read
  // from disk. GetParam() is the budget.
  const BatchPlan plan = planBatch({{lacking, false, std::nullopt},
                                    {having, false, std::nullopt},
                                    {same, false, std::nullopt},
                                    {folder.path() / "d.mtl", false, std::nullopt},
                                    {fresh, true, Text(u"Neu")}},
                                   setShopCode(u"7"), {u"SHOP_CODE"}, GetParam());
  ASSERT_TRUE(plan.ok());
  ASSERT_EQ(plan.files.size(), 5u);
  EXPECT_EQ(plan.files[0].outcome, FileOutcome::Changed);
  // Integer and Full can only stem from the block in b.mtl, though a.mtl is planned before it.
  EXPECT_EQ(plan.files[0].changes, std::vector<std::string>{"SHOP_CODE: added, Integer \"7\", Full"});
  EXPECT_EQ(plan.files[1].outcome, FileOutcome::Changed);
  EXPECT_EQ(plan.files[1].changes, std::vector<std::string>{"SHOP_CODE: \"4\" → \"7\""});
  EXPECT_EQ(plan.files[2].outcome, FileOutcome::Unchanged);
  EXPECT_EQ(plan.files[3].outcome, FileOutcome::Skipped);
  EXPECT_EQ(plan.files[4].outcome, FileOutcome::Created);
  EXPECT_EQ(readBytes(lacking), fixture("clean_material.mtl"));
  EXPECT_FALSE(std::filesystem::exists(fresh));

  const CommitResult written = commitBatch(plan);
  EXPECT_TRUE(written.ok());
  // a.mtl and b.mtl; the unchanged and the skipped file count in neither number.
  EXPECT_EQ(written.changed, 2u);
  EXPECT_EQ(written.created, 1u);
  // The expected bytes come from the same edit on a fresh parse, with the types the plan
  // collected. The index 0 has no effect, as the edit ignores it.
  MaterialFile expected = MaterialFile::parse(fixture("clean_material.mtl"));
  FileResult ignored;
  setShopCode(u"7")(0, expected, plan.types, ignored);
  EXPECT_EQ(readBytes(lacking), expected.bytes());
  EXPECT_EQ(readBytes(same), sameBytes);
  const MaterialFile created = MaterialFile::parse(readBytes(fresh));
  EXPECT_EQ(created.name(), u"Neu");
  ASSERT_NE(created.find(u"SHOP_CODE"), nullptr);
  EXPECT_EQ(created.find(u"SHOP_CODE")->type(), u"Integer");
}

INSTANTIATE_TEST_SUITE_P(Budget, BatchWithBudget, ::testing::Values(kPlanMemoryBudget, std::size_t{0}));

TEST(Batch, AFailedFileStopsTheCommit) {
  TempFolder folder;
  const auto good = folder.write("a.mtl", fixture("clean_material.mtl"));
  const auto broken = folder.write("b.mtl", fixture("fault_unterminated_string.mtl"));
  ParameterEdits edits;
  // U+4E2D cannot be written to a material file, so a.mtl fails in the edit although it parses,
  // while b.mtl fails in the parse. Hence two failures.
  edits.values.emplace_back(u"PTC_MATERIAL_DESCRIPTION", u"Stahl \u4E2D");
  const FileEdit edit = [&](std::size_t, MaterialFile& file, const TypeGuide& types, FileResult& result) {
    applyParameterEdits(file, edits, types, result.changes, result.missing);
  };

  BatchPlan plan = planBatch({{good, false, std::nullopt}, {broken, false, std::nullopt}}, edit);
  EXPECT_FALSE(plan.ok());
  EXPECT_EQ(plan.count(FileOutcome::Failed), 2u);
  // rfind from position 0 is a test for the beginning. A failed edit names the file alone, a
  // failed parse also the line, here 9.
  EXPECT_EQ(plan.files[0].message.rfind(good.string() + ": ", 0), 0u) << plan.files[0].message;
  EXPECT_NE(plan.files[0].message.find("U+4E2D cannot be written"), std::string::npos) << plan.files[0].message;
  EXPECT_EQ(plan.files[1].message.rfind(broken.string() + ":9: ", 0), 0u) << plan.files[1].message;
  // Committing a plan that is not ok is an error of the caller, who has to ask ok() first; it
  // throws before a file is touched.
  EXPECT_THROW(commitBatch(plan), std::logic_error);
  EXPECT_EQ(readBytes(good), fixture("clean_material.mtl"));
}

// Unlike setShopCode this leaves addMissing alone, so it is meant for files that have a
// description already.
FileEdit setDescription(const Text& value) {
  ParameterEdits edits;
  edits.values.emplace_back(u"PTC_MATERIAL_DESCRIPTION", value);
  return [edits](std::size_t, MaterialFile& file, const TypeGuide& types, FileResult& result) {
    applyParameterEdits(file, edits, types, result.changes, result.missing);
  };
}

// Counts what lies directly in the folder; a temporary file left beside the one written there
// would make it 2.
std::size_t entryCount(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

TEST(Batch, AFileChangedAfterThePlanIsNamedAndKeptWhileTheOthersAreWritten) {
  TempFolder folder;
  const std::string old = fixture("clean_material.mtl");
  // x and y share a folder and z has its own, so the refusal of y is seen not to spread to either.
  const auto x = folder.write("a/x.mtl", old), y = folder.write("a/y.mtl", old), z = folder.write("b/z.mtl", old);
  const BatchPlan plan =
      planBatch({{x, false, std::nullopt}, {y, false, std::nullopt}, {z, false, std::nullopt}}, setDescription(u"Neu"));
  ASSERT_EQ(plan.count(FileOutcome::Changed), 3u);
  std::string meanwhile = old;
  // An empty line after the first one is enough: the bytes are no longer those the plan was made
  // from.
  meanwhile.insert(meanwhile.find('\n') + 1, "\n");
  folder.write("a/y.mtl", meanwhile);

  const CommitResult written = commitBatch(plan);
  EXPECT_EQ(written.changed, 2u);
  ASSERT_EQ(written.failures.size(), 1u);
  EXPECT_EQ(written.failures[0].rfind(y.string() + " was changed by another program", 0), 0u) << written.failures[0];
  // The other program's version stays, since writing the planned one would lose its change.
  EXPECT_EQ(readBytes(y), meanwhile);
  EXPECT_EQ(MaterialFile::parse(readBytes(x)).find(u"PTC_MATERIAL_DESCRIPTION")->value(), u"Neu");
  EXPECT_EQ(MaterialFile::parse(readBytes(z)).find(u"PTC_MATERIAL_DESCRIPTION")->value(), u"Neu");
}

#ifndef _WIN32
// As a user whom the permission bits bind: root may write into any folder.
TEST(Batch, AFileThatCannotBeWrittenLeavesEveryFileOfItsChunkOldAndNoTemporaryFile) {
  TempFolder folder;
  const std::string old = fixture("clean_material.mtl");
  std::vector<BatchTarget> targets;
  // One folder for each file, so that closing b hinders the middle file alone.
  for (const char* name : {"a/x.mtl", "b/y.mtl", "c/z.mtl"}) targets.push_back({folder.write(name, old), false, std::nullopt});
  // After the files are written, so that they too belong to the user who is to change them.
  handToUnprivilegedUser(folder.path());
  // The outcome comes back as a number: 2 for a wrong plan, 3 for wrong counts after the commit, 4
  // for a failure that does not name its file, 0 when all held.
  const int status = runUnprivileged([&] {
    const BatchPlan plan = planBatch(targets, setDescription(u"Neu"));
    if (plan.count(FileOutcome::Changed) != 3) return 2;
    // After the plan, a folder that takes no new file.
    std::filesystem::permissions(folder / "b", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const CommitResult written = commitBatch(plan);
    // Opened again before the checks that can return, so that the folder can be listed and removed
    // afterwards.
    std::filesystem::permissions(folder / "b", std::filesystem::perms::owner_all);
    // Only b refuses, yet all three are reported and none is changed: the files of a chunk are
    // written together or not at all.
    if (written.changed != 0 || written.failures.size() != 3) return 3;
    for (std::size_t i = 0; i < targets.size(); ++i)
      if (written.failures[i].find(targets[i].path.string()) == std::string::npos) return 4;
    return 0;
  });
  EXPECT_EQ(status, 0);
  for (const BatchTarget& target : targets) {
    EXPECT_EQ(readBytes(target.path), old) << target.path;
    EXPECT_EQ(entryCount(target.path.parent_path()), 1u) << target.path;
  }
}
#endif

}  // namespace
}  // namespace quendrova::library
