/*
 * Loads files into an EditorState and checks what a load changes and what a failed one leaves
 * alone. loadMaterialFile either replaces the document and calls the optional callback, or throws
 * FileError with the reason in lblStatus and the rest of the state as it was. Failures are
 * provoked by paths, by permissions and by a memory limit, the last two in code that reports
 * through a status number. Successful loads are checked for line counts, raw bytes and agreement
 * with loadByHelpers, which goes through the same work step by step.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif
#ifndef _WIN32
#include <sys/wait.h>
#endif
#ifndef _WIN32
#include <unistd.h>
#endif

#include <fstream>

#include "document/load.h"
#include "document/reader.h"
#include "document/writer.h"
#include "load_by_helpers.h"
#include "temp_folder.h"
#ifndef _WIN32
#include "unprivileged.h"
#endif
#include "textfiles/errors.h"
#include "textfiles/loading.h"

using namespace quendrova;

// The parameter is a path below the temporary folder: a file that is not there, a folder named
// like a material file, and a file in a folder that is not there.
class FailedLoad : public testing::TestWithParam<const char*> {};

TEST_P(FailedLoad, LeavesTheStateAndNamesTheReasonInGerman) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "a_folder.mtl");
  EditorState state;
  state.lblPfad = "/previous/file.mtl";
  // These values differ from those of a new EditorState, so a load that reset the state before
  // failing would be noticed.
  state.txt_name = u"kept";
  state.txt_Default[2] = u"kept value";
  state.List1.assign({u"kept line", u"second"});
  state.List1.select(1);
  const EditorState before = state;
  const auto path = folder / GetParam();
  EXPECT_THROW(loadMaterialFile(state, path), FileError);
  EXPECT_EQ(state.lblPfad, before.lblPfad);
  EXPECT_EQ(state.txt_name, before.txt_name);
  EXPECT_EQ(state.txt_Default, before.txt_Default);
  EXPECT_EQ(state.chk_locked_or_full, before.chk_locked_or_full);
  EXPECT_EQ(state.List1.lines(), before.List1.lines());
  EXPECT_EQ(state.List1.selected(), 1u);
  // rfind with position 0 tests for a prefix. What follows is the system's reason, whose wording
  // is left open.
  EXPECT_EQ(state.lblStatus.rfind(u"Fehler beim Lesen: " + fromUtf8(path.string()) + u": ", 0), 0u)
      << toUtf8(state.lblStatus);
}

INSTANTIATE_TEST_SUITE_P(Table, FailedLoad, testing::Values("missing.mtl", "a_folder.mtl", "no_folder/a.mtl"));

#ifndef _WIN32  // POSIX only; the Windows counterpart is in windows_*_test.cpp
// As a user whom the permission bits bind: root reads any file.
TEST(Load, UnreadableFileIsAFailedLoad) {
  TempFolder folder;
  const auto file = folder.write("a.mtl", "x");
  // The folder is handed over before the file loses its permission bits, so that the missing bits
  // and not the folder are what stops the other user.
  handToUnprivilegedUser(folder.path());
  std::filesystem::permissions(file, std::filesystem::perms::none);
  // The result comes back as a number, so the body returns a distinct value for each outcome
  // instead of using EXPECT macros.
  const int status = runUnprivileged([&] {
    EditorState state;
    try {
      loadMaterialFile(state, file);
    } catch (const FileError&) {
      // "St" is the name in a new EditorState, so finding it means that the load did not touch the
      // name.
      return state.txt_name == u"St" ? 0 : 2;
    }
    return 1;
  });
  EXPECT_EQ(status, 0) << "1: no FileError; 2: the state changed";
}
#endif

TEST(Load, RunsTheStepsOfAnOpenCommand) {
  TempFolder folder;
  EditorState written;
  written.txt_name = u"Loaded";
  written.lblPfad = folder / "a.mtl";
  Speichern(written);
  EditorState state;
  // Disabled beforehand, so that the check below shows the load enabling the list.
  state.List1.enabled = false;
  int calls = 0;
  EXPECT_THROW(loadMaterialFile(state, folder / "missing.mtl", [&] { ++calls; }), FileError);
  EXPECT_EQ(calls, 0);  // a file that cannot be read stores no folder
  loadMaterialFile(state, folder / "a.mtl", [&] { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(state.List1.enabled);
  EXPECT_EQ(state.lblPfad, folder / "a.mtl");
  EXPECT_EQ(state.lblStatus, u"Text wird defragmentiert...");
  EXPECT_EQ(state.txt_name, u"Loaded");
}

TEST(Load, HasNoLineLimit) {
  TempFolder folder;
  std::string crlf, lf;
  for (int i = 0; i < 40000; ++i) {
    crlf += "line " + std::to_string(i) + "\r\n";
    lf += "line " + std::to_string(i) + "\n";
  }
  EditorState state;
  loadMaterialFile(state, folder.write("crlf.mtl", crlf));
  // 40000 ended lines plus the empty piece after the last line end. Both kinds of line end must
  // give the same count.
  EXPECT_EQ(state.List1.count(), 40001u);
  loadMaterialFile(state, folder.write("lf.mtl", lf));
  EXPECT_EQ(state.List1.count(), 40001u);
  EXPECT_EQ(state.List1.line(39999), u"line 39999");
}

TEST(Load, BinaryBytesAreText) {
  TempFolder folder;
  std::string bytes;
  // Counting down puts CR (13) ahead of LF (10) with two bytes between them, so each is a line end
  // by itself and no pair forms. The zero byte comes last and must not be dropped.
  for (int b = 255; b >= 0; --b) bytes.push_back(static_cast<char>(b));
  EditorState state;
  loadMaterialFile(state, folder.write("binary.mtl", bytes));
  // Every byte but the line ends comes through, in order.
  Text joined;
  for (const Text& line : state.List1.lines()) joined += line;
  std::string withoutLineEnds;
  for (char c : bytes)
    if (c != '\r' && c != '\n') withoutLineEnds.push_back(c);
  EXPECT_EQ(joined, decodeWindows1252(withoutLineEnds));
}

namespace {

// Every field but the status line, which the load may set to its warning.
void expectSameState(const EditorState& a, const EditorState& b) {
  EXPECT_EQ(a.txt_name, b.txt_name);
  EXPECT_EQ(a.txt_Default, b.txt_Default);
  EXPECT_EQ(a.chk_locked_or_full, b.chk_locked_or_full);
  EXPECT_EQ(a.lblPfad, b.lblPfad);
  EXPECT_EQ(a.List1.lines(), b.List1.lines());
  EXPECT_EQ(a.List1.selected(), b.List1.selected());
  EXPECT_EQ(a.Text2, b.Text2);
  EXPECT_EQ(a.txt_P1, b.txt_P1);
  EXPECT_EQ(a.Zeile, b.Zeile);
}

}  // namespace

struct LineEndCase {
  const char* name;
  std::string lineEnd;
  std::string last;  // after the last line
};

void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }

class LoadAndHelpers : public testing::TestWithParam<LineEndCase> {};

// The load reads the file once; the helpers read it at each step. Both must
// come to the same state.
TEST_P(LoadAndHelpers, ComeToTheSameState) {
  EditorState written;
  written.txt_Default[3] = u"bend.tbl";
  written.chk_locked_or_full[2] = kLocked;
  std::string bytes;
  for (const Text& line : layoutLines(written)) {
    appendWindows1252(line, bytes);
    bytes += GetParam().lineEnd;
  }
  // Takes off the line end after the last line so that the case can put its own there. For
  // nothing_at_all both are empty: erasing at size() removes nothing, and the whole layout stays
  // one single line.
  bytes.erase(bytes.size() - GetParam().lineEnd.size());
  bytes += GetParam().last;
  TempFolder folder;
  const auto file = folder.write("a.mtl", bytes);

  EditorState loaded;
  loadMaterialFile(loaded, file);
  const EditorState stepped = loadByHelpers(file);
  expectSameState(loaded, stepped);
  // Only the stepped state has a fixed status here; the direct load may have put its warning
  // there.
  EXPECT_EQ(stepped.lblStatus, kRepairStatus);
}

INSTANTIATE_TEST_SUITE_P(Table, LoadAndHelpers,
                         testing::Values(LineEndCase{"crlf", "\r\n", "\r\n"}, LineEndCase{"cr_only", "\r", "\r"},
                                         LineEndCase{"lf_with_final_line_end", "\n", "\n"},
                                         LineEndCase{"lf_without_final_line_end", "\n", ""},
                                         LineEndCase{"crlf_with_a_lone_lf", "\r\n", "\n\r\n"},
                                         LineEndCase{"nothing_at_all", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32  // POSIX only; the Windows counterpart is in windows_*_test.cpp
TEST(Load, RunningOutOfMemoryIsAFailedLoadThatKeepsTheState) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  TempFolder folder;
  // Blank lines: a few bytes of the file are a line each.
  const auto file = folder.write("blank_lines.mtl", std::string(64u << 20, '\n'));
  // The limit applies to a whole process, so it is set in a child and the test runner keeps its
  // memory.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    EditorState state;
    state.txt_name = u"kept";
    state.List1.assign({u"kept line", u"second"});
    // The file's bytes fit, the lines do not.
    const rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
    // Read for the hard limit, which is passed on unchanged below; just the soft one is lowered.
    rlimit now = limit;
    ::getrlimit(RLIMIT_AS, &now);
    std::ifstream maps("/proc/self/statm");
    std::size_t pages = 0;
    // The first number in statm is the size of the address space in pages.
    maps >> pages;
    const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    // 160 MiB on top of what is in use: enough for the 64 MiB of the file, but just 2.5 bytes for
    // each of its 67,108,864 lines.
    const rlimit tight{used + (160u << 20), now.rlim_max};
    // The child leaves through _exit, so it neither returns into GoogleTest nor runs destructors
    // and exit handlers that belong to the parent.
    if (::setrlimit(RLIMIT_AS, &tight) != 0) ::_exit(10);
    try {
      loadMaterialFile(state, file);
      ::_exit(11);
    } catch (const FileError& failure) {
      // Running out of memory has to arrive as a FileError carrying ENOMEM; a bad_alloc would
      // escape this handler.
      if (failure.code() != std::error_code(ENOMEM, std::generic_category())) ::_exit(12);
    }
    const bool kept = state.txt_name == u"kept" && state.List1.count() == 2 && state.List1.line(0) == u"kept line" &&
                      state.lblStatus.find(u"nicht genug Arbeitsspeicher") != Text::npos;
    ::_exit(kept ? 0 : 13);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal, for example after an uncaught exception, has no exit status to
  // compare.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit, 11: loaded, 12: another failure, 13: the state changed";
#endif
}
#endif
