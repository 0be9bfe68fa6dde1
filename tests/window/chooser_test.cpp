// The chooser panel: its two modes, the drive and folder lists, open and save-as.
#include "window_fixture.h"

namespace quendrova::test {
namespace {

// Puts the chooser into a known folder before each scenario. The tests count on what materials()
// creates: four files, three of which the list shows, and one empty subfolder.
class ChooserTest : public WindowTest {
 protected:
  // A folder with material files of both cases of extension and other files.
  QString materials() {
    const QString dir = folder("A/start/mat");
    put(dir + QStringLiteral("/alu.mtl"), fixture("aluminium_crlf.mtl"));
    put(dir + QStringLiteral("/STEEL.MTL"), fixture("aluminium_crlf.mtl"));
    put(dir + QStringLiteral("/b.Mtl"), QByteArray());
    put(dir + QStringLiteral("/notes.txt"), QByteArray("x"));
    folder("A/start/mat/sub");
    return dir;
  }
  // Starts without a file and takes the chooser to dir the way a user does.
  void startIn(const QString& dir) {
    // The options have to be stored before the window starts, since it takes its first folder and
    // drive from them. A failed ASSERT here leaves only this helper, not the calling test.
    storeOptions(dir, folder("A"));
    start(QString());
    ASSERT_EQ(dir1()->path(), dir);
  }
  QLineEdit* nameField() { return control<QLineEdit>("txt_save"); }
};

TEST_F(ChooserTest, OpenModeListsTheMaterialFilesWhateverTheirCase) {
  startIn(materials());
  EXPECT_TRUE(panel()->isHidden());

  click("cmd_open");

  EXPECT_TRUE(panel()->isVisible());
  // This is 105 by 525 twips at 15 twips to the pixel.
  EXPECT_EQ(panel()->pos(), QPoint(7, 35));
  EXPECT_TRUE(nameField()->isHidden());
  EXPECT_TRUE(control<QPushButton>("cmd_saveas")->isHidden());
  EXPECT_TRUE(file1()->isEnabled());
  // The order ignores case as well: sorted by character code, STEEL.MTL would come first.
  // notes.txt is filtered out.
  EXPECT_EQ(listed(file1()), (QStringList{"alu.mtl", "b.Mtl", "STEEL.MTL"}));
  EXPECT_TRUE(listed(dir1()).last().endsWith(QStringLiteral("sub")));
}

TEST_F(ChooserTest, OpeningFromTheListLoadsHidesAndRemembersTheFolder) {
  const QString dir = materials();
  startIn(dir);
  // Changing the stored values after the start makes sure that the folder and drive checked below
  // were written by the opening and are not left over from startIn.
  storeOptions(QStringLiteral("/elsewhere"), QStringLiteral("/"));
  click("cmd_open");

  clickEntry(file1(), QStringLiteral("alu.mtl"));

  EXPECT_TRUE(panel()->isHidden());
  EXPECT_EQ(text("lblPfad"), dir + QStringLiteral("/alu.mtl"));
  EXPECT_EQ(text("txt_name"), QStringLiteral("AlMg3"));
  EXPECT_EQ(value(11), QStringLiteral("alu"));
  EXPECT_EQ(text("lblStatus"), QStringLiteral("Text wird defragmentiert..."));
  EXPECT_EQ(storedOption("dir1"), dir);
  EXPECT_EQ(storedOption("drive1"), folder("A"));

  // The next start without a file begins where this one opened.
  window_.reset();
  // No storeOptions before this start: the second window has only what the first one stored.
  start(QString());
  EXPECT_EQ(dir1()->path(), dir);
  EXPECT_EQ(drive1()->drive(), folder("A"));
}

TEST_F(ChooserTest, AFileGoneSinceTheListWasReadIsReportedAndNothingIsLost) {
  const QString dir = materials();
  startIn(dir);
  storeOptions(QStringLiteral("/elsewhere"), QStringLiteral("/"));
  click("cmd_open");
  // The file goes after the list has been filled, so its entry is still there to be clicked.
  QFile::remove(dir + QStringLiteral("/alu.mtl"));

  clickEntry(file1(), QStringLiteral("alu.mtl"));

  EXPECT_TRUE(text("lblStatus").startsWith(QStringLiteral("Fehler beim Lesen"))) << text("lblStatus").toStdString();
  // The path still names only the start folder, and value 0 is still the built-in material's text:
  // the failed read replaced nothing.
  EXPECT_EQ(text("lblPfad"), startDir_ + QStringLiteral("/"));
  EXPECT_EQ(value(0), QStringLiteral("Stahl für Pro/M"));
  EXPECT_EQ(storedOption("dir1"), QStringLiteral("/elsewhere")) << "only a read file stores its folder";
}

TEST_F(ChooserTest, SaveModeListsTheFilesButNoneCanBeOpened) {
  startIn(materials());
  click("cmdsaveas");

  EXPECT_TRUE(nameField()->isVisible());
  EXPECT_EQ(nameField()->text(), QStringLiteral("st.mtl"));
  EXPECT_TRUE(control<QPushButton>("cmd_saveas")->isVisible());
  EXPECT_FALSE(file1()->isEnabled());
  // The list is disabled but still filled, so the user can see which names are taken.
  EXPECT_EQ(file1()->count(), 3);

  // The click must have no effect: the panel would have closed and the name become AlMg3 if the
  // file had been loaded.
  clickEntry(file1(), QStringLiteral("alu.mtl"));
  EXPECT_TRUE(panel()->isVisible());
  EXPECT_EQ(text("txt_name"), QStringLiteral("St"));
}

TEST_F(ChooserTest, SwitchingModesWhileShownRefreshesInPlace) {
  const QString dir = materials();
  startIn(dir);
  click("cmd_open");
  // Written after the list was read, so the name can appear below only if the switch of modes
  // reads the folder again.
  put(dir + QStringLiteral("/new.mtl"), QByteArray());

  click("cmdsaveas");

  EXPECT_EQ(panel()->pos(), QPoint(7, 35));
  EXPECT_FALSE(file1()->isEnabled());
  EXPECT_TRUE(listed(file1()).contains(QStringLiteral("new.mtl")));
  click("cmd_open");
  EXPECT_TRUE(file1()->isEnabled());
  EXPECT_TRUE(nameField()->isHidden());
}

// Enter and the panel's save button write the same kind of copy but differ afterwards: Enter
// leaves the panel open for another name, the button closes it.
TEST_F(ChooserTest, EnterSavesACopyAndKeepsThePanelOpen) {
  const QString dir = materials();
  startIn(dir);
  click("cmdsaveas");
  nameField()->setText(QStringLiteral("copy"));

  QTest::keyClick(nameField(), Qt::Key_Return);

  // The name is used exactly as typed. No extension is added, which is why this copy never turns
  // up in the filtered list.
  const QByteArray written = readBytes(dir + QStringLiteral("/copy"));
  // The built-in material has 79 lines, each ended by CR LF whatever the platform.
  EXPECT_EQ(written.count("\r\n"), 79);
  EXPECT_TRUE(written.contains("Name = St\r\n"));
  EXPECT_EQ(text("lblStatus"), QStringLiteral("Kopie wurde gespeichert"));
  EXPECT_EQ(text("lblPfad"), dir + QStringLiteral("/copy"));
  EXPECT_TRUE(panel()->isVisible());
  EXPECT_EQ(nameField()->text(), QStringLiteral("copy"));
  EXPECT_EQ(storedOption("dir1"), dir) << "a save-as writes no setting";

  // Shown in the list only after the next refresh, and only with ".mtl".
  nameField()->setText(QStringLiteral("copy.MTL"));
  // Key_Enter is the key on the number pad and Key_Return the main one; both have to save.
  QTest::keyClick(nameField(), Qt::Key_Enter);
  EXPECT_FALSE(listed(file1()).contains(QStringLiteral("copy.MTL")));
  // Clicking the mode button again while the panel is shown is what reads the folder anew.
  click("cmdsaveas");
  EXPECT_TRUE(listed(file1()).contains(QStringLiteral("copy.MTL")));
  EXPECT_FALSE(listed(file1()).contains(QStringLiteral("copy")));
}

TEST_F(ChooserTest, SaveButtonSavesACopyAndHidesThePanel) {
  const QString dir = materials();
  startIn(dir);
  click("cmdsaveas");

  click("cmd_saveas");

  EXPECT_EQ(readBytes(dir + QStringLiteral("/st.mtl")).count("\r\n"), 79);
  EXPECT_TRUE(panel()->isHidden());
  EXPECT_EQ(text("lblPfad"), dir + QStringLiteral("/st.mtl"));
}

TEST_F(ChooserTest, AnEmptyNameDoesNothing) {
  const QString dir = materials();
  startIn(dir);
  click("cmdsaveas");
  nameField()->clear();

  // Both ways of saving are tried, since each has to refuse the empty name.
  QTest::keyClick(nameField(), Qt::Key_Return);
  click("cmd_saveas");

  // Still the four files from materials(), so nothing was written under an empty or made-up name.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 4);
  EXPECT_EQ(text("lblStatus"), QStringLiteral("Status"));
  EXPECT_EQ(text("lblPfad"), startDir_ + QStringLiteral("/"));
  EXPECT_TRUE(panel()->isVisible());
}

TEST_F(ChooserTest, ACopyThatCannotBeWrittenIsReportedAndThePanelStays) {
  startIn(materials());
  click("cmdsaveas");
  // The folders in this name do not exist, so the write fails. Unlike after a successful click on
  // the same button, the panel has to stay, so that the name can be corrected.
  nameField()->setText(QStringLiteral("no/such/folder.mtl"));

  click("cmd_saveas");

  EXPECT_TRUE(text("lblStatus").startsWith(QStringLiteral("Fehler beim Speichern"))) << text("lblStatus").toStdString();
  EXPECT_EQ(text("lblPfad"), startDir_ + QStringLiteral("/"));
  EXPECT_TRUE(panel()->isVisible());
}

TEST_F(ChooserTest, SaveAfterSaveAsWritesToTheCopy) {
  const QString dir = materials();
  startIn(dir);
  click("cmd_open");
  clickEntry(file1(), QStringLiteral("alu.mtl"));
  click("cmdsaveas");
  nameField()->setText(QStringLiteral("alu2.mtl"));
  // From here on the copy is the current file, so the plain save further down must go to alu2.mtl.
  click("cmd_saveas");

  auto* density = control<QLineEdit>("txt_Default(7)");
  // With the old text selected, the typed number replaces it instead of being added to it.
  density->selectAll();
  QTest::keyClicks(density, QStringLiteral("2.700000e-09"));
  click("cmd_save");

  EXPECT_EQ(text("lblStatus"), QStringLiteral("Datei wurde gespeichert"));
  EXPECT_TRUE(readBytes(dir + QStringLiteral("/alu2.mtl")).contains("  Default = 2.700000e-09\r\n"));
  // The file that was opened first must keep its bytes, although the edit was made on the material
  // loaded from it.
  EXPECT_EQ(readBytes(dir + QStringLiteral("/alu.mtl")), fixture("aluminium_crlf.mtl"));
}

TEST_F(ChooserTest, TheCloseMarkHidesThePanelAndKeepsItsState) {
  startIn(materials());
  click("cmdsaveas");
  nameField()->setText(QStringLiteral("kept.mtl"));

  click("lbl_X");

  EXPECT_TRUE(panel()->isHidden());
  // Showing the panel again must not put the suggested name back over what the user typed.
  click("cmdsaveas");
  EXPECT_EQ(nameField()->text(), QStringLiteral("kept.mtl"));
}

TEST_F(ChooserTest, AnUnavailableDriveIsRefusedAndTheListStays) {
  const QString dir = materials();
  startIn(dir);
  click("cmd_open");

  pickDrive(goneDrive());

  // The drive box has already moved to the missing drive when the refusal comes, so both its value
  // and its visible text have to be set back.
  EXPECT_EQ(drive1()->drive(), folder("A"));
  EXPECT_EQ(drive1()->currentText(), folder("A"));
  EXPECT_EQ(dir1()->path(), dir);
  EXPECT_EQ(text("lblStatus"), QStringLiteral("Laufwerk nicht verfügbar !"));
  EXPECT_TRUE(panel()->isVisible());
}

TEST_F(ChooserTest, ADriveChangeMovesTheListsAndComesBackToTheLastFolder) {
  const QString dir = materials();
  put(folder("B") + QStringLiteral("/other.mtl"), QByteArray());
  startIn(dir);
  click("cmd_open");

  pickDrive(folder("B"));
  EXPECT_EQ(dir1()->path(), folder("B"));
  EXPECT_EQ(listed(file1()), QStringList{QStringLiteral("other.mtl")});

  // Going back to drive A leads to the folder last shown there, start/mat, and not to the drive's
  // root.
  pickDrive(folder("A"));
  EXPECT_EQ(dir1()->path(), dir);
  EXPECT_EQ(text("lblStatus"), QStringLiteral("Status"));
}

TEST_F(ChooserTest, ADoubleClickOnAFolderEntersIt) {
  const QString dir = materials();
  startIn(dir);
  click("cmd_open");
  const auto sub = dir1()->findItems(QStringLiteral("sub"), Qt::MatchEndsWith);
  // Guards the call of first() below, and makes sure that only one entry ends in "sub".
  ASSERT_EQ(sub.size(), 1);

  // A real double click starts with the press of a single click.
  const QPoint entry = dir1()->visualItemRect(sub.first()).center();
  QTest::mouseClick(dir1()->viewport(), Qt::LeftButton, {}, entry);
  EXPECT_EQ(dir1()->path(), dir) << "a single click only marks the entry";
  QTest::mouseDClick(dir1()->viewport(), Qt::LeftButton, {}, entry);

  EXPECT_EQ(dir1()->path(), dir + QStringLiteral("/sub"));
  // The file list has to follow the folder list. It is empty because materials() puts nothing into
  // the subfolder.
  EXPECT_EQ(file1()->folder(), dir + QStringLiteral("/sub"));
  EXPECT_EQ(file1()->count(), 0);
  EXPECT_EQ(drive1()->drive(), folder("A"));
}

TEST_F(ChooserTest, AfterAStartWithAFileTheChooserOpensInThatFilesFolder) {
  const QString dir = materials();
  start(commandLineText({dir + QStringLiteral("/alu.mtl")}));
  // A file given at the start does not move the chooser at once; its folder is taken over when the
  // panel is opened, which the click on STEEL.MTL below relies on.
  ASSERT_EQ(dir1()->path(), startDir_);

  click("cmd_open");
  clickEntry(file1(), QStringLiteral("STEEL.MTL"));

  EXPECT_EQ(text("lblPfad"), dir + QStringLiteral("/STEEL.MTL"));
  EXPECT_EQ(storedOption("dir1"), dir);
}

}  // namespace
}  // namespace quendrova::test

