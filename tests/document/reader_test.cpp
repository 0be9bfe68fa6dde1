/*
 * Feeds texts to the reader and checks the name, the twelve values and the access flags it takes
 * from them. Most inputs come from writtenBytes, which lets the writer lay out a state and is then
 * altered where a case needs it. The reader searches each parameter by name with Such, takes the
 * value two lines below the match and the access three lines below, and leaves the last search's
 * line in the selection and in Zeile. The name is looked up separately, in the header before
 * "PARAMETERS =".
 */
#include <gtest/gtest.h>

#include <functional>

#include "document/load.h"
#include "document/reader.h"
#include "document/writer.h"
#include "temp_folder.h"
#include "textfiles/line_rules.h"

using namespace quendrova;

namespace {

// The file the writer makes of state, with its CR LF replaced as asked.
std::string writtenBytes(EditorState state, std::string_view lineEnd = "\r\n") {
  // The state is a copy, so refilling its list does not reach the caller. The last line gets a
  // line end too, which a load turns into one more, empty line.
  ListeNeu(state);
  std::string bytes;
  for (const Text& line : state.List1.lines()) {
    appendWindows1252(line, bytes);
    bytes += lineEnd;
  }
  return bytes;
}

// Compares what a material file carries. Path, status and list are left out, since a load sets
// them anew.
void expectSameMaterial(const EditorState& read, const EditorState& written) {
  EXPECT_EQ(read.txt_name, written.txt_name);
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    EXPECT_EQ(read.txt_Default[i], written.txt_Default[i]) << "row " << i;
    EXPECT_EQ(read.chk_locked_or_full[i], written.chk_locked_or_full[i]) << "row " << i;
  }
}

}  // namespace

struct RoundTrip {
  const char* name;
  std::function<void(EditorState&)> edit;
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

// Combine runs five edits with two line ends, ten tests in all.
struct RoundTripWithLineEnd : testing::TestWithParam<std::tuple<RoundTrip, const char*>> {};

TEST_P(RoundTripWithLineEnd, ReadsBackEveryValueTheWriterWrote) {
  const auto& [roundTrip, lineEnd] = GetParam();
  EditorState written;
  roundTrip.edit(written);
  TempFolder folder;
  const auto file = folder.write("material.mtl", writtenBytes(written, lineEnd));
  EditorState read;
  loadMaterialFile(read, file);
  expectSameMaterial(read, written);
  // Row 11 is searched last, so its name line stays selected. The dereference relies on that
  // search having found something.
  EXPECT_EQ(read.List1.line(*read.List1.selected()), u"  Name = PTC_XHATCH_FILE");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RoundTripWithLineEnd,
    testing::Combine(
        testing::Values(
            RoundTrip{"initial", [](EditorState&) {}},
            RoundTrip{"long_name_and_values",
                      [](EditorState& s) {
                        s.txt_name = u"A name that is much longer than thirty characters";
                        s.txt_Default[0] = u"A description far longer than the thirty columns of old";
                        s.txt_Default[9] = u"2.100000000000000000000000000000e+05 MPa";
                      }},
            RoundTrip{"apostrophes_inside_values",
                      [](EditorState& s) {
                        // The values are written between apostrophes, and just the outer pair may
                        // be removed: a lone ' is stored as ''' and has to come back as one.
                        s.txt_Default[0] = u"it's 'quoted'";
                        s.txt_Default[3] = u"'";
                        s.txt_Default[11] = u"''";
                        // Row 1 is written without quotes, so these apostrophes belong to the
                        // value and must stay.
                        s.txt_Default[1] = u"'5'";
                      }},
            RoundTrip{"flags_and_empty_values",
                      [](EditorState& s) {
                        s.chk_locked_or_full = {1, 1, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1};
                        s.txt_Default[7].clear();
                        s.txt_Default[5].clear();
                        s.txt_name.clear();
                      }},
            RoundTrip{"code_page_characters", [](EditorState& s) { s.txt_Default[0] = u"Ä€ß\u0081ÿ"; }}),
        testing::Values("\r\n", "\n")),
    [](const auto& info) {
      // Test names cannot hold control characters, so the line end becomes a suffix, as in
      // initial_lf.
      return std::string(std::get<0>(info.param).name) + (std::string(std::get<1>(info.param)) == "\n" ? "_lf" : "_crlf");
    });

// GoogleTest builds a new object for each test, so folder and state start fresh every time.
class Reader : public testing::Test {
 protected:
  TempFolder folder;
  EditorState state;

