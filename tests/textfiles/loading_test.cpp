/*
 * Follows a file from loading into a list to the repair of its line ends. DateiInListe appends the
 * file's lines, cut at CR or CR LF, so a file with bare LF arrives as one line. RepairText then
 * joins the lines without a separator and cuts the result at LF, which mends LF files but runs the
 * lines of a CR LF file together. It needs the file as well as the loaded list.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "temp_folder.h"
#include "textfiles/files.h"
#include "textfiles/loading.h"

using namespace quendrova;
using Lines = std::vector<Text>;

struct RepairCase {
  const char* fixture;
  Lines loaded;    // after DateiInListe
  Lines repaired;  // after RepairText
};

void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.fixture; }

class LoadAndRepair : public testing::TestWithParam<RepairCase> {};

TEST_P(LoadAndRepair, GivesTheListOfTheLineEndTable) {
  const std::filesystem::path file = std::string(QUENDROVA_FIXTURES) + "/" + GetParam().fixture;
  ContentList list;
  DateiInListe(file, list);
  EXPECT_EQ(list.lines(), GetParam().loaded);
  Text status = u"Datei lesen...";
  RepairText(list, file, status);
  EXPECT_EQ(list.lines(), GetParam().repaired);
  EXPECT_EQ(status, u"Text wird defragmentiert...");
}

// The last case shows both steps: "one", "tw\no" and "three" join to "onetw\nothree", and the lone
// LF cuts that into "onetw" and "othree". An empty file loads no line at all, yet its repair
// leaves one empty line.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadAndRepair,
    testing::Values(
        RepairCase{"crlf_line_ends.txt", {u"one", u"two", u"three"}, {u"onetwothree"}},
        RepairCase{"cr_only_line_ends.txt", {u"one", u"two", u"three"}, {u"onetwothree"}},
        RepairCase{"lf_with_final_line_end.txt", {u"one\ntwo\nthree\n"}, {u"one", u"two", u"three", u""}},
        RepairCase{"lf_without_final_line_end.txt", {u"one\ntwo\nthree"}, {u"one", u"two", u"three"}},
        RepairCase{"empty.txt", {}, {u""}},
        RepairCase{"crlf_with_lone_lf_inside_a_line.txt", {u"one", u"tw\no", u"three"}, {u"onetw", u"othree"}}),
    [](const auto& info) {
      // The part from the dot on is dropped because GoogleTest allows only letters, digits and
      // underscores in these names.
      std::string name = info.param.fixture;
      return name.substr(0, name.find('.'));
    });

TEST(Loading, AppendsBehindWhatTheListHolds) {
  TempFolder folder;
  const auto file = folder.write("a.mtl", "x\r\ny");
  ContentList list({u"before"});
  DateiInListe(file, list);
  EXPECT_EQ(list.lines(), (Lines{u"before", u"x", u"y"}));
}

#ifndef _WIN32  // POSIX only; the Windows counterpart is in windows_*_test.cpp
TEST(Loading, RepairNeedsNoTemporaryFileInTheCurrentFolder) {
  TempFolder folder;
  const auto file = folder.write("lf.mtl", "a\nb\n");
  const auto userTmp = folder.write("Quendrova.tmp", "the user's own file");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  // Without write permission on the folder no file can be created in it, so a repair that went
  // through a temporary file here would fail.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  ContentList list;
  DateiInListe(file, list);
  Text status;
  RepairText(list, file, status);
  // Permissions and current folder are put back before the checks. The current folder belongs to
  // the whole process, so later tests would otherwise inherit it.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
  std::filesystem::current_path(previous);
  EXPECT_EQ(list.lines(), (Lines{u"a", u"b", u""}));
  EXPECT_EQ(readBytes(userTmp), "the user's own file");
}
#endif

TEST(Loading, RepairOfAVanishedFileLeavesTheListAndStatus) {
  TempFolder folder;
  const auto file = folder.write("a.mtl", "a\nb");
  ContentList list;
  DateiInListe(file, list);
  std::filesystem::remove(file);
  Text status = u"Datei lesen...";
  // The error must come before anything is changed: list and status are compared with what they
  // held before the call.
  EXPECT_THROW(RepairText(list, file, status), FileError);
  EXPECT_EQ(list.lines(), Lines{u"a\nb"});
  EXPECT_EQ(status, u"Datei lesen...");
}

TEST(Loading, RepairedLinesCountsLinesReadAgainNotTheFile) {
  // Lines the list has beyond the file read as empty.
  EXPECT_EQ(repairedList(ContentList({u"a\nb"}), 3).lines(), (Lines{u"a", u"b"}));
  // The count limits how many lines of the list are joined: with 1 only "a" is taken and "b" is
  // left out.
  EXPECT_EQ(repairedList(ContentList({u"a", u"b"}), 1).lines(), (Lines{u"a"}));
}
