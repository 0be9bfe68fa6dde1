/*
 * Checks the lines the writer produces from a state and how they reach the disk. ListeNeu lays the
 * state out in List1. Speichern writes that layout to lblPfad, while KopieSpeichern writes it to
 * another path, which then becomes lblPfad. A save that fails throws, puts the reason into
 * lblStatus and leaves the path and the files as they were.
 */
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "document/writer.h"
#include "shared_fixtures.h"
#include "temp_folder.h"
#include "textfiles/errors.h"
#include "textfiles/paths.h"

using namespace quendrova;

TEST(Writer, InitialStateGivesTheExpectedFileByteForByte) {
  EditorState state;
  ListeNeu(state);
  EXPECT_EQ(state.List1.count(), kLayoutLineCount);
  EXPECT_EQ(listBytes(state.List1), readBytes(initialStateFile()));
}

// One edit of a new state and the text expected in one line of the result. The line number counts
// from 1, as a text editor shows it, so the test subtracts 1 for the list.
struct LineCase {
  const char* name;
  std::function<void(EditorState&)> edit;
  std::size_t line;  // from 1
  const char16_t* expected;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class WriterLines : public testing::TestWithParam<LineCase> {};

TEST_P(WriterLines, WritesTheLayoutLine) {
  EditorState state;
  GetParam().edit(state);
  ListeNeu(state);
  // Stops here when the layout has another length, before a line is asked for that may not exist.
  ASSERT_EQ(state.List1.count(), kLayoutLineCount);
  EXPECT_EQ(state.List1.line(GetParam().line - 1), GetParam().expected);
}

// For the cases that look at the layout of a new state.
const auto unchanged = [](EditorState&) {};

INSTANTIATE_TEST_SUITE_P(
    Table, WriterLines,
    testing::Values(
        LineCase{"header", unchanged, 1, u"ND_RelParSet_K01 = {"}, LineCase{"blank_after_header", unchanged, 2, u""},
        LineCase{"name", unchanged, 3, u"Name = St"}, LineCase{"parameters", unchanged, 5, u"PARAMETERS ="},
        LineCase{"first_block_open", unchanged, 6, u"{"},
        LineCase{"first_name", unchanged, 7, u"  Name = PTC_MATERIAL_DESCRIPTION"},
        LineCase{"first_type", unchanged, 8, u"  Type = String"},
        LineCase{"first_value_quoted", unchanged, 9, u"  Default = 'Stahl für Pro/M'"},
        LineCase{"first_access", unchanged, 10, u"  Access = Full"}, LineCase{"block_close", unchanged, 11, u"},"},
        LineCase{"empty_string_value", unchanged, 27, u"  Default = ''"},
        LineCase{"locked_row_4", unchanged, 34, u"  Access = Locked"},
        LineCase{"locked_row_5", unchanged, 40, u"  Access = Locked"},
        LineCase{"locked_row_6", unchanged, 46, u"  Access = Locked"},
        LineCase{"real_with_unit", unchanged, 63, u"  Default = 2.100000e+05 MPa"},
        LineCase{"last_block_close", unchanged, 77, u"},"}, LineCase{"blank_before_end", unchanged, 78, u""},
        LineCase{"end", unchanged, 79, u"}"},
        LineCase{"empty_real_keeps_trailing_blank", [](EditorState& s) { s.txt_Default[1].clear(); }, 15,
                 u"  Default = "},
        LineCase{"apostrophe_inside_string", [](EditorState& s) { s.txt_Default[0] = u"it's"; }, 9,
                 u"  Default = 'it's'"},
        LineCase{"apostrophes_on_real_stay_plain", [](EditorState& s) { s.txt_Default[1] = u"'5'"; }, 15,
                 u"  Default = '5'"},
        LineCase{"flag_2_is_full", [](EditorState& s) { s.chk_locked_or_full[4] = 2; }, 34, u"  Access = Full"},
        LineCase{"flag_minus_1_is_full", [](EditorState& s) { s.chk_locked_or_full[4] = -1; }, 34, u"  Access = Full"},
        LineCase{"flag_1_is_locked", [](EditorState& s) { s.chk_locked_or_full[0] = 1; }, 10, u"  Access = Locked"},
        LineCase{"empty_name", [](EditorState& s) { s.txt_name.clear(); }, 3, u"Name = "},
        LineCase{"long_name_unchanged", [](EditorState& s) { s.txt_name = Text(40, u'n'); }, 3,
                 u"Name = nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Speichern, WritesTheSameFileTwiceWithTheLengthOfItsLines) {
  TempFolder folder;
  EditorState state;
  state.txt_Default[3] = u"table ü";
  state.lblPfad = folder / "a.mtl";
  Speichern(state);
  const std::string first = readBytes(folder / "a.mtl");
  Speichern(state);
  EXPECT_EQ(readBytes(folder / "a.mtl"), first);
  const std::vector<Text> lines = state.List1.lines();
  const std::size_t lineLengths = std::accumulate(lines.begin(), lines.end(),
                                                  std::size_t{0}, [](std::size_t n, const Text& l) { return n + l.size(); });
  // 79 lines with two bytes of CR LF each make 158. The sum works because Windows-1252 stores each
  // character in one byte, ü included.
  EXPECT_EQ(first.size(), lineLengths + 158);
  EXPECT_NE(first.find("'table \xFC'\r\n"), std::string::npos);
  EXPECT_EQ(state.lblStatus, u"Datei wurde gespeichert");
  EXPECT_EQ(state.lblPfad, folder / "a.mtl");
  // Writing refills the list and leaves no line selected.
  EXPECT_FALSE(state.List1.selected());
}

TEST(Speichern, EmptyCurrentPathWritesStdMtlBesideTheProgram) {
  EditorState state;
  state.lblPfad.clear();
  const auto expected = PfadVerbinden(executableDirectory(), "std.mtl");
  // The path lies beside the test program and not in a temporary folder, so the test removes the
  // file just when it was not there before.
  const bool existed = std::filesystem::exists(expected);
  Speichern(state);
  // The default path is stored as well, so the next save goes to the same file.
  EXPECT_EQ(state.lblPfad, expected);
  EXPECT_EQ(readBytes(expected), readBytes(initialStateFile()));
  if (!existed) std::filesystem::remove(expected);
}

TEST(KopieSpeichern, TheCopyBecomesTheCurrentFile) {
  TempFolder folder;
  EditorState state;
  state.lblPfad = folder / "original.mtl";
  KopieSpeichern(state, folder / "copy.mtl");
  EXPECT_EQ(state.lblStatus, u"Kopie wurde gespeichert");
  EXPECT_EQ(state.lblPfad, folder / "copy.mtl");
  // Saving a copy does not write the file that was current before.
  EXPECT_FALSE(std::filesystem::exists(folder / "original.mtl"));
  state.txt_name = u"changed";
  Speichern(state);
  // The later save lands in the copy, which shows that lblPfad really moved.
  EXPECT_NE(readBytes(folder / "copy.mtl").find("Name = changed\r\n"), std::string::npos);
}

// The three targets fail in different ways: a path ending in a slash, an existing folder, and a
// file whose folder does not exist.
struct FailedSave {
  const char* name;
  std::string target;  // below a folder holding "sub/" and "old.mtl"
};

void PrintTo(const FailedSave& c, std::ostream* os) { *os << c.name; }

class SpeichernFailure : public testing::TestWithParam<FailedSave> {};

TEST_P(SpeichernFailure, ReportsInGermanAndKeepsStateAndFiles) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "sub");
  folder.write("old.mtl", "old bytes");
  EditorState state;
  // An empty target stands for the temporary folder itself with a slash at the end, a path without
  // a file name.
  const auto target = GetParam().target.empty() ? folder.path().string() + "/" : (folder / GetParam().target).string();
  state.lblPfad = target;
  EXPECT_THROW(Speichern(state), FileError);
  EXPECT_EQ(state.lblPfad, target);
  EXPECT_EQ(state.lblStatus.rfind(u"Fehler beim Speichern: ", 0), 0u) << toUtf8(state.lblStatus);
  EXPECT_NE(state.lblStatus.find(fromUtf8(target)), Text::npos);
  EXPECT_EQ(readBytes(folder / "old.mtl"), "old bytes");
  // Just "sub" and "old.mtl" remain: a failed save leaves no partial file and creates no missing
  // folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
  EXPECT_TRUE(std::filesystem::is_empty(folder / "sub"));
}

INSTANTIATE_TEST_SUITE_P(Table, SpeichernFailure,
                         testing::Values(FailedSave{"folder_as_after_a_start_without_file", ""},
                                         FailedSave{"onto_a_folder", "sub"},
                                         FailedSave{"into_a_missing_folder", "missing/a.mtl"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Speichern, ACharacterOutsideTheCodePageIsNamedAndNothingIsWritten) {
  TempFolder folder;
  const auto target = folder.write("a.mtl", "old bytes");
  EditorState state;
  state.lblPfad = target;
  state.txt_Default[3] = u"Ω table";
  // A try block rather than EXPECT_THROW, because the field and the character in the exception are
  // checked too.
  try {
    Speichern(state);
    FAIL();
  } catch (const UnencodableCharacter& e) {
    // Row 3 is reported by its parameter name, which tells the user where to look for the
    // character.
    EXPECT_EQ(e.field(), u"PTC_BEND_TABLE");
    EXPECT_EQ(e.character(), u'Ω');
  }
  // The old bytes are still there, so the encoding has to succeed before the target is opened for
  // writing.
  EXPECT_EQ(readBytes(target), "old bytes");
  EXPECT_NE(state.lblStatus.find(u"PTC_BEND_TABLE"), Text::npos);
  // The status also gives the code point, which helps when the character itself cannot be
  // displayed.
  EXPECT_NE(state.lblStatus.find(u"U+03A9"), Text::npos);
}
