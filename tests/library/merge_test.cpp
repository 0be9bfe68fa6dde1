// The per-parameter three-way merge, on files shaped as editors and CAD
// exports write them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "library/merge.h"
#include "library_test_support.h"
#include "case_name.h"

namespace {

using namespace quendrova::library;

using Edits = std::vector<std::pair<std::string, std::string>>;

// The text with each "from" (which must occur) replaced once by its "to".
std::string edited(std::string text, const Edits& edits) {
  // Edits apply in order to the text as it stands by then, so a later "from" must occur in the
  // result of the earlier ones, not only in the original.
  for (const auto& [from, to] : edits) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) {
      ADD_FAILURE() << "not in the fixture: " << from;
      continue;
    }
    text.replace(at, from.size(), to);
  }
  return text;
}

// The export from the last block's value to the end of the file. The byte \xe4 is a Latin-1
// letter, so this text is not UTF-8. The final "}\n}\n" is four characters long, which cadEndWith
// counts on.
const std::string kCadEnd = "    Default = 'Aluminium 6061-T6, warm ausgeh\xe4rtet'\n    Access = Full\n}\n}\n";
// Returns a block with no comma or line end after it, so that the caller decides whether another
// block follows.
std::string cadBlock(const std::string& name, const std::string& value) {
  return "{\n    Name = " + name + "\n    Type = Real\n    Default = " + value + "\n    Access = Full\n}";
}
// The last block of the CAD export followed by blocks, as that export writes them.
std::string cadEndWith(const std::string& blocks) {
  // Cuts the four characters "}\n}\n" and closes the old last block with "},\n" instead, since it
  // now has a successor. The given blocks come next, the last of them without a comma, and "\n}\n"
  // closes the list again.
  return kCadEnd.substr(0, kCadEnd.size() - 4) + "},\n" + blocks + "\n}\n";
}

// Both sides' edits start from the same base. expected must be spelled out where the two overlap:
// in ValueAndAccessOfOneParameter ours replaces 7.850000e-09, so the "from" of theirs, which holds
// that number, would no longer be found.
struct CleanCase {
  const char* name;
  const char* fixture;
  Edits ours;
  Edits theirs;
  Edits expected;  // on the base; empty: the edits of ours and then of theirs
};
// gtest finds this by the type of its argument, so it has to stay in the namespace of CleanCase;
// without it a failing case is shown as raw bytes.
void PrintTo(const CleanCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.name, out); }

class CleanMerge : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanMerge, TakesEachSidesBytes) {
  const CleanCase& c = GetParam();
  const std::string base = fixture(c.fixture);
  const std::string ours = edited(base, c.ours), theirs = edited(base, c.theirs);
  Edits both = c.ours;
  both.insert(both.end(), c.theirs.begin(), c.theirs.end());
  const std::string expected = edited(base, c.expected.empty() ? both : c.expected);
  const auto merged = mergeMaterialFiles(base, ours, theirs);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->conflicts, std::vector<std::string>{});
  EXPECT_EQ(merged->bytes, expected);
  // The merge is the same seen from the other side.
  const auto mirrored = mergeMaterialFiles(base, theirs, ours);
  ASSERT_TRUE(mirrored);
  EXPECT_TRUE(mirrored->conflicts.empty());
  // With an explicit expectation the bytes may depend on which side is ours, as in
  // AddedOnBothSidesAtOnePlace, where our block is placed before theirs. The mirrored bytes are
  // therefore compared only where the two lists of edits can simply be chained.
  if (c.expected.empty()) {
    EXPECT_EQ(mirrored->bytes, expected);
  }
}