namespace quendrova::test {
namespace {

TEST_F(ChooserTest, KeysRunTheTopButtonsAndEscapeClosesThePanel) {
  const QString target = put(folder("B") + QStringLiteral("/keys.mtl"), fixture("aluminium_crlf.mtl"));
  // A file is loaded so that Ctrl+S at the end has something to write to; without one the target
  // is a folder and the save fails.
  start(commandLineText({target}));
  QApplication::setActiveWindow(&window());
  // Qt runs shortcuts only in the active window, so the test stops here if the window system does
  // not activate it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
  QWidget* focus = control<QWidget>("txt_Default(0)");
  focus->setFocus();

  // The keys go to a text field on purpose: the shortcuts have to work while the user is typing a
  // value.
  QTest::keyClick(focus, Qt::Key_O, Qt::ControlModifier);
  EXPECT_TRUE(panel()->isVisible());
  EXPECT_TRUE(file1()->isEnabled());
  QTest::keyClick(focus, Qt::Key_Escape);
  EXPECT_TRUE(panel()->isHidden());
  QTest::keyClick(focus, Qt::Key_Escape);  // nothing to close
  EXPECT_TRUE(panel()->isHidden());

  QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(panel()->isVisible());
  EXPECT_TRUE(nameField()->isVisible());
  EXPECT_FALSE(file1()->isEnabled());
  // Escape has to close the panel from its own name field too, not just from the main window's
  // fields.
  QTest::keyClick(nameField(), Qt::Key_Escape);
  EXPECT_TRUE(panel()->isHidden());

  // Without Shift the same key saves to the loaded file directly and shows no panel.
  QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(text("lblStatus"), QStringLiteral("Datei wurde gespeichert"));
}

}  // namespace
}  // namespace quendrova::test
