// Start-up: the command line, the remembered folders and their defaults.
#include "window_fixture.h"

#include <QScrollBar>

namespace quendrova::test {
namespace {

// Starts the editor window with various command lines and stored options and checks the path,
// folder, drive, status and rows it comes up with. A test first creates its files and stores its
// options, then calls start(), which reads them, and finally looks at the controls. A file that
// loads fills the rows and moves the file list, while a missing file or no argument lets the
// remembered folder and drive apply. The last tests load files with very many lines or one very
// long line.
TEST(CommandLineText, QuotesTheArgumentsJoinedByOneBlank) {
  EXPECT_EQ(commandLineText({}), QString());
  EXPECT_EQ(commandLineText({QStringLiteral("/m/a.mtl")}), QStringLiteral("\"/m/a.mtl\""));
  // A path with a blank that arrives as two arguments comes together again: /m/my and steel.mtl
  // give one quoted path.
  EXPECT_EQ(commandLineText({QStringLiteral("/m/my"), QStringLiteral("steel.mtl")}),
            QStringLiteral("\"/m/my steel.mtl\""));
}

using StartupTest = WindowTest;

TEST_F(StartupTest, FileOnTheCommandLineIsLoadedAndTheChooserStays) {
  // The folder name contains a blank, so the quoting of the command line is tested along with the
  // load.
  const QString material = put(folder("B/my mat") + QStringLiteral("/alu.mtl"), fixture("aluminium_crlf.mtl"));
  storeOptions(folder("A/remembered"), folder("A"));

  start(commandLineText({material}));

  EXPECT_EQ(text("lblPfad"), material);
  EXPECT_EQ(text("txt_name"), QStringLiteral("AlMg3"));
  EXPECT_EQ(value(0), QStringLiteral("Aluminium AlMg3"));
  EXPECT_EQ(value(9), QStringLiteral("7.000000e+04 MPa"));
  EXPECT_TRUE(locked(1));
  EXPECT_FALSE(locked(6));
  // The file's lines, and the empty piece after its last CR LF.
  EXPECT_EQ(contentLineCount(), 80);
  EXPECT_EQ(contentLine(2), QStringLiteral("Name = AlMg3"));
  EXPECT_EQ(text("lblStatus"), QStringLiteral("Text wird defragmentiert..."));
  // The remembered folder is not applied; only the file list moved.
  EXPECT_EQ(dir1()->path(), startDir_);
  EXPECT_EQ(drive1()->drive(), folder("A"));
  EXPECT_EQ(file1()->folder(), folder("B/my mat"));
  EXPECT_EQ(listed(file1()), QStringList{QStringLiteral("alu.mtl")});
  EXPECT_EQ(storedOption("dir1"), folder("A/remembered")) << "start-up only reads the settings";
}

// What is stored as folder and drive before the start. The values differ in whether the folder
// exists, whether the drive exists and how deep below the drive the folder lies.
enum class Stored { Nothing, FolderAndDrive, DeletedFolder, FolderAndGoneDrive, FolderOnOtherDrive };

struct StartupCase {
  const char* name;
  const char* argument;  // %1 is the private folder; nullptr: no argument
  Stored stored;
  const char* current_path;  // expected; %2 is the start folder, %3 %1 without its first character
  const char* directory;     // expected Dir1 path
  const char* drive;         // expected Drive1 drive
  const char* status;
};

// The argument loses its first and last character whatever they are. For a quoted path these are
// the quotes; an unquoted /x/none.mtl turns into x/none.mt, and one or two characters leave
// nothing. The two cases with a gone drive differ in the status: without an argument the drive is
// tested and skipped, with a missing file it is set untested and the message appears.
const StartupCase kStartupCases[] = {
    {"missing_file_applies_remembered", "\"%1/B/none.mtl\"", Stored::FolderAndDrive, "%1/B/none.mtl",
     "%1/B/keep", "%1/B", "Status"},
    {"unquoted_path_loses_first_and_last_character", "%1/B/none.mtl", Stored::FolderAndDrive,
     "%3/B/none.mt", "%1/B/keep", "%1/B", "Status"},
    {"two_characters_give_an_empty_path", "\"\"", Stored::FolderAndDrive, "", "%1/B/keep", "%1/B", "Status"},
    {"one_character_gives_an_empty_path", "x", Stored::FolderAndDrive, "", "%1/B/keep", "%1/B", "Status"},
    {"no_argument_no_settings_uses_the_root", nullptr, Stored::Nothing, "%2/", "/", "/", "Status"},
    {"no_argument_applies_remembered", nullptr, Stored::FolderAndDrive, "%2/", "%1/B/keep", "%1/B", "Status"},
    {"no_argument_deleted_folder_keeps_start", nullptr, Stored::DeletedFolder, "%2/", "%2", "%1/A", "Status"},
    {"missing_file_deleted_folder_keeps_start", "\"%1/B/none.mtl\"", Stored::DeletedFolder, "%1/B/none.mtl", "%2",
     "%1/A", "Status"},
    {"no_argument_tests_the_drive_and_skips_it", nullptr, Stored::FolderAndGoneDrive, "%2/", "%1/B/keep", "%1/B",
     "Status"},
    {"missing_file_applies_the_drive_untested", "\"%1/B/none.mtl\"", Stored::FolderAndGoneDrive, "%1/B/none.mtl",
     "%1/B/keep", "%1/B", "Laufwerk nicht verfügbar !"},
    {"remembered_folder_on_another_drive_is_kept", nullptr, Stored::FolderOnOtherDrive, "%2/", "%1/B/keep/deep",
     "%1/B", "Status"},
};

class StartupCaseTest : public WindowTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupCaseTest, ChooserCurrentPathAndRows) {
  const StartupCase& c = GetParam();
  const QString root = tmp_.path();
  // The temporary folder is known only at run time, so the table holds patterns that are filled in
  // here, for the argument as well as for the expected values.
  const auto expand = [&](const char* pattern) {
    return QString::fromUtf8(pattern)
        .replace(QStringLiteral("%1"), root)
        .replace(QStringLiteral("%2"), startDir_)
        .replace(QStringLiteral("%3"), root.mid(1));
  };
  folder("B/keep/deep");
  switch (c.stored) {
    case Stored::Nothing: break;
    case Stored::FolderAndDrive: storeOptions(folder("B/keep"), folder("B")); break;
    // Written out as text and not made with folder(), because this path must not exist.
    case Stored::DeletedFolder: storeOptions(root + QStringLiteral("/B/deleted"), folder("B")); break;
    case Stored::FolderAndGoneDrive: storeOptions(folder("B/keep"), goneDrive()); break;
    case Stored::FolderOnOtherDrive: storeOptions(folder("B/keep/deep"), folder("B")); break;
  }