// In QuantityEqualInOtherUnits, 2.7e-06 kg/mm^3 times 1e9 mm^3/m^3 is 2.7e+03 kg/m^3, and divided
// by 1000 kg/tonne it is 2.7e-09 tonne/mm^3. Both sides rewrote one density, so there is no
// conflict and the spelling of ours stays. The case names become part of the test names, so they
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CleanMerge,
    testing::Values(
        CleanCase{"DifferentValues", "editor_layout_crlf.mtl",
                  {{"Default = 7.850000e-09", "Default = 7.900000e-09"}},
                  {{"Default = 2.100000e+05 MPa", "Default = 2.050000e+05 MPa"}}, {}},
        CleanCase{"ValueAndAccessOfOneParameter", "editor_layout_crlf.mtl",
                  {{"Default = 7.850000e-09", "Default = 7.900000e-09"}},
                  {{"Default = 7.850000e-09\r\n  Access = Full", "Default = 7.850000e-09\r\n  Access = Locked"}},
                  {{"Default = 7.850000e-09\r\n  Access = Full", "Default = 7.900000e-09\r\n  Access = Locked"}}},
        CleanCase{"NameAndValue", "editor_layout_crlf.mtl", {{"Name = St\r\n", "Name = S355J2\r\n"}},
                  {{"Default = 3.000000e-01", "Default = 2.900000e-01"}}, {}},
        CleanCase{"SameChangeOnBothSides", "editor_layout_crlf.mtl",
                  {{"Default = 7.850000e-09", "Default = 7.900000e-09"}},
                  {{"Default = 7.850000e-09", "Default = 7.900000e-09"}},
                  {{"Default = 7.850000e-09", "Default = 7.900000e-09"}}},
        CleanCase{"MultiLineStringAndValue", "multi_line_string_crlf.mtl",
                  {{"Farbe: schwarz'", "Farbe: natur\r\nKorn: fein'"}},
                  {{"Default = 1.360000e-09 tonne/mm^3", "Default = 1.350000e-09 tonne/mm^3"}}, {}},
        CleanCase{"AddedAtTheEndWithoutTrailingComma", "cad_export_lf_no_comma_after_last_block.mtl",
                  {{"Default = 6.890000e+04 MPa", "Default = 6.900000e+04 MPa"}},
                  {{kCadEnd, cadEndWith(cadBlock("PTC_SHEAR_MODULUS", "2.6e+04 MPa"))}}, {}},
        CleanCase{"AddedOnBothSidesAtOnePlace", "cad_export_lf_no_comma_after_last_block.mtl",
                  {{kCadEnd, cadEndWith(cadBlock("OURS_NEW", "1"))}},
                  {{kCadEnd, cadEndWith(cadBlock("THEIRS_NEW", "2"))}},
                  {{kCadEnd, cadEndWith(cadBlock("OURS_NEW", "1") + ",\n" + cadBlock("THEIRS_NEW", "2"))}}},
        CleanCase{"RemovedAndChanged", "cad_export_lf_no_comma_after_last_block.mtl",
                  {{"{\n    Name = PTC_HARDNESS\n    Type = Real\n    Default = 9.500000e+01\n    Access = Full\n},\n",
                    ""}},
                  {{"Default = 3.300000e-01", "Default = 3.350000e-01"}}, {}},
        CleanCase{"FieldAddedInsideABlock", "cad_export_lf_no_comma_after_last_block.mtl",
                  {{"Default = 9.500000e+01\n    Access = Full\n", "Default = 9.500000e+01\n    Access = Full\n"
                                                                  "    Unit = HB\n"}},
                  {{"Default = 3.300000e-01", "Default = 3.350000e-01"}}, {}},
        CleanCase{"QuantityEqualInOtherUnits", "cad_export_lf_no_comma_after_last_block.mtl",
                  {{"Default = 2.700000e-06 kg/mm^3", "Default = 2.700000e+03 kg/m^3"}},
                  {{"Default = 2.700000e-06 kg/mm^3", "Default = 2.700000e-09 tonne/mm^3"}},
                  {{"Default = 2.700000e-06 kg/mm^3", "Default = 2.700000e+03 kg/m^3"}}},
        // Ours changed what the merge does not hold apart: their change is
        // brought into ours the other way round.
        CleanCase{"CommentOnOneSideValueOnTheOther", "editor_layout_crlf.mtl",
                  {{"PARAMETERS =\r\n", "PARAMETERS =\r\n// reviewed 2024\r\n"}},
                  {{"Default = 7.850000e-09", "Default = 7.900000e-09"}}, {}}),
    [](const testing::TestParamInfo<CleanCase>& info) { return std::string(info.param.name); });

