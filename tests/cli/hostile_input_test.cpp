// quendrova-cli under hostile sheets, concurrent runs and tight limits.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "library_tree.h"
#include "run_cli.h"
#include "case_name.h"

namespace {

// A library of copies of one fixture, lib/m0.mtl ... lib/m<count-1>.mtl.
std::string fillCopies(Library& lib, int count, const std::string& fixture = "editor_layout_crlf.mtl") {
  // The fixture is read once, so the copies are equal byte for byte. The returned bytes let the
  // caller build the content it expects after an edit.
  const std::string bytes = readBytes(kFixtures / fixture);
  for (int i = 0; i < count; ++i) writeBytes(lib.path("lib/m" + std::to_string(i) + ".mtl"), bytes);
  return bytes;
}

// Runs in the child: no further thread or process can be started. The leak
// checker of a sanitized build needs a thread of its own at exit, so it is off.
void denyNewThreads() {
  ::setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
  // The soft and the hard limit are both 1, and the running process already counts as that one, so
  // starting another thread fails with an error.
  const rlimit none{1, 1};
  // _exit ends the child at once, without exit handlers or stream buffers inherited from the
  // parent. Status 126 cannot be taken for the success the test expects.
  if (::setrlimit(RLIMIT_NPROC, &none) != 0) _exit(126);
}

// With 300 files there is plenty to share among threads. The run must still finish every file with
// exit status 0 when creating a thread fails.
TEST(ThreadLimit, SetRunsOnTheCallingThreadWhenNoThreadCanStart) {
  Library lib;
  std::string changed = fillCopies(lib, 300);
  // The old number has 12 characters and the new one 7, so each changed file is five bytes shorter
  // than the fixture.
  changed.replace(changed.find("7.850000e-09"), 12, "7.9e-09");
  lib.handToUnprivilegedUser();
  // RLIMIT_NPROC does not bind a privileged process on Linux, so the command runs as an ordinary
  // user. That user must own the library first, or set could not write there.
  const CliRun run = runCliUnprivileged({"set", lib.path("lib"), "--value", "PTC_MASS_DENSITY=7.9e-09"}, denyNewThreads);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "300 of 300 files changed\n");
  const auto files = lib.snapshot();
  // Exactly 300 entries also means that no extra file, such as a temporary one, stays behind in
  // the library.
  EXPECT_EQ(files.size(), 300u);
  // EXPECT_TRUE on the comparison keeps a failure short. EXPECT_EQ would print both files in full.
  for (const auto& [name, bytes] : files) EXPECT_TRUE(bytes == changed) << name << " is neither old nor new";
}

}  // namespace

