// The user's edits reach the state; what a material file cannot hold stays out.
#include "window_fixture.h"

namespace quendrova::test {
namespace {

using EditingTest = WindowTest;

TEST_F(EditingTest, EditsOfNameValuesAndFlagsAreSaved) {
  const QString target = folder("B") + QStringLiteral("/edited.mtl");
  put(target, fixture("aluminium_crlf.mtl"));
  start(commandLineText({target}));

  auto* name = control<QLineEdit>("txt_name");
  name->selectAll();
  QTest::keyClicks(name, QStringLiteral("AlMg4"));
  // This value is typed without quotes; the saved line below has them because the parameter's type
  // is String.
  QTest::keyClicks(control<QLineEdit>("txt_Default(3)"), QStringLiteral("bend.tbl"));
  // Of the two parameters checked below one must end as Full and the other as Locked, so the flags
  // are tested in both directions.
  click("chk_locked_or_full(1)");
  click("chk_locked_or_full(6)");
  click("cmd_save");

  const QByteArray saved = readBytes(target);
  EXPECT_EQ(text("lblStatus"), QStringLiteral("Datei wurde gespeichert"));
  // The line break in front ties the match to the material's own name, since the names of
  // parameters are indented by two spaces.
  EXPECT_TRUE(saved.contains("\r\nName = AlMg4\r\n"));
  EXPECT_TRUE(saved.contains("  Name = PTC_BEND_TABLE\r\n  Type = String\r\n  Default = 'bend.tbl'\r\n"));
  EXPECT_TRUE(saved.contains("  Name = TEMPERATURE\r\n  Type = Real\r\n  Default = 2.000000e+01\r\n  Access = Full"));
  EXPECT_TRUE(saved.contains("  Name = PTC_FATIGUE_TYPE\r\n  Type = String\r\n  Default = 'NONE'\r\n  Access = Locked"));
  // Edits change lines but add none: 79 is also the line count of an unedited file.
  EXPECT_EQ(contentLineCount(), 79);
  EXPECT_EQ(contentLine(2), QStringLiteral("Name = AlMg4"));
}

// One row types some characters at the end of a field and follows them through to the file. For
// the euro row, St becomes St€ on the screen and "St" with the single byte 0x80 in the file.
struct TypedCase {
  const char* name;
  const char* field;
  const char16_t* typed;
  const char16_t* shown;  // field text afterwards
  // True when the character must be kept out and the status line must say why.
  bool refused;
  const char* saved_line;  // the line a save-as then writes, Windows-1252
};

// The saved lines spell the Windows-1252 bytes as hex escapes. Such an escape takes in every hex
// digit that follows, so a new row with a letter from a to f right behind one needs the literal
// split there.
const TypedCase kTypedCases[] = {
    {"latin_letters_pass", "txt_Default(0)", u" Güte ÄÖÜ ß", u"Stahl für Pro/M Güte ÄÖÜ ß", false,
     "  Default = 'Stahl f\xfcr Pro/M G\xfcte \xc4\xd6\xdc \xdf'\r\n"},
    {"euro_sign_passes", "txt_name", u"€", u"St€", false, "Name = St\x80\r\n"},
    {"chinese_letter_is_refused", "txt_Default(0)", u"中", u"Stahl für Pro/M", true,
     "  Default = 'Stahl f\xfcr Pro/M'\r\n"},
    {"greek_letter_is_refused", "txt_name", u"Ω", u"St", true, "Name = St\r\n"},
};

class TypedCaseTest : public WindowTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedCaseTest, OnlyWindows1252CharactersGetIn) {
  const TypedCase& c = GetParam();
  // The copy saved at the end goes into the chooser's folder, so that folder has to be startDir_,
  // where the file is read back.
  storeOptions(startDir_, folder("A"));
  start(QString());
  auto* field = control<QLineEdit>(QString::fromLatin1(c.field));
  field->setFocus();
  // Puts the cursor behind the existing text without selecting it, so that typing adds to the
  // text.
  field->end(false);

  for (const QChar typed : QString::fromStdU16String(c.typed)) {
    // QTest::keyClicks would narrow each character to Latin-1 and lose the euro, Chinese and Greek
    // ones, so the event carries its text itself. One QChar is a whole character only up to
    // U+FFFF, which holds for all rows.
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(typed), Qt::NoModifier);
  }