  start(c.argument ? expand(c.argument) : QString());

  EXPECT_EQ(text("lblPfad"), expand(c.current_path));
  EXPECT_EQ(dir1()->path(), expand(c.directory));
  EXPECT_EQ(drive1()->drive(), expand(c.drive));
  // Checked just for starts without an argument, since a file named on the command line can move
  // the file list away from the directory, as in the test of the loaded file.
  if (!c.argument) {
    EXPECT_EQ(file1()->folder(), expand(c.directory));
  }
  EXPECT_EQ(text("lblStatus"), QString::fromUtf8(c.status));
  EXPECT_EQ(contentLineCount(), 0);
  // The rows keep their design values.
  EXPECT_EQ(text("txt_name"), QStringLiteral("St"));
  EXPECT_EQ(value(0), QStringLiteral("Stahl für Pro/M"));
  EXPECT_TRUE(locked(4));
  EXPECT_FALSE(locked(1));
}

void PrintTo(const StartupCase& c, std::ostream* out) { *out << c.name; }

// The names become part of the test names, so they have to be unique and free of blanks and
// punctuation other than the underscore.
INSTANTIATE_TEST_SUITE_P(Branches, StartupCaseTest, ::testing::ValuesIn(kStartupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, UnreadableCommandLineFileIsReportedAndTheDesignValuesStay) {
  // Too large to be a material file: it exists but the load refuses it.
  QFile big(folder("B") + QStringLiteral("/big.mtl"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // Sets the length to 314,572,800 bytes without the test having to write any data.
  ASSERT_TRUE(big.resize(300LL * 1024 * 1024));
  big.close();

  start(commandLineText({big.fileName()}));

  EXPECT_TRUE(text("lblStatus").startsWith(QStringLiteral("Fehler beim Lesen"))) << text("lblStatus").toStdString();
  // The path is shown although the load failed, while the rows and the content list stay as they
  // were.
  EXPECT_EQ(text("lblPfad"), big.fileName());
  EXPECT_EQ(value(0), QStringLiteral("Stahl für Pro/M"));
  EXPECT_EQ(contentLineCount(), 0);
}

}  // namespace
}  // namespace quendrova::test

namespace quendrova::test {
namespace {

TEST_F(StartupTest, MillionsOfBlankLinesShowAndTakeAClick) {
  // 4 << 20 is 4,194,304 additional line feeds. The CR LF pairs are turned into LF first, so the
  // whole file has one kind of line end.
  QByteArray bytes = fixture("aluminium_crlf.mtl").replace("\r\n", "\n") + QByteArray(4 << 20, '\n');
  const QString file = put(folder("B") + QStringLiteral("/blank_lines.mtl"), bytes);
  start(commandLineText({file}));

  EXPECT_EQ(text("txt_name"), QStringLiteral("AlMg3"));
  // The 79 lines, a line for each blank one, and the empty one after the last LF.
  EXPECT_EQ(contentLineCount(), 79 + (4 << 20) + 1);
  auto* list = control<QListView>(QStringLiteral("List1"));
  list->scrollToTop();
  // The click goes to where the view places row 3, which requires the list to stand at its top;
  // the state must then report the same row.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(contentList()->index(3, 0)).center());
  EXPECT_EQ(window().state().List1.selected(), 3u);
}

TEST_F(StartupTest, ALongLineOfAShortFileScrollsSideways) {
  QByteArray bytes = fixture("aluminium_crlf.mtl").replace("\r\n", "\n");
  // One line of 13 + 300 = 313 characters ahead of otherwise short ones.
  bytes.insert(0, "Description: " + QByteArray(300, 'w') + "\n");
  start(commandLineText({put(folder("B") + QStringLiteral("/long_line.mtl"), bytes)}));
  auto* list = control<QListView>(QStringLiteral("List1"));
  // Waited for, because the scroll range may be set only after the view has laid out its rows.
  EXPECT_TRUE(QTest::qWaitFor([&] { return list->horizontalScrollBar()->maximum() > 300; }))
      << list->horizontalScrollBar()->maximum();
}

}  // namespace
}  // namespace quendrova::test
