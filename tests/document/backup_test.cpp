/*
 * Saves over material files and checks that bytes the editor did not write itself survive.
 * Speichern and KopieSpeichern return the path of the backup they made, or nullopt when none was
 * needed, and lblStatus tells the user the same. The layout tests pin down which bytes
 * isEditorLayout and isLayoutOf accept, since a file in that layout is replaced without a backup.
 * The Backup tests then cover taken names, a backup that cannot be written and a save that fails
 * after it.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>

#include "document/load.h"
#include "document/writer.h"
#include "shared_fixtures.h"
#include "temp_folder.h"
#include "textfiles/errors.h"

using namespace quendrova;
namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name) { return readBytes(std::string(QUENDROVA_FIXTURES) + "/" + name); }

// Counts the direct entries of folder; the default-constructed iterator is the end. Tests use it
// to prove that no stray or missing backup is left.
std::size_t entries(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

constexpr char16_t kBackupNote[] = u"; die alte Datei wird als .bak gesichert";

}  // namespace

struct RealShape {
  const char* fixture;
  const char16_t* loadStatus;  // without kBackupNote
  const char16_t* name;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the fixture name instead
// of the raw bytes of the struct.
void PrintTo(const RealShape& c, std::ostream* os) { *os << c.fixture; }

class SaveOverARealFile : public testing::TestWithParam<RealShape> {};

// The first save must return a backup with the old bytes; the later ones must return nullopt,
// because by then the file on disk is the writer's own output.
TEST_P(SaveOverARealFile, WarnsAtLoadAndKeepsTheOldBytesOnceBeforeTheFirstSave) {
  TempFolder folder;
  const std::string old = fixture(GetParam().fixture);
  const fs::path file = folder.write("steel.mtl", old);
  EditorState state;
  loadMaterialFile(state, file);
  EXPECT_EQ(state.lblStatus, Text(GetParam().loadStatus) + kBackupNote);
  EXPECT_EQ(state.txt_name, GetParam().name);

  EXPECT_EQ(Speichern(state), folder / "steel.mtl.bak");
  EXPECT_EQ(readBytes(folder / "steel.mtl.bak"), old);
  const std::string saved = readBytes(file);
  EXPECT_EQ(saved, layoutBytes(state));
  EXPECT_TRUE(isEditorLayout(saved));
  EXPECT_EQ(state.lblStatus, u"Datei wurde gespeichert; die alte Datei liegt als steel.mtl.bak daneben");

  // The file is the editor's own now: saved again, loaded again, saved again.
  state.txt_Default[7] = u"7.900000e-09";
  EXPECT_EQ(Speichern(state), std::nullopt);
  loadMaterialFile(state, file);
  EXPECT_EQ(state.lblStatus, u"Text wird defragmentiert...");
  EXPECT_EQ(KopieSpeichern(state, file), std::nullopt);
  EXPECT_EQ(state.lblStatus, u"Kopie wurde gespeichert");
  // Still steel.mtl and steel.mtl.bak: three saves made one backup.
  EXPECT_EQ(entries(folder.path()), 2u);
  EXPECT_EQ(readBytes(folder / "steel.mtl.bak"), old);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, SaveOverARealFile,
    testing::Values(
        RealShape{"cad_export_extra_parameters_any_order_crlf.mtl",
                  u"Speichern übernimmt 9 weitere Parameter nicht, von 1 mehrzeiligen Wert nur die erste Zeile",
                  u"STEEL_S235JR"},
        RealShape{"two_line_description_crlf.mtl", u"Speichern übernimmt von 1 mehrzeiligen Wert nur die erste Zeile",
                  u"S355"},
        RealShape{"header_without_blank_lines_crlf.mtl",
                  u"Nicht im Layout des Editors: Speichern schreibt die Datei neu", u"X5CrNi18-10"},
        RealShape{"editor_layout_lf.mtl", u"Nicht im Layout des Editors: Speichern schreibt die Datei neu", u"S355"}),
    [](const auto& info) {
      // Test names may not contain a dot, so the four characters of ".mtl" are cut:
      // editor_layout_lf.mtl becomes editor_layout_lf.
      const std::string name = info.param.fixture;
      return name.substr(0, name.size() - 4);
    });

TEST(EditorLayout, HoldsForTheWritersBytesOnly) {
  EXPECT_TRUE(isEditorLayout(readBytes(initialStateFile())));
  EXPECT_TRUE(isEditorLayout(fixture("written_by_the_editor.mtl")));
  EXPECT_FALSE(isEditorLayout(fixture("editor_layout_lf.mtl")));
  EXPECT_FALSE(isEditorLayout(""));
  // One more CR LF at the end is enough to fall outside the layout.
  std::string extraBlank = fixture("written_by_the_editor.mtl") + "\r\n";
  EXPECT_FALSE(isEditorLayout(extraBlank));
  // Bytes of the layout that the reader takes otherwise: a value naming a
  // parameter moves the row the name belongs to.
  EditorState confusing;
  // Row 11 now mentions the name of row 0. The reader takes the last line containing a name, so
  // these bytes do not read back as the state that wrote them.
  confusing.txt_Default[11] = u"see PTC_MATERIAL_DESCRIPTION";
  EXPECT_FALSE(isEditorLayout(layoutBytes(confusing)));
}

TEST(EditorLayout, IsLayoutOfComparesWithTheWritersBytesWithoutThrowing) {
  EditorState state;
  state.txt_Default[0] = u"Stahl für Pro/M €\u0081";
  const std::string bytes = layoutBytes(state);
  EXPECT_TRUE(isLayoutOf(state, bytes));
  EXPECT_FALSE(isLayoutOf(state, bytes.substr(0, bytes.size() - 1)));
  EXPECT_FALSE(isLayoutOf(state, bytes + "x"));
  // Windows-1252 has € and lets U+0081 through, but it has no Ω. Such a state matches no bytes,
  // and the answer must be false, not an exception.
  state.txt_Default[0] = u"Stahl für Pro/M Ω\u0081";
  EXPECT_FALSE(isLayoutOf(state, bytes));
}

TEST(EditorLayout, AFileOfTheEditorIsReplacedWithoutBackupAndWithoutWarning) {
  TempFolder folder;
  const fs::path file = folder.write("s355.mtl", fixture("written_by_the_editor.mtl"));
  EditorState state;
  loadMaterialFile(state, file);
  EXPECT_EQ(state.lblStatus, u"Text wird defragmentiert...");
  state.txt_name = u"S355J2";
  // The new name makes the saved bytes differ from those on disk. What counts is that the old file
  // has the layout, not that it is unchanged.
  EXPECT_EQ(Speichern(state), std::nullopt);
  EXPECT_EQ(state.lblStatus, u"Datei wurde gespeichert");
  EXPECT_EQ(entries(folder.path()), 1u);
}

TEST(Backup, AFileChangedOnDiskSinceTheLoadIsKeptToo) {
  TempFolder folder;
  const fs::path file = folder.write("s355.mtl", fixture("written_by_the_editor.mtl"));
  EditorState state;
  loadMaterialFile(state, file);
  const std::string changed = fixture("cad_export_extra_parameters_any_order_crlf.mtl");
  folder.write("s355.mtl", changed);
  // The decision rests on the bytes found on disk at the save, not on those seen by the load.
  EXPECT_EQ(Speichern(state), folder / "s355.mtl.bak");
  EXPECT_EQ(readBytes(folder / "s355.mtl.bak"), changed);
}

TEST(Backup, ExistingBackupsAreLeftAloneAndTheNextFreeNameIsTaken) {
  TempFolder folder;
  const fs::path file = folder.write("steel.mtl", "other program's bytes\n");
  folder.write("steel.mtl.bak", "first backup");
#ifdef _WIN32
  folder.write("steel.mtl.2.bak", "second backup");
#else
  // A dangling link: a check that follows links would call the name free, and writing there would
  // create "nowhere". The name has to count as taken.
  fs::create_symlink(folder / "nowhere", folder / "steel.mtl.2.bak");
#endif
  EditorState state;
  state.lblPfad = file;
  // No load came before this; a path in lblPfad is enough. With .bak and .2.bak taken, the number
  // goes on to 3.
  EXPECT_EQ(Speichern(state), folder / "steel.mtl.3.bak");
  EXPECT_EQ(readBytes(folder / "steel.mtl.bak"), "first backup");
#ifdef _WIN32
  EXPECT_EQ(readBytes(folder / "steel.mtl.2.bak"), "second backup");
#else
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "steel.mtl.2.bak")));
  EXPECT_FALSE(fs::exists(folder / "nowhere"));
#endif
  EXPECT_EQ(readBytes(folder / "steel.mtl.3.bak"), "other program's bytes\n");
#ifdef _WIN32
  // Windows names ignore case: steel.mtl.bak is taken for steel.MTL too.
  EXPECT_EQ(freeBackupName(folder / "steel.MTL"), folder / "steel.MTL.4.bak");
#else
  EXPECT_EQ(freeBackupName(folder / "steel.MTL"), folder / "steel.MTL.bak");
#endif

  // Save-as onto another program's file keeps it the same way.
  folder.write("copy.mtl", "copy's own bytes");
  EXPECT_EQ(KopieSpeichern(state, folder / "copy.mtl"), folder / "copy.mtl.bak");
  EXPECT_EQ(readBytes(folder / "copy.mtl.bak"), "copy's own bytes");
  EXPECT_EQ(state.lblStatus, u"Kopie wurde gespeichert; die alte Datei liegt als copy.mtl.bak daneben");
}

TEST(Backup, ABackupThatCannotBeWrittenStopsTheSaveWithEverythingIntact) {
  TempFolder folder;
  // The file's name is legal, the backup's four characters more are not.
  const std::string name = std::string(248, 'n') + ".mtl";
  // Common file systems allow 255 bytes in a name. This one has 248 + 4 = 252, and ".bak" would
  // make it 256.
  const fs::path file = folder.write(name, "other program's bytes\n");
  EditorState state;
  state.lblPfad = file;
  try {
    Speichern(state);
    FAIL() << "saved without a backup";
  } catch (const BackupFailed& failure) {
    EXPECT_EQ(failure.target(), file);
    EXPECT_EQ(failure.path(), fs::path(file.string() + ".bak"));
    EXPECT_NE(std::string(failure.what()).find("nothing saved"), std::string::npos) << failure.what();
  }
  EXPECT_EQ(readBytes(file), "other program's bytes\n");
  // Neither a partial backup nor a second file may be left behind.
  EXPECT_EQ(entries(folder.path()), 1u);
  EXPECT_EQ(state.lblStatus.rfind(u"Keine Sicherung der alten Datei möglich, nichts gespeichert: ", 0), 0u)
      << toUtf8(state.lblStatus);
  EXPECT_NE(state.lblStatus.find(u"Name zu lang"), Text::npos) << toUtf8(state.lblStatus);
}

TEST(Backup, ASaveThatFailsAfterTheBackupTakesTheBackupBack) {
#ifndef _WIN32
  if (::geteuid() == 0) GTEST_SKIP() << "root writes files without write permission";
#endif
  // On Windows the read-only attribute.
  TempFolder folder;
  const fs::path file = folder.write("steel.mtl", "other program's bytes\n");
  // The folder stays writable, so a backup can be created beside the file, while the file itself
  // refuses the write.
  fs::permissions(file, fs::perms::owner_read);
  EditorState state;
  state.lblPfad = file;
  EXPECT_THROW(Speichern(state), FileError);
  EXPECT_EQ(readBytes(file), "other program's bytes\n");
  // A count of 2 would mean that the backup of the failed save was left there.
  EXPECT_EQ(entries(folder.path()), 1u);
}

TEST(LayoutLossWarning, CountsTheOtherParametersAndTheMultiLineValuesOfTheTwelve) {
  EditorState state;
  // PTC_HARDNESS is the one parameter outside the twelve. Its value spans lines and holds a "Name
  // =" line, which must not pass for another block.
  const std::vector<Text> lines = {
      u"ND_RelParSet_K01 = {", u"Name = X", u"PARAMETERS =", u"{", u"\tName = 'PTC_HARDNESS'",
      u"\tDefault = 'a", u"  Name = NOT_A_BLOCK", u"b'", u"}", u"{", u"  Name=PTC_MATERIAL_DESCRIPTION",
      u"  Default = 'one", u"two", u"three'", u"}", u"{", u"  Name = PTC_BEND_TABLE", u"  Default = 'it's'",
      u"}", u"{", u"  Name = PTC_XHATCH_FILE", u"  Default = '", u"'", u"}", u"}"};
  // The multi-line values are those of PTC_MATERIAL_DESCRIPTION and PTC_XHATCH_FILE, hence 2.
  // 'it's' closes on its own line and does not count, nor does the value of PTC_HARDNESS, which is
  // lost as a whole.
  EXPECT_EQ(layoutLossWarning(state, ContentList(lines)),
            Text(u"Speichern übernimmt 1 weiteren Parameter nicht, von 2 mehrzeiligen Werten nur die erste Zeile") +
                kBackupNote);
}
