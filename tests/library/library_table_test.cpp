// A folder read as table rows: order, chunks, files of other programs, the
// lines of each cell, and the comparison with the folder that comes last.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "library/library_table.h"
#include "library_test_support.h"

namespace quendrova::library {
namespace {

std::string materialText(const std::string& name, const std::string& density) {
  return "ND_RelParSet_K01 = {\nName = " + name + "\nPARAMETERS =\n{\n  Name = PTC_MATERIAL_DESCRIPTION\n"
         "  Type = String\n  Default = 'two\nlines'\n  Access = Full\n},\n{\n  Name = PTC_MASS_DENSITY\n"
         "  Type = Real\n  Default = " + density + "\n  Access = Full\n}\n}\n";
}

TEST(LibraryTable, RowsComeInPathOrderInChunksWithTheFolderComparisonLast) {
  TempFolder dir;
  // The names run from M1000 to M1149, all of one length, so their order as text is also their
  // order as numbers.
  for (int i = 0; i < 150; ++i) {
    const std::string name = "M" + std::to_string(1000 + i);
    // Only M1007 gets a density a thousand times that of its neighbours, which is what the folder
    // comparison has to notice.
    dir.write("sub/" + name + ".mtl", materialText(name, i == 7 ? "7.85e-06 tonne/mm^3" : "7.85e-09 tonne/mm^3"));
  }
  // This file does not start like a material set. It is still delivered as a row and counted in
  // the total of 151, but with the status Skipped.
  dir.write("sub/render.mtl", "newmtl grey\n");
  const Units units;
  std::vector<std::string> names;
  std::vector<std::size_t> chunks;
  std::size_t skipped = 0;
  const std::vector<Finding> folder = loadLibrary(dir.path(), units, [&](std::vector<LibraryRow>&& rows, std::size_t done,
                                                                         std::size_t total) {
    EXPECT_EQ(total, 151u);
    chunks.push_back(done);
    for (const LibraryRow& row : rows) {
      if (row.status == LoadedFile::Status::Skipped) ++skipped;
      else names.push_back(toUtf8(row.name));
    }
    return true;
  });
  // The second argument is a running count, not the size of the chunk: 64 rows come first, then
  // the other 87.
  EXPECT_EQ(chunks, (std::vector<std::size_t>{64, 151}));
  EXPECT_EQ(skipped, 1u);
  ASSERT_EQ(names.size(), 150u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  ASSERT_EQ(folder.size(), 1u);
  EXPECT_EQ(folder[0].file, dir / "sub/M1007.mtl");
  EXPECT_EQ(folder[0].line, 14u);
  EXPECT_NE(folder[0].message.find("unit slip"), std::string::npos);
}

TEST(LibraryTable, EachFolderIsComparedOnlyWithItselfAndTheFindingsComeInPathOrder) {
  TempFolder dir;
  // One slip in each folder; a/sub lies between a's files in path order;
  // the first chunk holds the first three folders whole, c runs into the next.
  struct Folder {
    std::string name, slipped;
    int files;
  };
  for (const Folder& folder : {Folder{"a/", "z", 4}, Folder{"a/sub/", "M0", 4}, Folder{"b/", "M2", 4}, Folder{"c/", "z", 70}}) {
    for (int i = 0; i < folder.files; ++i) {
      const std::string name = "M" + std::to_string(i);
      // M0 and M2 are among the numbered names and are left out here to be written once below,
      // while z comes on top. So a/ holds 5 files, a/sub/ and b/ 4 each, and c/ 71.
      if (name != folder.slipped) dir.write(folder.name + name + ".mtl", materialText(name, "7.85e-09 tonne/mm^3"));
    }
    dir.write(folder.name + folder.slipped + ".mtl", materialText(folder.slipped, "7.85e-06 tonne/mm^3"));
  }
  const Units units;
  const std::vector<Finding> found =
      loadLibrary(dir.path(), units, [](std::vector<LibraryRow>&&, std::size_t, std::size_t) { return true; });
  std::vector<std::filesystem::path> files;
  for (const Finding& f : found) files.push_back(f.file);
  // The slip a/sub/M0 comes before a/z because sub sorts before z, although a/ was written first.
  EXPECT_EQ(files, (std::vector<std::filesystem::path>{dir / "a/sub/M0.mtl", dir / "a/z.mtl", dir / "b/M2.mtl",
                                                        dir / "c/z.mtl"}));
}

TEST(LibraryTable, EachCellKnowsItsLinesItsNumberAndItsSiValue) {
  TempFolder dir;
  const auto file = dir.write("a.mtl", materialText("A", "2.7e-06 kg/mm^3"));
  const Units units;
  const LibraryRow row = readLibraryRow({file, true}, units);
  ASSERT_EQ(row.status, LoadedFile::Status::Loaded);
  EXPECT_EQ(row.nameLine, 2u);
  ASSERT_EQ(row.cells.size(), 2u);
  EXPECT_EQ(row.value(row.cells[0]), u"two\nlines");
  EXPECT_EQ(row.cells[0].firstLine, 4u);
  EXPECT_EQ(row.cells[0].lastLine, 10u);  // the multi-line value makes the block a line longer
  EXPECT_FALSE(row.cells[0].number());
  EXPECT_EQ(row.value(row.cells[1]), u"2.7e-06 kg/mm^3");
  EXPECT_EQ(row.cells[1].firstLine, 11u);
  EXPECT_EQ(row.cells[1].parameter(), u"PTC_MASS_DENSITY");
  EXPECT_EQ(row.cells[1].type(), u"Real");
  // The number is the one written in the file, in the file's unit. The SI value is 2.7e-06 times
  // 1e9 mm^3 per m^3, which is 2700 kg/m^3.
  EXPECT_DOUBLE_EQ(*row.cells[1].number(), 2.7e-06);
  ASSERT_TRUE(row.cells[1].siNumber());
  EXPECT_DOUBLE_EQ(*row.cells[1].siNumber(), 2700);
  EXPECT_EQ(*row.cells[1].siUnit, "kg/m^3");
  EXPECT_EQ(row.contentHash, contentHash(readBytes(file)));
}

TEST(LibraryTable, StoppingTheDeliveryEndsTheLoadWithoutTheComparison) {
  TempFolder dir;
  for (int i = 0; i < 100; ++i) dir.write("M" + std::to_string(i) + ".mtl", materialText("M", "7.85e-09 tonne/mm^3"));
  const Units units;
  int calls = 0;
  // A hundred files are more than the 64 of one chunk, so a load that ignored the false would call
  // again.
  EXPECT_TRUE(loadLibrary(dir.path(), units, [&](std::vector<LibraryRow>&&, std::size_t, std::size_t) {
                ++calls;
                return false;
              }).empty());
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace quendrova::library