TEST(ConflictMerge, MarkersEncloseTheParameterBlockAlone) {
  const std::string base = fixture("editor_layout_crlf.mtl");
  const std::string ours = edited(base, {{"Default = 7.850000e-09", "Default = 7.900000e-09"},
                                         {"Default = 3.000000e-01", "Default = 2.900000e-01"}});
  const std::string theirs = edited(base, {{"Default = 7.850000e-09\r\n  Access = Full",
                                            "Default = 7.800000e-09\r\n  Access = Locked"}});
  const auto merged = mergeMaterialFiles(base, ours, theirs);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->conflicts, std::vector<std::string>{"PTC_MASS_DENSITY"});
  // Each side of the conflict holds the other's clean change (the access).
  const std::string block = "{\r\n  Name = PTC_MASS_DENSITY\r\n  Type = Real\r\n  Default = 7.850000e-09\r\n"
                            "  Access = Full\r\n},\r\n";
  // Only the number is disputed. Theirs alone set Locked, so both halves show it, and taking
  // either half keeps that change. The marker lines end in CRLF like the rest of the file.
  const std::string marked =
      "<<<<<<< ours\r\n" + edited(block, {{"7.850000e-09\r\n  Access = Full", "7.900000e-09\r\n  Access = Locked"}}) +
      "=======\r\n" + edited(block, {{"7.850000e-09\r\n  Access = Full", "7.800000e-09\r\n  Access = Locked"}}) +
      ">>>>>>> theirs\r\n";
  EXPECT_EQ(merged->bytes, edited(base, {{block, marked}, {"Default = 3.000000e-01", "Default = 2.900000e-01"}}));
}

TEST(ConflictMerge, OursComesFirstWhenTheirTextIsKept) {
  // Theirs added a comment, so the result is their text with our changes.
  const std::string base = fixture("editor_layout_crlf.mtl");
  const std::string theirs = edited(base, {{"PARAMETERS =\r\n", "PARAMETERS =\r\n// reviewed\r\n"},
                                           {"Default = 7.850000e-09", "Default = 7.800000e-09"}});
  const std::string ours = edited(base, {{"Default = 7.850000e-09", "Default = 7.900000e-09"},
                                         {"Default = 3.000000e-01", "Default = 2.900000e-01"}});
  const auto merged = mergeMaterialFiles(base, ours, theirs);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->conflicts, std::vector<std::string>{"PTC_MASS_DENSITY"});
  const std::string block = "{\r\n  Name = PTC_MASS_DENSITY\r\n  Type = Real\r\n  Default = 7.800000e-09\r\n"
                            "  Access = Full\r\n},\r\n";
  // Starting from theirs keeps the comment line in the expected text. The half of ours is that
  // same block with 7.8 turned into 7.9, and it still stands on top.
  EXPECT_EQ(merged->bytes, edited(theirs, {{block, "<<<<<<< ours\r\n" + edited(block, {{"7.8", "7.9"}}) + "=======\r\n" +
                                                       block + ">>>>>>> theirs\r\n"},
                                           {"Default = 3.000000e-01", "Default = 2.900000e-01"}}));
}

TEST(ConflictMerge, RemovedOnOneSideChangedOnTheOther) {
  const std::string base = fixture("cad_export_lf_no_comma_after_last_block.mtl");
  const std::string block = "{\n    Name = PTC_HARDNESS\n    Type = Real\n    Default = 9.500000e+01\n    Access = Full\n},\n";
  const std::string ours = edited(base, {{block, ""}});
  const std::string theirs = edited(base, {{"Default = 9.500000e+01", "Default = 9.600000e+01"}});
  MergeLabels labels;
  labels.ours = "HEAD";
  labels.theirs = "feature";
  labels.markerSize = 9;
  const auto merged = mergeMaterialFiles(base, ours, theirs, labels);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->conflicts, std::vector<std::string>{"PTC_HARDNESS"});
  // The side that removed the block has nothing to show, so the separator follows the opening
  // marker at once, while the other half holds the whole block, comma included.
  EXPECT_EQ(merged->bytes, edited(base, {{block, "<<<<<<<<< HEAD\n=========\n" +
                                                     edited(block, {{"9.500000e+01", "9.600000e+01"}}) +
                                                     ">>>>>>>>> feature\n"}}));
}