  EXPECT_EQ(field->text(), QString::fromStdU16String(c.shown));
  if (c.refused) {
    EXPECT_TRUE(text("lblStatus").startsWith(QStringLiteral("Zeichen U+"))) << text("lblStatus").toStdString();
    EXPECT_TRUE(text("lblStatus").contains(QStringLiteral("Windows-1252")));
  } else {
    EXPECT_EQ(text("lblStatus"), QStringLiteral("Status"));
  }
  // What the field shows is what a save writes.
  click("cmdsaveas");
  click("cmd_saveas");
  EXPECT_EQ(text("lblStatus"), QStringLiteral("Kopie wurde gespeichert"));
  EXPECT_TRUE(readBytes(startDir_ + QStringLiteral("/st.mtl")).contains(c.saved_line));
}

// GoogleTest finds this through the type's namespace and prints the row's name in a failure
// instead of its raw bytes.
void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.name; }

// The names become part of the test names, so they must be unique and may contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Characters, TypedCaseTest, ::testing::ValuesIn(kTypedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditingTest, SaveAfterAStartWithoutFileReportsTheFolderTarget) {
  start(QString());
  ASSERT_EQ(text("lblPfad"), startDir_ + QStringLiteral("/"));

  // Without a loaded file the current path is a folder with a slash at its end, which cannot be
  // written as a file.
  click("cmd_save");

  EXPECT_TRUE(text("lblStatus").startsWith(QStringLiteral("Fehler beim Speichern"))) << text("lblStatus").toStdString();
  EXPECT_EQ(text("lblPfad"), startDir_ + QStringLiteral("/"));
  // Hidden files are listed too, so a temporary file left by the failed save would be noticed.
  EXPECT_EQ(QDir(startDir_).entryList(QDir::Files | QDir::Hidden), QStringList());
  EXPECT_EQ(text("txt_name"), QStringLiteral("St"));
}

}  // namespace
}  // namespace quendrova::test

namespace quendrova::test {
namespace {

// A CAD export: the aluminium file with a parameter the editor does not know
// and a description on two lines.
QByteArray cadExport() {
  QByteArray bytes = fixture("aluminium_crlf.mtl");
  // replace() does nothing when the text is not found, so this line has to match the fixture
  // exactly, CR LF included.
  bytes.replace("  Default = 'Aluminium AlMg3'\r\n", "  Default = 'Aluminium AlMg3\r\nnaturhart'\r\n");
  // The new block goes in front of the last line that begins with a closing brace, so it lands at
  // the end of the file's content.
  bytes.insert(bytes.lastIndexOf("\r\n}"),
               "\r\n{\r\n  Name = PTC_HARDNESS\r\n  Type = Real\r\n  Default = 6.000000e+01\r\n  Access = Full\r\n},");
  return bytes;
}

TEST_F(EditingTest, SaveOfACadExportKeepsItsBytesBesideItAndTheLoadSaidSo) {
  const QString target = folder("B") + QStringLiteral("/almg3.mtl");
  put(target, cadExport());
  start(commandLineText({target}));
  EXPECT_EQ(text("lblStatus"), QStringLiteral("Speichern übernimmt 1 weiteren Parameter nicht, von 1 mehrzeiligen Wert "
                                              "nur die erste Zeile; die alte Datei wird als .bak gesichert"));
  // Only the part before the line break reaches the field; "naturhart" is what the status line
  // warns about.
  EXPECT_EQ(value(0), QStringLiteral("Aluminium AlMg3"));

  click("cmd_save");
  EXPECT_EQ(text("lblStatus"), QStringLiteral("Datei wurde gespeichert; die alte Datei liegt als almg3.mtl.bak daneben"));
  // The backup must be equal byte for byte, because it is the only place left for the unknown
  // parameter and the second line.
  EXPECT_EQ(readBytes(target + QStringLiteral(".bak")), cadExport());
  // Back to 79 lines: the extra block and the broken line are gone from the saved file.
  EXPECT_EQ(contentLineCount(), 79);

  // The file now holds nothing that a save would drop, so the second save makes no backup and
  // cannot overwrite the first one.
  click("cmd_save");
  EXPECT_EQ(text("lblStatus"), QStringLiteral("Datei wurde gespeichert"));
  EXPECT_EQ(QDir(folder("B")).entryList(QDir::Files).size(), 2);
}

}  // namespace
}  // namespace quendrova::test