namespace {

// What export's --csv finds, and whether it may replace it without --force.
struct ExportTargetCase {
  // The label names the test case and also selects the setup in the test body, so the two
  // spellings have to agree.
  const char* label;
  const char* refusal;  // in the message; "" when export writes
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// the struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const ExportTargetCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.label, out); }

class ExportTarget : public ::testing::TestWithParam<ExportTargetCase> {};

// The label picks what stands at the target before the export under test. "missing" matches none
// of the branches, so there the target does not exist yet.
TEST_P(ExportTarget, IsReplacedOnlyWhenExportWroteIt) {
  Library lib;
  lib.add("lib/s235.mtl", "editor_layout_crlf.mtl");
  // A std::string makes the comparisons below compare text. Two const char* would compare
  // addresses.
  const std::string label = GetParam().label;
  const std::string target = lib.path("out/sheet.csv");
  // This file is the target of the symbolic link case. It belongs to the snapshot, so an export
  // that wrote through the link would be noticed.
  writeBytes(lib.path("elsewhere/precious.txt"), "precious\n");
  fs::create_directories(lib.path("out"));
  if (label == "material_file") lib.add("out/sheet.csv", "clean_material.mtl");
  if (label == "other_csv") writeBytes(target, "a,b\r\n1,2\r\n");
  if (label == "symlink_elsewhere") {
    fs::create_symlink(lib.path("elsewhere/precious.txt"), target);
  }
  // The first export produces the very kind of sheet that a second one may replace without
  // --force.
  if (label == "earlier_export") {
    ASSERT_EQ(runCli({"export", lib.path("lib"), "--csv", target}).status, 0);
  }
  const auto before = lib.snapshot();
  const CliRun run = runCli({"export", lib.path("lib"), "--csv", target});
  // An empty refusal means that export has to write. The snapshot taken before is of no use then,
  // so this branch checks the new sheet and returns.
  if (std::string(GetParam().refusal).empty()) {
    EXPECT_EQ(run.status, 0) << run.err;
    // The 13 bytes are the three of the UTF-8 byte order mark and the ten of "file,name,". The
    // literal is split because the f of "file" is a hex digit and would be read as part of \xBF.
    EXPECT_EQ(lib.bytes("out/sheet.csv").substr(0, 13), "\xEF\xBB\xBF" "file,name,");
    return;
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(target + " " + GetParam().refusal + "; --force replaces it"), std::string::npos) << run.err;
  EXPECT_EQ(lib.snapshot(), before);
  // The same command with --force must succeed on the same target, which shows that the refusal
  // came from the target alone and not from the library or the folder.
  const CliRun forced = runCli({"export", lib.path("lib"), "--csv", target, "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(lib.bytes("out/sheet.csv").substr(0, 13), "\xEF\xBB\xBF" "file,name,");
}

// The last argument turns each label into the test's name. GoogleTest accepts only letters, digits
// and underscores there, and each name once.
INSTANTIATE_TEST_SUITE_P(Table, ExportTarget,
                         ::testing::Values(ExportTargetCase{"missing", ""}, ExportTargetCase{"earlier_export", ""},
                                           ExportTargetCase{"material_file", "is a material file"},
                                           ExportTargetCase{"other_csv", "is not a sheet that export wrote"},
                                           ExportTargetCase{"symlink_elsewhere", "is a symbolic link"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Three cells begin with a character that a spreadsheet takes for a formula: the file name with
// "-", the material name with "@" and the description with "=".
TEST(Formulas, LeaveExportAndListAsTextAndImportBackUnchanged) {
  Library lib;
  std::string bytes = readBytes(kFixtures / "editor_layout_crlf.mtl");
  // The 17 bytes are the old description with both of its quotes. \xFC is one byte, the
  // Windows-1252 form of ü.
  bytes.replace(bytes.find("'Stahl f\xFCr Pro/M'"), 17, "'=cmd|'' /C calc''!A0'");
  bytes.replace(bytes.find("Name = St"), 9, "Name = @SUM(1)");
  writeBytes(lib.path("lib/-dash.mtl"), bytes);
  const CliRun exported = runCli({"export", lib.path("lib"), "--csv", lib.path("lib/lib.csv")});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string sheet = lib.bytes("lib/lib.csv");
  // Each of the three cells gets one apostrophe in front, and the doubled quotes inside the
  // description stay as they are. The leading line end ties the match to the start of a row.
  EXPECT_NE(sheet.find("\r\n'-dash.mtl,'@SUM(1),'=cmd|'' /C calc''!A0,Full,"), std::string::npos) << sheet;
  const CliRun listed = runCli({"list", "--csv", lib.path("lib")});
  EXPECT_NE(listed.out.find(",'@SUM(1),'=cmd|'' /C calc''!A0,"), std::string::npos) << listed.out;

  // The snapshot holds the sheet too. Import has to take the apostrophes off again: a file cell
  // read with its apostrophe would name a file that does not exist, and the count of created files
  // would not be 0.
  const auto before = lib.snapshot();
  const CliRun imported = runCli({"import", lib.path("lib/lib.csv")});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "0 of 1 files changed, 0 created\n");
  EXPECT_EQ(lib.snapshot(), before);
}

}  // namespace

namespace {

// Two runs on one library, each changing another parameter: every file ends
// with both edits, or one run names it as changed meanwhile and fails.
TEST(ConcurrentRuns, LoseNoEditAndNameEveryFileNotWritten) {
  Library lib;
  const int files = 600;
  fillCopies(lib, files);
  // Each round sets values no earlier round wrote, such as 7.90e-09 and 0.30, then 7.91e-09 and
  // 0.31. An edit left from the round before therefore cannot pass for a new one.
  for (int round = 0; round < 3; ++round) {
    const std::string density = "PTC_MASS_DENSITY=7.9" + std::to_string(round) + "e-09";
    const std::string ratio = "PTC_POISSON_RATIO=0.3" + std::to_string(round);
    CliRun first, second;
    // Each thread writes only its own CliRun, and both are joined before the results are read, so
    // the results need no lock.
    std::thread a([&] { first = runCli({"set", lib.path("lib"), "--value", density}); });
    std::thread b([&] { second = runCli({"set", lib.path("lib"), "--value", ratio}); });
    a.join();
    b.join();
    std::size_t notWritten = 0;
    for (int i = 0; i < files; ++i) {
      const std::string name = lib.path("lib/m" + std::to_string(i) + ".mtl");
      const std::string bytes = readBytes(name);
      // 17 is the length of "PTC_MASS_DENSITY=" and 18, in the next line, that of
      // "PTC_POISSON_RATIO=", which leaves the bare value. The line end after it rules out a
      // longer number with the same start.
      const bool hasDensity = bytes.find("Default = " + density.substr(17) + "\r\n") != std::string::npos;
      const bool hasRatio = bytes.find("Default = " + ratio.substr(18) + "\r\n") != std::string::npos;
      // A file not written is named, with the reason.
      const auto names = [&](const std::string& err) {
        // A message may put a blank or a colon after the path, so both forms count as naming the
        // file.
        return err.find(name + " ") != std::string::npos || err.find(name + ":") != std::string::npos;
      };
      const bool firstNamed = names(first.err);
      const bool secondNamed = names(second.err);
      // For each run on its own, the edit is in the file or the run's errors name the file. An
      // edit that vanished without a message fails here.
      EXPECT_TRUE((hasDensity || firstNamed) && (hasRatio || secondNamed))
          << name << " lost an edit\n" << first.err.substr(0, 2000) << second.err.substr(0, 2000);
      // Each bool adds 0 or 1, so a file named by both runs counts twice. Only the difference
      // between zero and more matters below.
      notWritten += firstNamed + secondNamed;
    }
    // This holds in both directions: a run that names a file may not report success, and a run may
    // not fail without naming one.
    EXPECT_EQ(first.status == 0 && second.status == 0, notWritten == 0) << first.err << second.err;
  }
}

}  // namespace

namespace {

// A row of a sheet from elsewhere that must not lead to a write.
struct HostileRow {
  const char* label;
  // A std::string rather than a const char*, because one row holds a NUL byte at which a C string
  // would end.
  std::string rows;     // after the header "file,name,PTC_MASS_DENSITY,PTC_MATERIAL_DESCRIPTION"
  std::string refusal;  // in the error
};
void PrintTo(const HostileRow& c, std::ostream* out) { quendrova::testing_support::printCaseName(c.label, out); }

class HostileSheet : public ::testing::TestWithParam<HostileRow> {};

// The sheet lies in lib/; outside/ beside it holds a material file, and
// lib/ holds links out of it.
TEST_P(HostileSheet, IsRefusedWithTheRowAndNothingIsWritten) {
  Library lib;
  lib.add("lib/s235.mtl", "editor_layout_crlf.mtl");
  lib.add("outside/target.mtl", "editor_layout_crlf.mtl");
  // The plain folder gives the rows with "sub/.." a real folder to pass through.
  fs::create_directories(lib.path("lib/sub"));
  // A relative link is resolved from the folder it lies in, so this one leads from lib/ to the
  // outside/ next to it.
  fs::create_symlink("../outside", lib.path("lib/linked"));
  fs::create_symlink(lib.path("outside/target.mtl"), lib.path("lib/absolute.mtl"));
  fs::create_symlink("missing.mtl", lib.path("lib/dangling.mtl"));
  // This link stays inside lib/ and leads to the file of row 2. It is refused as a repeat, not for
  // leading out.
  fs::create_symlink("s235.mtl", lib.path("lib/alias.mtl"));
  // A link to itself can never be resolved. The system gives up with "too many levels of symbolic
  // links", which is the text the case expects.
  fs::create_symlink("loop.mtl", lib.path("lib/loop.mtl"));
  // The header is row 1 and a valid edit of s235.mtl is row 2, so the row under test is row 3.
  // Because row 2 alone would be written, an unchanged library shows that all rows are checked
  // before the first write.
  writeBytes(lib.path("lib/sheet.csv"), "file,name,PTC_MASS_DENSITY,PTC_MATERIAL_DESCRIPTION\r\n"
                                        "s235.mtl,S235,7.86e-09,ok\r\n" + GetParam().rows);
  const auto before = lib.snapshot();
  const CliRun run = runCli({"import", lib.path("lib/sheet.csv")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(GetParam().refusal), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << run.err;
  EXPECT_EQ(lib.snapshot(), before);
  // These are the places that "linked/evil.mtl" and "sub/../../evil.mtl" lead to, seen from lib/.
  EXPECT_FALSE(fs::exists(lib.path("outside/evil.mtl")));
  EXPECT_FALSE(fs::exists(lib.path("evil.mtl")));
}

// The row and the message it must cause are both built from this path, so they cannot drift apart.
const std::string kHostileOutside = "/tmp/quendrova-evil.mtl";

// The row with the NUL byte gives its length, 16, since the constructor would otherwise stop at
// that byte. "same_new_file_twice" adds two rows, of which the first is valid, so its refusal
// names row 4. The last two cases check only the row number, not the wording.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileSheet,
    ::testing::Values(
        HostileRow{"absolute", kHostileOutside + ",X,1,\r\n", "row 3: the file " + kHostileOutside + " is an absolute path"},
        HostileRow{"dot_dot", "../outside/target.mtl,X,1,\r\n", "row 3: the file ../outside/target.mtl leads out"},
        HostileRow{"dot_dot_after_folder", "sub/../../evil.mtl,X,1,\r\n", "row 3: the file sub/../../evil.mtl leads out"},
        HostileRow{"symlinked_folder", "linked/target.mtl,X,1,\r\n",
                   "row 3: the file linked/target.mtl passes a symbolic link that leads out"},
        HostileRow{"new_file_in_symlinked_folder", "linked/evil.mtl,X,1,\r\n",
                   "row 3: the file linked/evil.mtl passes a symbolic link that leads out"},
        HostileRow{"absolute_symlink", "absolute.mtl,X,1,\r\n",
                   "row 3: the file absolute.mtl passes a symbolic link that leads out"},
        HostileRow{"dangling_symlink", "dangling.mtl,X,1,\r\n",
                   "row 3: the file dangling.mtl is a symbolic link to a missing file"},
        HostileRow{"symlink_loop", "loop.mtl,X,1,\r\n", "row 3: the file loop.mtl has too many levels of symbolic links"},
        HostileRow{"shell_script", "evil.sh,$(touch x),1,\r\n", "row 3: the file evil.sh does not end in .mtl"},
        HostileRow{"no_name", "sub/,X,1,\r\n", "row 3: the file sub/ names no file"},
        HostileRow{"folder", "sub/x.mtl/,X,1,\r\n", "row 3: the file sub/x.mtl/ names no file"},
        HostileRow{"nul", std::string("evil\0.mtl,X,1,\r\n", 16), "row 3: the file cell holds a control character"},
        HostileRow{"line_feed", "\"evil\n.mtl\",X,1,\r\n", "row 3: the file cell holds a control character"},
        HostileRow{"same_file_twice", "sub/../s235.mtl,X,1,\r\n", "row 3: the file sub/../s235.mtl is the file of row 2"},
        HostileRow{"same_file_by_link", "alias.mtl,X,1,\r\n", "row 3: the file alias.mtl is the file of row 2"},
        HostileRow{"same_new_file_twice", "new.mtl,X,1,\r\n./new.mtl,Y,1,\r\n",
                   "row 4: the file ./new.mtl is the file of row 3"},
        HostileRow{"value_ending_the_string", "sub/new.mtl,X,1,\"x'\n}\"\r\n", "row 3:"},
        HostileRow{"name_ending_the_line", "sub/new.mtl,\"X\nPARAMETERS =\",1,\r\n", "row 3:"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(HostileSheet, AValueWithQuotesAndLineEndsIsWrittenInTheFilesOwnForm) {
  Library lib;
  lib.add("lib/s235.mtl", "editor_layout_crlf.mtl");
  // The quoted cell holds a line end, a single quote, and a closing and an opening brace, all of
  // which also have a meaning in the syntax of a material file.
  writeBytes(lib.path("lib/sheet.csv"), "file,PTC_MATERIAL_DESCRIPTION\r\ns235.mtl,\"Zeile 1\r\nit's }, {\"\r\n");
  const CliRun run = runCli({"import", lib.path("lib/sheet.csv")});
  EXPECT_EQ(run.status, 0) << run.err;
  // The text stands in the string as given, with its single quote not doubled, and the Access line
  // follows. So the value did not end the string or the block early.
  EXPECT_NE(lib.bytes("lib/s235.mtl").find("  Default = 'Zeile 1\r\nit's }, {'\r\n  Access = Full\r\n"), std::string::npos);
  const CliRun shown = runCli({"list", "--csv", "--columns", "PTC_MATERIAL_DESCRIPTION,PTC_MASS_DENSITY", lib.path("lib")});
  // The listing reads the file back. The line end inside the cell comes out as a bare line feed,
  // while the rows themselves end in \r\n, and the density after it is still found.
  EXPECT_NE(shown.out.find(",\"Zeile 1\nit's }, {\",7.850000e-09\r\n"), std::string::npos) << shown.out;
}

}  // namespace

namespace {

TEST(OddNames, AFifoIsSkippedLikeAFolderAndControlCharactersAreEscapedInTables) {
  Library lib;
  lib.add("lib/a.mtl", "editor_layout_crlf.mtl");
  // Printed raw, the line feed in this name would start a new line that looks like a row of the
  // table.
  lib.add("lib/forged\nx.mtl  Evil  1.mtl", "editor_layout_crlf.mtl");
  // Opening a FIFO for reading normally blocks until a writer comes, so a run that treated this
  // one as a file could hang.
  ASSERT_EQ(::mkfifo(lib.path("lib/pipe.mtl").c_str(), 0600), 0);
  fs::create_directories(lib.path("lib/folder.mtl"));
  const CliRun set = runCli({"set", lib.path("lib"), "--value", "PTC_MASS_DENSITY=7.9e-09"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "2 of 2 files changed\n");
  EXPECT_NE(set.err.find("note: skipped cannot read " + lib.path("lib/pipe.mtl")), std::string::npos) << set.err;
  EXPECT_NE(set.err.find("note: skipped cannot read " + lib.path("lib/folder.mtl")), std::string::npos) << set.err;

  const CliRun list = runCli({"list", lib.path("lib"), "--columns", "PTC_MASS_DENSITY"});
  EXPECT_EQ(list.status, 0) << list.err;
  // One header line and two rows make three line feeds. A raw line feed from the file name would
  // be a fourth.
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 3) << list.out;
  // The table shows a backslash and an n for the line feed. "St" is padded to the four letters of
  // "Name", and two blanks part the columns, which makes four blanks.
  EXPECT_NE(list.out.find(lib.path("lib/forged\\nx.mtl  Evil  1.mtl") + "  St    7.9e-09\n"), std::string::npos)
      << list.out;
}

// A control character is escaped, and a letter of several bytes counts as
// one, wherever it stands in a cell: at every place of an eight-byte word.
TEST(OddNames, EveryControlCharacterAndWideLetterAtEveryPlaceOfACell) {
  Library lib;
  const std::string fixture = readBytes(kFixtures / "editor_layout_crlf.mtl");
  const std::string description = "Stahl f\xFCr Pro/M";
  const std::size_t at = fixture.find(description);
  ASSERT_NE(at, std::string::npos);
  struct Odd {
    char byte;              // as the file holds it (Windows-1252)
    const char* shown;      // as the table shows it
    std::size_t letters;
  };
  // The bytes lie inside and at the edges of the control ranges, next to plain neighbours such as
  // the blank and "~". \xE9 takes two bytes in UTF-8 and \x80 three, yet each is one letter.
  const Odd odds[] = {{'\x01', "\\x01", 4}, {'\x1F', "\\x1f", 4}, {'\x7F', "\\x7f", 4}, {'\t', "\\t", 2},
                      {' ', " ", 1},          {'~', "~", 1},          {'\xE9', "\xC3\xA9", 1}, {'\x80', "\xE2\x82\xAC", 1}};
  std::map<std::string, std::string> shown;  // path -> the cell
  for (std::size_t o = 0; o < std::size(odds); ++o)
    for (std::size_t place = 0; place < 18; ++place) {
      const std::string path = lib.path("lib/" + std::to_string(o) + "_" + std::to_string(place) + ".mtl");
      std::string bytes = fixture;
      // Each cell has 18 bytes in the file. For place 3 these are three a, the odd byte and 14 b.
      // Places 0 to 17 run through two whole words of eight bytes and into a third.
      bytes.replace(at, description.size(), std::string(place, 'a') + odds[o].byte + std::string(17 - place, 'b'));
      writeBytes(path, bytes);
      shown[path] = std::string(place, 'a') + odds[o].shown + std::string(17 - place, 'b');
    }
  const CliRun run = runCli({"list", lib.path("lib"), "--columns", "PTC_MATERIAL_DESCRIPTION,PTC_MASS_DENSITY"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::size_t density = 0, lines = 0;
  // The walk starts behind the header and steps from one line feed to the next, so it counts on
  // each line ending in one.
  for (std::size_t from = run.out.find('\n') + 1; from < run.out.size(); from = run.out.find('\n', from) + 1, ++lines) {
    const std::string line = run.out.substr(from, run.out.find('\n', from) - from);
    const std::string path = line.substr(0, line.find(' '));
    ASSERT_EQ(shown.count(path), 1u) << line;
    EXPECT_NE(line.find("  St    " + shown[path] + "  "), std::string::npos) << line;
    std::size_t letters = 0;
    // In UTF-8 the bytes after the first of a letter have the form 10xxxxxx, which the mask 0xC0
    // turns into 0x80. Leaving them out counts letters: é has two bytes and counts once.
    for (unsigned char c : line.substr(0, line.find("7.850000e-09"))) letters += (c & 0xC0) != 0x80;
    // The first row sets the column in which the density starts, and all other rows have to agree
    // with it.
    if (lines == 0) density = letters;
    EXPECT_EQ(letters, density) << line;
  }
  EXPECT_EQ(lines, shown.size());
}

// Options before and after "--", in any order, as CLI11 reads them.
TEST(OptionOrder, PathsAfterTheMarkMayStartWithADash) {
  Library lib;
  lib.add("lib/-dash.mtl", "editor_layout_crlf.mtl");
  const fs::path before = fs::current_path();
  // The path is given relative to the library, because only then does the argument itself begin
  // with a dash. The command inherits this working folder.
  fs::current_path(lib.path("lib"));
  const std::string expected = "-dash.mtl: PTC_MASS_DENSITY: \"7.850000e-09\" → \"1\"\n"
                               "-dash.mtl: PTC_MASS_DENSITY access: Full → Locked\n1 of 1 files would change\n";
  // With --dry-run in each order the file keeps its old value, so one expected text fits all runs.
  // The last order uses the "=" form, where only the first "=" parts the option from NAME=VALUE.
  const std::vector<std::vector<std::string>> orders = {
      {"set", "--dry-run", "--value", "PTC_MASS_DENSITY=1", "--lock", "PTC_MASS_DENSITY", "--", "-dash.mtl"},
      {"set", "--value", "PTC_MASS_DENSITY=1", "--lock", "PTC_MASS_DENSITY", "--dry-run", "--", "-dash.mtl"},
      {"set", "--lock", "PTC_MASS_DENSITY", "--dry-run", "--value", "PTC_MASS_DENSITY=1", "--", "-dash.mtl"},
      {"set", "--lock=PTC_MASS_DENSITY", "--value=PTC_MASS_DENSITY=1", "--dry-run", "--", "-dash.mtl"}};
  for (const auto& args : orders) {
    const CliRun run = runCli(args);
    EXPECT_EQ(run.status, 0) << args[1] << " " << run.err;
    EXPECT_EQ(run.out, expected) << args[1];
  }
  // The working folder belongs to the whole test process, so it is put back for later tests. The
  // checks in the loop are EXPECT, which lets a failed one still reach this line.
  fs::current_path(before);
}

}  // namespace

namespace {

TEST(SameFileTwice, IsEditedOnceWhenSetReachesItByALink) {
  Library lib;
  lib.add("lib/a.mtl", "editor_layout_crlf.mtl");
  std::string changed = lib.bytes("lib/a.mtl");
  changed.replace(changed.find("7.850000e-09"), 12, "7.9e-09");
  // The link and its target lie in one folder, so the walk meets the same file under two names.
  fs::create_symlink("a.mtl", lib.path("lib/alias.mtl"));
  const CliRun run = runCli({"set", lib.path("lib"), "--value", "PTC_MASS_DENSITY=7.9e-09"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "1 of 1 files changed\n");
  EXPECT_NE(run.err.find("note: skipped " + lib.path("lib/alias.mtl") + ": the same file as " + lib.path("lib/a.mtl")),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(lib.bytes("lib/a.mtl") == changed);
  // A write that put a new file in the link's place would leave a regular file here.
  EXPECT_TRUE(fs::is_symlink(lib.path("lib/alias.mtl")));
}

}  // namespace