TEST(ConflictMerge, ACoarseValueChangedTwoWays) {
  // Each side's value is within half a step of the base's one digit.
  const std::string base = edited(fixture("editor_layout_crlf.mtl"), {{"Default = 3.000000e-01", "Default = 0.3"}});
  // One digit of 0.3 is a step of 0.1, so half a step reaches from 0.25 to 0.35 and takes in both
  // 0.31 and 0.32. A comparison with that tolerance would see no change on either side and lose
  // both. The \r ties each match to the end of the line.
  const auto merged = mergeMaterialFiles(base, edited(base, {{"Default = 0.3\r", "Default = 0.31\r"}}),
                                         edited(base, {{"Default = 0.3\r", "Default = 0.32\r"}}));
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->conflicts, std::vector<std::string>{"PTC_POISSON_RATIO"});
}

TEST(ConflictMerge, TheMaterialName) {
  const std::string base = fixture("cad_export_lf_no_comma_after_last_block.mtl");
  const auto merged = mergeMaterialFiles(base, edited(base, {{"Name = AL6061_T6", "Name = AL6061_T651"}}),
                                         edited(base, {{"Name = AL6061_T6", "Name = EN_AW_6061"}}));
  ASSERT_TRUE(merged);
  // The material's own name is no parameter, so it is reported under its field name, and the
  // markers enclose that one line instead of a block.
  EXPECT_EQ(merged->conflicts, std::vector<std::string>{"Name"});
  EXPECT_EQ(merged->bytes, edited(base, {{"Name = AL6061_T6\n",
                                          "<<<<<<< ours\nName = AL6061_T651\n=======\nName = EN_AW_6061\n>>>>>>> theirs\n"}}));
}

TEST(TextMergeNeeded, WhenAFileDoesNotParseOrBothSidesChangedTheLayout) {
  const std::string base = fixture("editor_layout_crlf.mtl");
  const std::string value = edited(base, {{"Default = 7.850000e-09", "Default = 7.900000e-09"}});
  const std::string broken = edited(base, {{"Default = 'NONE'", "Default = 'NONE"}});
  EXPECT_FALSE(mergeMaterialFiles(base, value, broken));
  // Here the base is what cannot be parsed. Ours and theirs differ from each other and from it, so
  // neither can be taken whole without a merge.
  EXPECT_FALSE(mergeMaterialFiles(fixture("fault_not_a_material_file.mtl"), value, base + "x"));
  const std::string comment = edited(base, {{"PARAMETERS =\r\n", "PARAMETERS =\r\n// a\r\n"}});
  const std::string lineEnds = edited(value, {{"\r\n", "\n"}});
  // Ours has a comment line more and theirs a blank line. The merge carries the parameter changes
  // of one side into the text of the other, and here either choice would lose a layout change.
  EXPECT_FALSE(mergeMaterialFiles(base, comment, edited(base, {{"Name = St\r\n", "Name = St\r\n\r\n"}})));
  // One side's change that needs no merge is taken whole.
  EXPECT_EQ(mergeMaterialFiles(base, base, lineEnds)->bytes, lineEnds);
}

// The values are passed as they stand in a file, unit included. 7.85e-09 tonne/mm^3 times 1000
// kg/tonne and 1e9 mm^3/m^3 is 7850 kg/m^3, and 2.1e+05 MPa is about 30457924.9 psi, which to
// seven digits is 3.045792e+07.
TEST(SameQuantity, InOtherUnitsToSevenDigits) {
  EXPECT_TRUE(sameQuantity(u"7.850000e-09 tonne/mm^3", u"7850 kg/m^3"));
  EXPECT_TRUE(sameQuantity(u"2.100000e+05 MPa", u"3.045792e+07 psi"));
  EXPECT_TRUE(sameQuantity(u"0.3", u"3.000000e-01"));
  // Equal numbers are not enough: a value with a unit does not match one without, nor, in the next
  // line, one of another kind.
  EXPECT_FALSE(sameQuantity(u"7.850000e-09 tonne/mm^3", u"7.85e-09"));
  EXPECT_FALSE(sameQuantity(u"2.1e+05 MPa", u"2.1e+05 kg/m^3"));
  EXPECT_FALSE(sameQuantity(u"2.1e+05 MPa", u"2.2e+05 MPa"));
  EXPECT_FALSE(sameQuantity(u"'NONE'", u"NONE"));
}

}  // namespace
