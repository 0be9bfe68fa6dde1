/*
 * Checks a model of material files that keeps the bytes it was read from, together with the quick
 * summaries read from the same bytes. Texts from fixtures or built in place are parsed, and the
 * names, values, lines and spans are compared with written expectations, with a plain count, or
 * with a second reading by summarize or parseAgain. Bad texts must end in a SyntaxError of the
 * right kind and line. Edits are judged by all the bytes of the file afterwards, so a change
 * outside the edited field fails as much as a wrong value does.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "library/material_file.h"
#include "library_test_support.h"
#include "case_name.h"
#include "same_model.h"

namespace quendrova::library {
namespace {

std::string toString(const Text& text) { return toUtf8(text); }

// --- Reading real-world shapes, and writing them back unchanged -----------

struct ShapeCase {
  const char* fixture;
  const char* name;
  std::size_t blocks;
  const char* parameter;  // one parameter to look at
  // In UTF-8 and with \n for a line break inside the value, whatever line end the file itself
  // uses.
  const char* value;
  bool locked;
  const char* lineEnd;
};
// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// ShapeCase. The parameter is part of the printed name because some fixtures appear in more than
// one case.
void PrintTo(const ShapeCase& c, std::ostream* out) {
  quendrova::testing_support::printCaseName(std::string(c.fixture) + " " + c.parameter, out);
}

class RealWorldShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(RealWorldShapes, ReadsTheFileAndWritesTheSameBytes) {
  const ShapeCase& c = GetParam();
  const std::string bytes = fixture(c.fixture);
  const MaterialFile file = MaterialFile::parse(bytes);
  // The round trip is checked on the untouched model, before anything else is asked of it.
  EXPECT_EQ(file.bytes(), bytes);
  EXPECT_EQ(toString(file.name()), c.name);
  EXPECT_EQ(file.parameters().size(), c.blocks);
  const Parameter* p = file.find(fromUtf8(c.parameter));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(toString(p->value()), c.value);
  EXPECT_EQ(p->locked(), c.locked);
  EXPECT_EQ(toString(file.lineEnd()), c.lineEnd);
  // The quick read of list gives the same texts as the model.
  const MaterialSummary summary = summarize(bytes, {fromUtf8(c.parameter), u"NOT_IN_THE_FILE"});
  EXPECT_EQ(summary.name, file.name());
  // The values stand in the order of the names asked for. A name the file does not have keeps its
  // place as nullopt, so the second entry must be empty and not missing.
  EXPECT_EQ(summary.values, (std::vector<std::optional<Text>>{p->value(), std::nullopt}));
}

TEST(RealWorldShapes, SummaryOfManyBlocksAndOfAQuotedNameIsTheModels) {
  // The literal is split after \xF6 because the c that follows is a hexadecimal digit and would be
  // taken into the escape. The name is quoted and holds a lone CR, so the summary has to treat
  // quotes and line breaks as the model does.
  std::string many = "ND_RelParSet_K01 = {\n\nName = 'Viele\rBl\xF6" "cke'\n\nPARAMETERS =\n";
  for (int i = 0; i < 100; ++i)
    many += "{\n  Name = P" + std::to_string(i) + "\n  Type = Real\n  Default = " + std::to_string(i) +
            "\n  Access = Full\n},\n";
  many += "\n}\n";
  const MaterialFile file = MaterialFile::parse(many);
  // Asks for the first block, the last, and one well inside, so that a summary that loses its
  // place among the hundred blocks gives a wrong value.
  const MaterialSummary summary = summarize(many, {u"P0", u"P64", u"P99"});
  EXPECT_EQ(summary.name, file.name());
  EXPECT_EQ(summary.values, (std::vector<std::optional<Text>>{u"0", u"64", u"99"}));
}

// The summary scans bytes a word at a time: every byte value, at every place
// in a word, in a key (given twice: a fault only if it is one key), a bare
// value and a quoted value (a line break in it makes the rest look like a
// field: a string never closed), reads as in the model, in Text and in UTF-8.
TEST(RealWorldShapes, SummaryReadsEveryByteAtEveryPlaceAsTheModel) {
  const std::vector<Text> asked{u"B"};
  for (int b = 0; b < 256; ++b) {
    // Nine shifts move the byte through all eight places of an eight-byte word and on into the
    // next one.
    for (std::size_t shift = 0; shift < 9; ++shift) {
      const std::string pad(shift, 'a');
      const std::string byte(1, static_cast<char>(b));
      for (const std::string& line : {"  K" + pad + byte + " = v\r\n  K" + pad + byte + " = w\r\n",
                                      "  Default = " + pad + byte + "x\r\n", "  Default = '" + pad + byte + "Access = x'\r\n"}) {
        // The padding also lengthens the name, which moves all that follows it. The byte under
        // test therefore changes its distance from the start of the text by two places with each
        // shift.
        const std::string bytes =
            "ND_RelParSet_K01 = {\r\nName = N" + pad + "\r\nPARAMETERS =\r\n{\r\n  Name = B\r\n" + line + "}\r\n}\r\n";
        std::optional<MaterialFile> file;
        std::string fault;
        try {
          file = MaterialFile::parse(bytes);
        } catch (const SyntaxError& e) {
          // Kept for the comparison below. It stays empty when the model parses, and then a fault
          // from the summary cannot match it.
          fault = e.what();
        }
        try {
          const MaterialSummary summary = summarize(bytes, asked);
          const MaterialSummaryUtf8 utf8 = summarizeUtf8(bytes, asked);
          // Reached only when both summaries went through, so the model must have parsed as well.
          // Together with the catch below this holds both ways: the two readings accept the same
          // texts and refuse the same texts.
          ASSERT_TRUE(file) << "byte " << b << " shift " << shift << " in " << line;
          EXPECT_EQ(summary.name, file->name());
          EXPECT_EQ(utf8.name, toUtf8(file->name()));
          for (std::size_t i = 0; i < asked.size(); ++i) {
            const Parameter* p = file->find(asked[i]);
            EXPECT_EQ(summary.values[i], p ? std::optional<Text>(p->value()) : std::nullopt)
                << "byte " << b << " shift " << shift << " in " << line;
            EXPECT_EQ(utf8.values[i], p ? std::optional<std::string>(toUtf8(p->value())) : std::nullopt)
                << "byte " << b << " shift " << shift << " in " << line;
          }
        } catch (const SyntaxError& e) {
          // The whole message is compared, so the line number and the wording must agree too, not
          // just the fact of a fault.
          EXPECT_EQ(e.what(), fault) << "byte " << b << " shift " << shift << " in " << line;
        }
      }
    }
  }
}

// The values are the texts as written, with no conversion: "2.1e5 MPa" keeps its unit and its
// short form, and "7.2e-09" has no unit to keep. A quoted value comes without its outer
// apostrophes, but those inside, as in O'Brien's, stay.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealWorldShapes,
    ::testing::Values(
        ShapeCase{"editor_layout_crlf.mtl", "St", 12, "PTC_YOUNG_MODULUS", "2.100000e+05 MPa", false, "\r\n"},
        ShapeCase{"editor_layout_crlf.mtl", "St", 12, "PTC_MATERIAL_TYPE", "9", true, "\r\n"},
        ShapeCase{"cad_export_lf_no_comma_after_last_block.mtl", "AL6061_T6", 12, "PTC_MATERIAL_DESCRIPTION",
                  "Aluminium 6061-T6, warm ausgehärtet", false, "\n"},
        ShapeCase{"multi_line_string_crlf.mtl", "PA66_GF30", 3, "PTC_MATERIAL_DESCRIPTION",
                  "Polyamid 66, 30 % Glasfaser\nLieferform: Granulat\nFarbe: schwarz", false, "\r\n"},
        ShapeCase{"multi_line_string_crlf.mtl", "PA66_GF30", 3, "NOTE", "O'Brien's test piece", false, "\r\n"},
        ShapeCase{"utf8_byte_order_mark.mtl", "Messing_CuZn37", 2, "PTC_MATERIAL_DESCRIPTION",
                  "Messing für Drehteile, µ-Toleranzen", false, "\n"},
        ShapeCase{"empty_blocks_no_commas_no_final_line_end.mtl", "Leer", 4, "PTC_YOUNG_MODULUS", "2.1e5 MPa", false,
                  "\n"},
        ShapeCase{"tabs_blank_lines_and_unknown_lines.mtl", "Grauguss GG-25", 2, "PTC_MASS_DENSITY", "7.2e-09",
                  false, "\n"},
        ShapeCase{"tabs_blank_lines_and_unknown_lines.mtl", "Grauguss GG-25", 2, "PTC_POISSON_RATIO", "0.26", false,
                  "\n"}));

TEST(RealWorldShapes, KeepsUnknownFieldsAndLinesOfABlock) {
  const MaterialFile file = MaterialFile::parse(fixture("tabs_blank_lines_and_unknown_lines.mtl"));
  const Parameter* p = file.find(u"PTC_MASS_DENSITY");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->field(u"Unit"), nullptr);
  EXPECT_EQ(p->field(u"Unit")->value, u"tonne/mm^3");
  // A line in a block that is no field is kept as a span into text(). The span begins at the tab
  // and leaves out the line end, unlike the lines of a field, which include it.
  ASSERT_EQ(p->otherLines.size(), 1u);
  EXPECT_EQ(file.text().substr(p->otherLines[0].begin, p->otherLines[0].size()), u"\t# geprüft 2021");
}

TEST(RealWorldShapes, EveryByteValueSurvives) {
  std::string bytes = "ND_RelParSet_K01 = {\nName = X\nPARAMETERS =\n{\n  Name = B\n  Type = String\n  Default = '";
  // The apostrophe could end the string, and a CR or LF would break the line, so these three are
  // left out of the value. Zero is added after the loop.
  for (int b = 1; b < 256; ++b)
    if (b != '\'' && b != '\r' && b != '\n') bytes += static_cast<char>(b);
  // The zero byte is made as a string of length one, because a literal would be taken to end
  // there. It stands inside the quotes, so a reader that stops at zero would lose the end of the
  // string and the braces.
  bytes += std::string(1, '\0') + "'\n  Access = Full\n}\n}\n";
  const MaterialFile file = MaterialFile::parse(bytes);
  EXPECT_EQ(file.bytes(), bytes);
  EXPECT_EQ(MaterialFile::parse(fixture("every_high_byte_windows_1252.mtl")).bytes(),
            fixture("every_high_byte_windows_1252.mtl"));
}

// --- Faults, with their lines --------------------------------------------

struct FaultCase {
  const char* fixture;
  FaultKind kind;
  std::size_t line;
};
void PrintTo(const FaultCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.fixture, out); }

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, AreReportedWithTheirLine) {
  const FaultCase& c = GetParam();
  try {
    MaterialFile::parse(fixture(c.fixture));
    // Reached only when parse did not throw. Without it a text that is wrongly accepted would let
    // the test pass.
    FAIL() << "no fault in " << c.fixture;
  } catch (const SyntaxError& e) {
    EXPECT_EQ(e.kind(), c.kind) << e.what();
    EXPECT_EQ(e.line(), c.line) << e.what();
    EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Faults,
                         ::testing::Values(FaultCase{"fault_not_a_material_file.mtl", FaultKind::NotAMaterialFile, 1},
                                           FaultCase{"fault_unbalanced_braces.mtl", FaultKind::UnbalancedBraces, 6},
                                           FaultCase{"fault_block_after_close.mtl", FaultKind::BlockAfterClose, 14},
                                           FaultCase{"fault_block_without_name.mtl", FaultKind::BlockWithoutName, 6},
                                           FaultCase{"fault_unterminated_string.mtl", FaultKind::UnterminatedString, 9},
                                           FaultCase{"fault_parameter_twice.mtl", FaultKind::DuplicateParameter, 12}));

struct InlineFault {
  // A C string, so a text in this table ends at its first zero byte.
  const char* text;
  FaultKind kind;
  std::size_t line;
};
void PrintTo(const InlineFault& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.text, out); }

class InlineFaults : public ::testing::TestWithParam<InlineFault> {};

TEST_P(InlineFaults, AreReportedWithTheirLine) {
  try {
    MaterialFile::parse(GetParam().text);
    FAIL() << "no fault";
  } catch (const SyntaxError& e) {
    EXPECT_EQ(e.kind(), GetParam().kind) << e.what();
    EXPECT_EQ(e.line(), GetParam().line) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, InlineFaults,
    ::testing::Values(
        InlineFault{"", FaultKind::NotAMaterialFile, 1},
        InlineFault{"\nND_RelParSet_K01 = {\n}\n", FaultKind::NotAMaterialFile, 1},
        InlineFault{"ND_RelParSet_K01 = {\nName = X\n", FaultKind::UnbalancedBraces, 1},
        InlineFault{"ND_RelParSet_K01 = {\nPARAMETERS =\n{\n Name = A\n", FaultKind::UnbalancedBraces, 3},
        InlineFault{"ND_RelParSet_K01 = {\n}\n}\n", FaultKind::TextAfterClose, 3},
        InlineFault{"ND_RelParSet_K01 = {\nName = A\nName = B\n}\n", FaultKind::DuplicateField, 3},
        InlineFault{"ND_RelParSet_K01 = {\nPARAMETERS =\n{\n Name = A\n Type = Real\n Type = Real\n}\n}\n",
                    FaultKind::DuplicateField, 6},
        InlineFault{"ND_RelParSet_K01 = {\n{\n Name = A\n}\n}\n", FaultKind::Misplaced, 2},
        InlineFault{"ND_RelParSet_K01 = {\nPARAMETERS =\n{\n Name = A\n},\n,\n}\n", FaultKind::Misplaced, 6},
        InlineFault{"ND_RelParSet_K01 = {\nPARAMETERS =\n{\n Name =\n}\n}\n", FaultKind::BlockWithoutName, 3},
        InlineFault{"ND_RelParSet_K01 = {\nPARAMETERS =\n{\n Name = A\n Default = 'open", FaultKind::UnterminatedString,
                    5},
        // CR LF, lone CR and LF are one line end each, also for a fault about a place before the last line read.
        InlineFault{"ND_RelParSet_K01 = {\r\nPARAMETERS =\r{\n Name = A\r\n Type = Real\r Type = Real\n}\n}\n",
                    FaultKind::DuplicateField, 6},
        InlineFault{"ND_RelParSet_K01 = {\r\nPARAMETERS =\r\r\n{\r Type = Real\r\n\n Default = 1\r}\r}\r",
                    FaultKind::BlockWithoutName, 4},
        // After the final brace only space and end-of-file marks (Ctrl-Z) may follow.
        InlineFault{"ND_RelParSet_K01 = {\r\n}\r\n\x1a\r\nX\r\n", FaultKind::TextAfterClose, 4},
        InlineFault{"ND_RelParSet_K01 = {\n}\x1a \t\x1a\r\r{\n", FaultKind::BlockAfterClose, 4}));

// The counterpart of the last two cases above: the marks may come straight after the brace,
// between blanks, on lines of their own and repeated, with or without a line end after them.
TEST(InlineFaults, SpaceAndEndOfFileMarksAfterTheSetAreNoText) {
  for (const char* text : {"ND_RelParSet_K01 = {\r\n}\r\n\x1a", "ND_RelParSet_K01 = {\n}\x1a \t\x1a\n\n\x1a\r",
                           "ND_RelParSet_K01 = {\r}\r\r\n \x1a\x1a"})
    EXPECT_NO_THROW(MaterialFile::parse(text)) << testing::PrintToString(std::string(text));
}

TEST(RealWorldShapes, FieldsKnowTheirLinesWhateverTheLineEnds) {
  const std::string text =
      "ND_RelParSet_K01 = {\rName = A\r\nPARAMETERS =\n\r\n  {\r  Name = P\n  Default = 'two\r\nlines'\r  Access = Full\r\n},\r}\n";
  const MaterialFile file = MaterialFile::parse(text);
  EXPECT_EQ(file.nameField()->lineNumber, 2u);
  const Parameter& p = file.parameters().at(0);
  EXPECT_EQ(p.lineNumber, 5u);
  // The lines of a block start with the indentation before its brace, not at the brace.
  EXPECT_EQ(text.substr(p.lines.begin, 3), "  {");
  ASSERT_EQ(p.fields.size(), 3u);
  EXPECT_EQ(p.fields[0].lineNumber, 6u);
  EXPECT_EQ(p.fields[1].lineNumber, 7u);
  EXPECT_EQ(p.fields[1].value, u"two\nlines");
  // The line end inside the quoted value counts too, so the field after a value over two lines is
  // two lines further on.
  EXPECT_EQ(p.fields[2].lineNumber, 9u);
  // The lines of a field run from its indentation through its line end, here both characters of
  // the CR LF.
  EXPECT_EQ(text.substr(p.fields[2].lines.begin, p.fields[2].lines.size()), "  Access = Full\r\n");
}

// Files of many blocks find their parameters through an index.
TEST(RealWorldShapes, EveryBlockOfAFileOfManyIsFoundByName) {
  std::string text = "ND_RelParSet_K01 = {\nPARAMETERS =\n";
  for (int i = 0; i < 5000; ++i) text += "{\n Name = P" + std::to_string(i) + "\n Default = " + std::to_string(i) + "\n},\n";
  // The last block is empty and has no name. It is allowed, and it must not disturb the search by
  // name.
  text += "{\n}\n}\n";
  const MaterialFile file = MaterialFile::parse(text);
  for (int i = 0; i < 5000; ++i) {
    const Parameter* p = file.find(u"P" + fromUtf8(std::to_string(i)));
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p->value(), fromUtf8(std::to_string(i)));
  }
  // One past the last name gives null, and so does a name that differs only in case: P1 is there,
  // p1 is not.
  EXPECT_EQ(file.find(u"P5000"), nullptr);
  EXPECT_EQ(file.find(u"p1"), nullptr);
}

TEST(InlineFaults, AParameterGivenTwiceAmongManyBlocks) {
  std::string text = "ND_RelParSet_K01 = {\nPARAMETERS =\n";
  for (int i = 0; i < 100; ++i) text += "{\n Name = P" + std::to_string(i) + "\n},\n";  // 3 lines each
  text += "{\n Name = P7\n}\n}\n";
  try {
    MaterialFile::parse(text);
    FAIL() << "no fault";
  } catch (const SyntaxError& e) {
    EXPECT_EQ(e.kind(), FaultKind::DuplicateParameter);
    EXPECT_STREQ(e.what(), "line 303: parameter P7 is given twice (first in line 24)");
  }
}

// Keys and names that only look alike to the quick test for a repeat (the
// same length, middle and last character: "Units" and "Abits") are no
// repeat; one given again after them is, with the line it came first in,
// for the model and for the summary alike.
TEST(InlineFaults, RepeatsAreToldFromKeysAndNamesThatOnlyLookAlike) {
  const std::string head = "ND_RelParSet_K01 = {\nPARAMETERS =\n";
  const std::string block = "{\n Name = A\n Units = x\n Abits = y\n Type = Real\n";
  // Each pair holds a text and its expected message, where null means that the text has no fault.
  // The lookalikes are first accepted by themselves, then followed by a true repeat: of a key in a
  // block, of a key at the top, and of a parameter's name.
  const std::pair<std::string, const char*> cases[] = {
      {head + block + "}\n}\n", nullptr},
      {head + block + " Units = z\n}\n}\n", "line 8: Units is given twice in one block (first in line 5)"},
      {"ND_RelParSet_K01 = {\nUnits = x\nAbits = y\nName = N\nUnits = z\n}\n",
       "line 5: Units is given twice (first in line 2)"},
      {head + "{\n Name = PAB\n},\n{\n Name = QAB\n}\n}\n", nullptr},
      {head + "{\n Name = PAB\n},\n{\n Name = QAB\n},\n{\n Name = PAB\n}\n}\n",
       "line 9: parameter PAB is given twice (first in line 3)"},
  };
  for (const auto& [text, fault] : cases) {
    SCOPED_TRACE(text);
    std::string parseFault, summaryFault;
    try {
      MaterialFile::parse(text);
    } catch (const SyntaxError& e) {
      parseFault = e.what();
    }
    try {
      // Units is not among the names asked for, yet its repeat must be reported: the summary
      // checks the whole file and not only the blocks it returns.
      summarize(text, {u"PAB", u"A"});
    } catch (const SyntaxError& e) {
      summaryFault = e.what();
    }
    // No fault is an empty string on both sides, so a text that should be accepted and is refused
    // by either reader fails here or on the next comparison.
    EXPECT_EQ(parseFault, fault ? fault : "");
    EXPECT_EQ(summaryFault, parseFault);
  }
}

// Beyond the blocks compared one by one, a first name after empty blocks
// has nothing to repeat.
TEST(RealWorldShapes, ANameAfterManyEmptyBlocksIsNoRepeat) {
  std::string text = "ND_RelParSet_K01 = {\nPARAMETERS =\n";
  for (int i = 0; i < 100; ++i) text += "{\n},\n";
  text += "{\n Name = P1\n},\n{\n Name = P2\n}\n}\n";
  const MaterialFile file = MaterialFile::parse(text);
  ASSERT_NE(file.find(u"P1"), nullptr);
  EXPECT_EQ(file.find(u"P2")->lineNumber, 206u);
}

// Lines are counted in blocks of characters: a line end at every place of
// a block, and a CR LF across two blocks, give the line a plain count gives.
TEST(RealWorldShapes, FieldLinesAreCountedWhereverTheLineEndsFall) {
  for (const std::string end : {"\r\n", "\n", "\r"}) {
    // Seventeen paddings, 0 to 16, move the line ends past every place of a block of up to sixteen
    // characters and one further, to where the pattern starts again.
    for (std::size_t pad = 0; pad < 17; ++pad) {
      std::string text = "ND_RelParSet_K01 = {" + end + std::string(pad, ' ') + "Name = M" + end + "PARAMETERS =" + end;
      // Each block is indented one more than the one before, so the three blocks meet the edges of
      // the counting at different places even for the same padding.
      for (int b = 0; b < 3; ++b)
        text += "{" + end + std::string(pad + b, ' ') + "Name = P" + std::to_string(b) + end + " Default = 'a" + end +
                std::string(pad, 'x') + "'" + end + "}," + end + end;
      text += "}" + end;
      const MaterialFile file = MaterialFile::parse(text);
      // Counts the line ends before a place. A CR counts only when no LF follows it, so CR LF
      // counts once, at its LF.
      const auto lineOf = [&](std::size_t at) {
        std::size_t line = 1;
        for (std::size_t i = 0; i < at; ++i)
          if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
        return line;
      };
      EXPECT_EQ(file.nameField()->lineNumber, lineOf(file.nameField()->keySpan.begin)) << pad;
      for (const Parameter& p : file.parameters()) {
        // The number of a block is that of the line of its brace, which block.begin points to. For
        // a field it is the line of its key, also when the value goes on over further lines.
        EXPECT_EQ(p.lineNumber, lineOf(p.block.begin)) << pad;
        for (const Field& f : p.fields) EXPECT_EQ(f.lineNumber, lineOf(f.keySpan.begin)) << pad << " " << toString(f.key);
      }
    }
  }
}

// The parser counts the line ends it passes between fields instead of
// looking for them again: every line and line start must be the one a plain
// count gives, for blank lines, lines of other kinds, values over several
// lines and keys that do not start their line.
TEST(RealWorldShapes, LinesAndLineStartsAreThoseOfAPlainCount) {
  // The first text mixes line ends inside a CR LF file, the second has only CR, the third only LF.
  // In the first, a key follows the brace on the same line. In the third, a block opens right
  // behind the comma of the one before.
  const std::vector<std::string> texts = {
      "ND_RelParSet_K01 = {\r\n\r\n \t\r\nName = M  \r\n! a note\r\nPARAMETERS =\r\n{ Name = A\r\n\tType = String\r\n"
      "  Default = 'one\r\ntwo\rthree\nfour'  \r\n  # other\r\n  Access = Full\r\n} ,\r\n{\r\n}\r\n}\r\n",
      "ND_RelParSet_K01 = {\rName = 'M'\r\rPARAMETERS =\r  {\r    Name = B\r\r\r    Default = 'a\r\r'\r  x = 1\r  }\r}",
      "ND_RelParSet_K01 = {\n\n\n  Name = M\nPARAMETERS =\n{\n Name = C\n note without a key\n Default = 2 \t\n},{\n"
      " Name = D\n Default = ''\n}\n}\n",
  };
  for (const std::string& text : texts) {
    const MaterialFile file = MaterialFile::parse(text);
    const auto isEnd = [&](std::size_t i) {
      return text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'));
    };
    const auto lineOf = [&](std::size_t at) {
      std::size_t line = 1;
      // The truth value adds as 0 or 1.
      for (std::size_t i = 0; i < at; ++i) line += isEnd(i);
      return line;
    };
    // Remembers the place after the last line end before the given one. With no line end before it
    // the answer is 0, the start of the text.
    const auto lineStart = [&](std::size_t at) {
      std::size_t start = 0;
      for (std::size_t i = 0; i < at; ++i)
        if (isEnd(i)) start = i + 1;
      return start;
    };
    // Where the model's lines of an element start: at its line's start when only blanks are before it.
    const auto linesBegin = [&](std::size_t at) {
      const std::size_t start = lineStart(at);
      // For "  {" this gives the first blank. For the key in "{ Name = A" it gives the key itself,
      // because the brace stands before it on the line.
      return text.find_first_not_of(" \t", start) == at ? start : at;
    };
    const auto fieldsHold = [&](const Field& f) {
      EXPECT_EQ(f.lineNumber, lineOf(f.keySpan.begin)) << toString(f.key);
      EXPECT_EQ(f.lines.begin, linesBegin(f.keySpan.begin)) << toString(f.key);
    };
    ASSERT_NE(file.nameField(), nullptr);
    fieldsHold(*file.nameField());
    for (const Field& f : file.topFields()) fieldsHold(f);
    // Without this, a model that lost its blocks would pass, since the loop below would have
    // nothing to check.
    ASSERT_FALSE(file.parameters().empty());
    for (const Parameter& p : file.parameters()) {
      EXPECT_EQ(p.lineNumber, lineOf(p.block.begin));
      EXPECT_EQ(p.lines.begin, linesBegin(p.block.begin));
      for (const Field& f : p.fields) fieldsHold(f);
      // A line that is no field starts at the beginning of its line, blanks included, so the start
      // of its line must be the place itself.
      for (const Span& other : p.otherLines) EXPECT_EQ(other.begin, lineStart(other.begin));
    }
    // The model first holds another text, so that spans, line numbers or fields left over from it
    // would show in the comparison with the new parse. For the last text it is the same text read
    // twice.
    MaterialFile again = MaterialFile::parse(texts.back());
    again.parseAgain(text);
    EXPECT_TRUE(testing_support::sameModel(again, file));
  }
}

// One model parsed again and again, as a thread that checks a library does,
// gives what a new parse of each file gives, whatever it held before: larger
// and smaller files, more and fewer fields per block, faults in between.
TEST(RealWorldShapes, ParsingAgainIntoOneModelGivesWhatANewParseGives) {
  std::vector<std::string> files;
  // The folder is listed in no fixed order, so the number in a failure message can mean another
  // file on another machine. The checks themselves do not depend on the order.
  for (const auto& entry : std::filesystem::directory_iterator(QUENDROVA_FIXTURES))
    if (entry.path().extension() == ".mtl") files.push_back(readBytes(entry.path()));
  std::string many = "ND_RelParSet_K01 = {\nName = Viele\nPARAMETERS =\n";
  for (int i = 0; i < 100; ++i) many += "{\n Name = P" + std::to_string(i) + "\n Default = " + std::to_string(i) + "\n X = 1\n},\n";
  files.push_back(many + "}\n");
  files.push_back("ND_RelParSet_K01 = {\rPARAMETERS =\r{\r Name = A\r}\r}\r");
  files.push_back("ND_RelParSet_K01 = {\n}\n");
  // The same places with and without apostrophes, a line end in a value, fewer lines before.
  files.push_back("ND_RelParSet_K01 = {\nPARAMETERS =\n{\n Default = 1\n Name = A\n}\n}\n");
  files.push_back("ND_RelParSet_K01 = {\nPARAMETERS =\n{ Default = 'x\r\ny'\n Name = 'A'\n}\n}\n");
  // Guards against a fixture folder that is empty or not the right one, where the loops below
  // would prove little.
  ASSERT_GT(files.size(), 30u);
  std::vector<std::string> order = files;
  // Forwards and then backwards: each file is parsed after both of its neighbours in the list, and
  // the last one twice in a row.
  order.insert(order.end(), files.rbegin(), files.rend());
  // Made by the first parse that succeeds and kept to the end. Only from then on does parseAgain
  // run, so faults before that leave it without a value.
  std::optional<MaterialFile> again;
  std::size_t parsed = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::optional<MaterialFile> fresh;
    std::string freshFault, againFault;
    try {
      fresh = MaterialFile::parse(order[i]);
    } catch (const SyntaxError& e) {
      freshFault = e.what();
    }
    try {
      if (again) again->parseAgain(order[i]);
      else again = MaterialFile::parse(order[i]);
    } catch (const SyntaxError& e) {
      againFault = e.what();
    }
    EXPECT_EQ(againFault, freshFault) << "file " << i;
    if (!fresh) {
      // What a failed parse leaves is an empty model, to be parsed again.
      if (again) {
        // A fault must not leave half a model or the text of the file before. Later rounds go on
        // with this same object.
        EXPECT_TRUE(again->parameters().empty() && again->text().empty()) << "file " << i;
      }
      continue;
    }
    ++parsed;
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(testing_support::sameModel(*again, *fresh)) << "file " << i;
  }
  // Ensures that enough files really reached the comparison of models, as those with faults skip
  // it.
  EXPECT_GT(parsed, 40u);
}

// --- Edits change only their bytes ----------------------------------------

const char kSmallCrLf[] =
    "ND_RelParSet_K01 = {\r\n\r\nName = St\r\n\r\nPARAMETERS =\r\n"
    "{\r\n  Name = PTC_MATERIAL_DESCRIPTION\r\n  Type = String\r\n  Default = 'Stahl'\r\n  Access = Full\r\n},\r\n"
    "{\r\n  Name = PTC_MASS_DENSITY\r\n  Type = Real\r\n  Default = 7.850000e-09\r\n  Access = Full\r\n},\r\n"
    "\r\n}\r\n";

// Indented by four, with the comma missing only after the last block and that block locked. A
// parameter added here must bring the missing comma with it.
const char kNoCommaAfterLast[] =
    "ND_RelParSet_K01 = {\nName = Al\nPARAMETERS =\n"
    "{\n    Name = PTC_POISSON_RATIO\n    Type = Real\n    Default = 0.33\n    Access = Full\n},\n"
    "{\n    Name = PTC_MASS_DENSITY\n    Type = Real\n    Default = 2.7e-09\n    Access = Locked\n}\n}\n";

// Starts with an empty block, indents with tabs, puts Default before Type and ends without a line
// end. A parameter added here has to follow the last block in all of this.
const char kNoCommas[] =
    "ND_RelParSet_K01 = {\nName = B\nPARAMETERS =\n{}\n"
    "{\n\tName = A\n\tDefault = 1\n\tType = Integer\n\tAccess = Full\n}\n}";

// The block has neither Default nor Access, so setting either one must insert a new line.
const char kNoDefault[] =
    "ND_RelParSet_K01 = {\nName = B\nPARAMETERS =\n{\n  Name = A\n  Type = Real\n}\n}\n";

enum class Edit { Value, Lock, Unlock, Add, Name };

struct EditCase {
  const char* label;
  const char* before;
  Edit edit;
  const char* parameter;
  const char* value;  // the value, or the type for Add
  // What the edit must return: false when the file already says what is asked for.
  bool changes;
  // The whole file after the edit, as bytes.
  std::string after;
};
void PrintTo(const EditCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.label, out); }

// Changes only the first place found and throws when there is none, so an expectation that no
// longer fits its text is noticed. The lock case has to name the end of the density value along
// with Access, because the first Access = Full belongs to the description.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("no " + from);
  return text.replace(at, from.size(), to);
}

class Edits : public ::testing::TestWithParam<EditCase> {};

TEST_P(Edits, ChangeOnlyTheirBytes) {
  const EditCase& c = GetParam();
  MaterialFile file = MaterialFile::parse(c.before);
  const Text parameter = fromUtf8(c.parameter);
  // Adding gives no result to take over here, so this stays true, and each Add case expects a
  // change.
  bool changed = true;
  switch (c.edit) {
    case Edit::Value: changed = file.setValue(parameter, fromUtf8(c.value)); break;
    case Edit::Lock: changed = file.setAccess(parameter, true); break;
    case Edit::Unlock: changed = file.setAccess(parameter, false); break;
    // The value is 42 and the parameter unlocked in each Add case. The case's own value gives the
    // type, which decides whether 42 is quoted.
    case Edit::Add: file.addParameter(parameter, fromUtf8(c.value), u"42", false); break;
    case Edit::Name: changed = file.setName(fromUtf8(c.value)); break;
  }
  EXPECT_EQ(changed, c.changes);
  EXPECT_EQ(file.bytes(), c.after);
  // What was written reads back as the same model.
  EXPECT_EQ(MaterialFile::parse(file.bytes()).bytes(), c.after);
}

// Without a byte order mark ü is written as the one byte FC. A line break in a value becomes the
// file's own, here CR LF. A missing field goes after the last one with the same indentation. A new
// block goes after the last block and takes over its indentation, field order and comma habit:
// where only the last block lacks a comma, that one gets it and the new block goes without.
INSTANTIATE_TEST_SUITE_P(
    Table, Edits,
    ::testing::Values(
        EditCase{"real_value", kSmallCrLf, Edit::Value, "PTC_MASS_DENSITY", "7.9e-09 tonne/mm^3", true,
                 replaced(kSmallCrLf, "7.850000e-09", "7.9e-09 tonne/mm^3")},
        EditCase{"string_value_keeps_apostrophes", kSmallCrLf, Edit::Value, "PTC_MATERIAL_DESCRIPTION",
                 "Stahl für Wellen", true, replaced(kSmallCrLf, "'Stahl'", "'Stahl f\xFCr Wellen'")},
        EditCase{"multi_line_value_takes_the_files_line_ends", kSmallCrLf, Edit::Value, "PTC_MATERIAL_DESCRIPTION",
                 "Zeile 1\nZeile 2", true, replaced(kSmallCrLf, "'Stahl'", "'Zeile 1\r\nZeile 2'")},
        EditCase{"same_value_changes_nothing", kSmallCrLf, Edit::Value, "PTC_MASS_DENSITY", "7.850000e-09", false,
                 kSmallCrLf},
        EditCase{"empty_value", kSmallCrLf, Edit::Value, "PTC_MASS_DENSITY", "", true,
                 replaced(kSmallCrLf, "Default = 7.850000e-09", "Default = ")},
        EditCase{"lock", kSmallCrLf, Edit::Lock, "PTC_MASS_DENSITY", "", true,
                 replaced(kSmallCrLf, "e-09\r\n  Access = Full", "e-09\r\n  Access = Locked")},
        EditCase{"unlock", kNoCommaAfterLast, Edit::Unlock, "PTC_MASS_DENSITY", "", true,
                 replaced(kNoCommaAfterLast, "Locked", "Full")},
        EditCase{"lock_when_locked", kNoCommaAfterLast, Edit::Lock, "PTC_MASS_DENSITY", "", false, kNoCommaAfterLast},
        EditCase{"name", kSmallCrLf, Edit::Name, "", "S235JR", true, replaced(kSmallCrLf, "Name = St", "Name = S235JR")},
        EditCase{"missing_default_is_inserted_after_the_last_field", kNoDefault, Edit::Value, "A", "1.5", true,
                 replaced(kNoDefault, "  Type = Real\n", "  Type = Real\n  Default = 1.5\n")},
        EditCase{"missing_access_is_inserted", kNoDefault, Edit::Lock, "A", "", true,
                 replaced(kNoDefault, "  Type = Real\n", "  Type = Real\n  Access = Locked\n")},
        EditCase{"add_in_the_editors_style", kSmallCrLf, Edit::Add, "PTC_HARDNESS", "Real", true,
                 replaced(kSmallCrLf, "},\r\n\r\n}",
                          "},\r\n{\r\n  Name = PTC_HARDNESS\r\n  Type = Real\r\n  Default = 42\r\n  Access = Full\r\n"
                          "},\r\n\r\n}")},
        EditCase{"add_a_string_quotes_it", kSmallCrLf, Edit::Add, "NOTE", "String", true,
                 replaced(kSmallCrLf, "},\r\n\r\n}",
                          "},\r\n{\r\n  Name = NOTE\r\n  Type = String\r\n  Default = '42'\r\n  Access = Full\r\n"
                          "},\r\n\r\n}")},
        EditCase{"add_where_only_the_last_block_has_no_comma", kNoCommaAfterLast, Edit::Add, "PTC_HARDNESS", "Real",
                 true,
                 replaced(kNoCommaAfterLast, "Locked\n}\n}",
                          "Locked\n},\n{\n    Name = PTC_HARDNESS\n    Type = Real\n    Default = 42\n"
                          "    Access = Full\n}\n}")},
        EditCase{"add_where_no_block_has_a_comma_keeps_the_field_order", kNoCommas, Edit::Add, "C", "Integer", true,
                 replaced(kNoCommas, "Full\n}\n}",
                          "Full\n}\n{\n\tName = C\n\tDefault = 42\n\tType = Integer\n\tAccess = Full\n}\n}")}),
    [](const auto& info) { return std::string(info.param.label); });

// A new file has CR LF line ends, a blank line around the name and before the final brace, and a
// comma after each block, the last one too. A String is quoted and a Real is written bare.
TEST(Edits, AddToANewFileGivesTheEditorsLayout) {
  MaterialFile file = MaterialFile::create(u"S235JR");
  file.addParameter(u"PTC_MATERIAL_DESCRIPTION", u"String", u"Baustahl", false);
  file.addParameter(u"PTC_MASS_DENSITY", u"Real", u"7.85e-09", true);
  EXPECT_EQ(file.bytes(),
            "ND_RelParSet_K01 = {\r\n\r\nName = S235JR\r\n\r\nPARAMETERS =\r\n"
            "{\r\n  Name = PTC_MATERIAL_DESCRIPTION\r\n  Type = String\r\n  Default = 'Baustahl'\r\n  Access = Full\r\n},\r\n"
            "{\r\n  Name = PTC_MASS_DENSITY\r\n  Type = Real\r\n  Default = 7.85e-09\r\n  Access = Locked\r\n},\r\n"
            "\r\n}\r\n");
}

TEST(Edits, ValuesOfAFileWithAByteOrderMarkAreWrittenAsUtf8) {
  const std::string before = fixture("utf8_byte_order_mark.mtl");
  MaterialFile file = MaterialFile::parse(before);
  ASSERT_TRUE(file.hasByteOrderMark());
  file.setValue(u"PTC_MATERIAL_DESCRIPTION", u"Messing für Armaturen €");
  // With the mark, ü takes two bytes and the euro sign three. The mark itself and the rest of the
  // file must come through unchanged.
  EXPECT_EQ(file.bytes(), replaced(before, "Messing f\xC3\xBCr Drehteile, \xC2\xB5-Toleranzen",
                                   "Messing f\xC3\xBCr Armaturen \xE2\x82\xAC"));
}

struct RefusedCase {
  const char* parameter;
  const char16_t* value;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(std::string(c.parameter) + "=" + toUtf8(c.value), out); }

class RefusedValues : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedValues, LeaveTheFileAsItWas) {
  MaterialFile file = MaterialFile::parse(kSmallCrLf);
  EXPECT_THROW(file.setValue(fromUtf8(GetParam().parameter), GetParam().value), ValueError);
  // The value has to be refused before any byte of the file is changed.
  EXPECT_EQ(file.bytes(), kSmallCrLf);
}

// A Real is written without quotes, so a line break, a leading blank or apostrophes of its own
// would not read back as the same value. In a quoted value an apostrophe at the end of a line
// would close the string, and a line with only a brace would look like the end of the block. The
// last character has no place in the one-byte encoding of a file without a byte order mark.
INSTANTIATE_TEST_SUITE_P(Table, RefusedValues,
                         ::testing::Values(RefusedCase{"PTC_MASS_DENSITY", u"1\n2"},
                                           RefusedCase{"PTC_MASS_DENSITY", u" 1"},
                                           RefusedCase{"PTC_MASS_DENSITY", u"'1'"},
                                           RefusedCase{"PTC_MATERIAL_DESCRIPTION", u"it's'\nover"},
                                           RefusedCase{"PTC_MATERIAL_DESCRIPTION", u"a\n}\nb"},
                                           RefusedCase{"PTC_MATERIAL_DESCRIPTION", u"\u4E2D"}));

TEST(Edits, MissingParametersAndBadNamesAreRefused) {
  MaterialFile file = MaterialFile::parse(kSmallCrLf);
  EXPECT_THROW(file.setValue(u"PTC_NONE", u"1"), std::out_of_range);
  EXPECT_THROW(file.setAccess(u"PTC_NONE", true), std::out_of_range);
  EXPECT_THROW(file.addParameter(u"PTC_MASS_DENSITY", u"Real", u"1", false), std::invalid_argument);
  EXPECT_THROW(file.addParameter(u"TWO WORDS", u"Real", u"1", false), std::invalid_argument);
  // One comparison after all four attempts: none of them may leave a trace. A parameter that is
  // missing gives out_of_range, while a name that is taken or holds a blank gives
  // invalid_argument.
  EXPECT_EQ(file.bytes(), kSmallCrLf);
}

// Many edits in one go give the bytes that the same edits give one at a time.
class EditsTogether : public ::testing::TestWithParam<const char*> {};

TEST_P(EditsTogether, GiveTheBytesOfEditsOneAtATime) {
  using Kind = MaterialFile::Edit::Kind;
  const MaterialFile original = MaterialFile::parse(fixture(GetParam()));
  std::vector<MaterialFile::Edit> wanted{{Kind::Name, u"", u"Neu"}};
  for (const Parameter& p : original.parameters()) {
    // Edits find their parameter by name, so a block without one cannot be reached.
    if (p.name.empty()) continue;
    // A String gets a value over two lines, which makes the text longer and moves the places of
    // all later edits.
    wanted.push_back({Kind::Value, p.name, p.type() == u"String" ? u"Zeile 1\nZeile 2" : u"1.5"});
    // The members are kind, name, value, type and locked. Access uses only the last and turns it
    // round, so each of these edits really changes something.
    wanted.push_back({Kind::Access, p.name, u"", u"", !p.locked()});
  }
  if (original.find(u"PTC_MASS_DENSITY"))
    wanted.push_back({Kind::Value, u"PTC_MASS_DENSITY", u"7.9e-09"});  // a second edit of a field wins
  // Three in a row, so that the second and third must go after a block that was itself only just
  // added.
  for (const char16_t* name : {u"PTC_A", u"PTC_B", u"PTC_C"})
    wanted.push_back({Kind::Add, name, u"2", u"Real", true});

  MaterialFile oneByOne = original;
  std::vector<MaterialFile::Edit> kept;  // those a file of this shape can take
  for (const auto& edit : wanted) {
    try {
      // An edit that is refused must leave the model as it was. Otherwise oneByOne would carry
      // traces of edits that are not in kept, and the two results would differ.
      oneByOne.apply({edit});
      kept.push_back(edit);
    } catch (const std::exception&) {
    }
  }
  // The name and the three added parameters make four, so more than four means that at least one
  // edit of an existing parameter was taken.
  ASSERT_GT(kept.size(), 4u);
  MaterialFile together = original;
  together.apply(kept);
  EXPECT_EQ(together.bytes(), oneByOne.bytes());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EditsTogether,
                         ::testing::Values("editor_layout_crlf.mtl", "cad_export_lf_no_comma_after_last_block.mtl",
                                           "multi_line_string_crlf.mtl", "utf8_byte_order_mark.mtl",
                                           "empty_blocks_no_commas_no_final_line_end.mtl",
                                           "tabs_blank_lines_and_unknown_lines.mtl",
                                           "warn_block_without_type_default_access.mtl"),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in the name of
                           // a case, so the dot before the ending has to be replaced.
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

TEST(EditsTogether, AValueThatWouldEndItsBlockLeavesTheFileAsItWas) {
  using Kind = MaterialFile::Edit::Kind;
  MaterialFile file = MaterialFile::parse(kSmallCrLf);
  // The first edit is fine by itself and the second is refused, because its second line would
  // close the block and open another. Both must then have no effect: edits given together are
  // taken all or none.
  EXPECT_THROW(file.apply({{Kind::Value, u"PTC_MASS_DENSITY", u"1"},
                           {Kind::Value, u"PTC_MATERIAL_DESCRIPTION", u"x\n},\n{\n  Name = PTC_EVIL"}}),
               ValueError);
  EXPECT_EQ(file.bytes(), kSmallCrLf);
  // Neither name is in the file beforehand. The repeat shows only when the second addition is
  // checked against the first one of the same call.
  EXPECT_THROW(file.apply({{Kind::Add, u"PTC_A", u"1", u"Real"}, {Kind::Add, u"PTC_A", u"2", u"Real"}}),
               std::invalid_argument);
  EXPECT_EQ(file.bytes(), kSmallCrLf);
}

}  // namespace
}  // namespace quendrova::library