  void loadText(const std::string& bytes) { loadMaterialFile(state, folder.write("case.mtl", bytes)); }
};

TEST_F(Reader, AParameterTheTextLacksIsEmptyAndFull) {
  EditorState written;
  written.chk_locked_or_full[4] = 1;
  std::string bytes = writtenBytes(written);
  const std::string gone = "  Name = PTC_FAILURE_CRITERION_TYPE\r\n";
  // One line replaces another, so the lines below keep their places and just the name of row 5 is
  // gone.
  bytes.replace(bytes.find(gone), gone.size(), "  Name = SOMETHING_ELSE\r\n");
  // A search without a match leaves Zeile as it was. Row 5 must not be read from such a left-over
  // line.
  state.Zeile = u"8";  // left by an earlier load
  loadText(bytes);
  EXPECT_EQ(state.txt_Default[4], u"9");
  EXPECT_EQ(state.chk_locked_or_full[4], 1);
  EXPECT_EQ(state.txt_Default[5], u"");
  // The flag of row 5 is 1 in a new state, so 0 shows that the reader cleared it.
  EXPECT_EQ(state.chk_locked_or_full[5], 0);
  EXPECT_EQ(state.txt_Default[6], u"NONE");
}

TEST_F(Reader, AccessNeedsExactlyOneBlankAndLockedInItsCase) {
  EditorState written;
  written.chk_locked_or_full.fill(1);
  std::string bytes = writtenBytes(written);
  bytes.replace(bytes.find("Access = Locked"), 15, "Access = locked");
  // The first replacement changed the text of row 0, so this search now stops at row 1. Row 2
  // stays as written, for comparison.
  bytes.replace(bytes.find("Access = Locked"), 15, "Access =  Locked");
  loadText(bytes);
  EXPECT_EQ(state.chk_locked_or_full[0], 0);
  EXPECT_EQ(state.chk_locked_or_full[1], 0);
  EXPECT_EQ(state.chk_locked_or_full[2], 1);
}

TEST_F(Reader, ShortNameLineGivesAnEmptyName) {
  // "Name =" has six characters and the value would start at the eighth; the cut must give an
  // empty text, not fail.
  loadText("ND_RelParSet_K01 = {\r\n\r\nName =\r\n");
  EXPECT_EQ(state.txt_name, u"");
}

TEST_F(Reader, TwoLinesAreReadInListModeWithoutANameLine) {
  loadText("Name = X\nsecond");
  EXPECT_EQ(state.List1.count(), 2u);
  // A new state is called "St", so the empty name was set by the load, even though the first line
  // looks like a name line.
  EXPECT_EQ(state.txt_name, u"");
  EXPECT_FALSE(state.List1.selected());
}

TEST_F(Reader, FileModeRefillsTheListFromTheFile) {
  const std::string bytes = writtenBytes(EditorState());
  loadText(bytes);
  // 79 lines and the empty piece after the last CR LF.
  EXPECT_EQ(state.List1.count(), 80u);
  EXPECT_EQ(state.List1.line(0), u"ND_RelParSet_K01 = {");
  EXPECT_EQ(state.Text2, decodeWindows1252(bytes));
  // Counted from 0, the name line of row 0 is 6 and each block has six lines: 6 + 11 * 6 = 72 for
  // row 11.
  EXPECT_EQ(state.List1.selected(), 72u);
  EXPECT_EQ(state.Zeile, u"72");
}

TEST_F(Reader, ANameInALaterLineBecomesTheFoundLine) {
  EditorState written;
  written.txt_Default[11] = u"see PTC_MATERIAL_DESCRIPTION";
  loadText(writtenBytes(written, "\n"));
  // Row 0 now reads the lines two and three below the last value line.
  EXPECT_NE(state.txt_Default[0], written.txt_Default[0]);
}

TEST(Such, SelectsTheLastMatchAndKeepsZeileWhenNothingMatches) {
  EditorState state;
  state.List1.assign({u"alpha", u"beta", u"alphabet", u"gamma"});
  EXPECT_TRUE(Such(state, u"alpha"));
  EXPECT_EQ(state.List1.selected(), 2u);
  EXPECT_EQ(state.Zeile, u"2");
  // The search is case-sensitive. A miss clears the selection but not Zeile, so callers must go by
  // the result.
  EXPECT_FALSE(Such(state, u"ALPHA"));
  EXPECT_FALSE(state.List1.selected());
  EXPECT_EQ(state.Zeile, u"2");
}

TEST(Lesen, ReadsTheFileAtTheCurrentPathInFileMode) {
  TempFolder folder;
  EditorState written;
  written.txt_name = u"from file";
  const auto file = folder.write("a.mtl", writtenBytes(written));
  EditorState state;
  state.lblPfad = file;
  // The list holds nothing of the material, so the name and the 80 lines below can come just from
  // the file at lblPfad.
  state.List1.assign({u"one line"});
  Lesen(state);
  EXPECT_EQ(state.txt_name, u"from file");
  EXPECT_EQ(state.List1.count(), 80u);
}

struct HeaderNameCase {
  const char* name;
  const char* header;  // the lines before "PARAMETERS =", each ended by "|"
  const char16_t* expected;
};

void PrintTo(const HeaderNameCase& c, std::ostream* os) { *os << c.name; }

class HeaderName : public testing::TestWithParam<HeaderNameCase> {};

TEST_P(HeaderName, ComesFromTheNameLineOfTheHeader) {
  // The twelve blocks in the writer's layout after the header of the case.
  std::string blocks = writtenBytes(EditorState());
  // Cuts through the end of the "PARAMETERS =" line: 12 characters and the CR LF make 14.
  blocks.erase(0, blocks.find("PARAMETERS =\r\n") + 14);
  for (const char* lineEnd : {"\r\n", "\n"}) {
    std::string bytes = std::string(GetParam().header) + "PARAMETERS =|";
    // Neither line end contains "|", so each replacement removes one match and the loop ends.
    for (std::size_t at = 0; (at = bytes.find('|', at)) != std::string::npos;) bytes.replace(at, 1, lineEnd);
    std::string tail = blocks;
    if (std::string(lineEnd) == "\n")
      for (std::size_t at = 0; (at = tail.find("\r\n", at)) != std::string::npos;) tail.replace(at, 2, "\n");
    TempFolder folder;
    EditorState state;
    loadMaterialFile(state, folder.write("case.mtl", bytes + tail));
    EXPECT_EQ(state.txt_name, GetParam().expected) << (std::string(lineEnd) == "\n" ? "LF" : "CR LF");
    // The headers differ in length, so this value is found by its parameter name and not at a
    // fixed line.
    EXPECT_EQ(state.txt_Default[9], u"2.100000e+05 MPa");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeaderName,
    testing::Values(
        HeaderNameCase{"line_3_as_the_writer_puts_it", "ND_RelParSet_K01 = {||Name = S235 |", u"S235 "},
        HeaderNameCase{"line_3_keeps_its_cut_from_column_8", "ND_RelParSet_K01 = {||Name = =x|Name = y||", u"=x"},
        HeaderNameCase{"no_blank_lines", "ND_RelParSet_K01 = {|Name = X5CrNi18-10|", u"X5CrNi18-10"},
        HeaderNameCase{"indented_with_tabs_and_tight_equals", "ND_RelParSet_K01 = {|\tName=AlMg3|", u"AlMg3"},
        HeaderNameCase{"first_of_two", "ND_RelParSet_K01 = {|Name = first|Description = x|Name = second||",
                       u"first"},
        HeaderNameCase{"other_fields_before_it", "ND_RelParSet_K01 = {|Revision = 3|Owner = Lab|Name = CuZn37|",
                       u"CuZn37"},
        HeaderNameCase{"none_in_the_header", "ND_RelParSet_K01 = {|Revision = 3|", u""},
        HeaderNameCase{"only_in_blocks_after_parameters", "ND_RelParSet_K01 = {|Names = no|", u""}),
    [](const auto& info) { return std::string(info.param.name); });
