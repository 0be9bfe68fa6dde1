#include <gtest/gtest.h>

#include <unistd.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif
#ifdef __linux__
#include <liburing.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <thread>

#include "open_descriptors.h"
#endif

#include "temp_folder.h"
#include "textfiles/files.h"
#include "case_name.h"

using namespace quendrova;

class FileHelpers : public testing::Test {
 protected:
  TempFolder folder;
  std::filesystem::path threeCrLf = folder.write("three_crlf_lines.mtl", "one\r\ntwo\r\nthree\r\n");
  std::filesystem::path lfOnly = folder.write("lf_only.mtl", "one\ntwo\n");
  std::filesystem::path empty = folder.write("empty.mtl", "");
  std::filesystem::path missing = folder / "missing.mtl";
};

TEST_F(FileHelpers, ExistenceTests) {
  EXPECT_TRUE(DateiVorhanden(threeCrLf));
  EXPECT_FALSE(DateiVorhanden(missing));
  EXPECT_FALSE(DateiVorhanden(""));
  EXPECT_FALSE(DateiVorhanden(folder / "no_folder" / "a.mtl"));
  EXPECT_FALSE(DateiVorhanden(folder.path()));

  EXPECT_TRUE(OrdnerVorhanden(folder.path()));
  EXPECT_TRUE(OrdnerVorhanden(folder.path().string() + "/"));
  EXPECT_FALSE(OrdnerVorhanden(threeCrLf));
  EXPECT_FALSE(OrdnerVorhanden(missing));
  EXPECT_FALSE(OrdnerVorhanden(""));
}

TEST_F(FileHelpers, DateiEinlesenKeepsEveryLineEnd) {
  const auto mixed = folder.write("mixed_line_ends.mtl", "a\r\nb\nc\rd\xFC");
  EXPECT_EQ(DateiEinlesen(mixed), u"a\r\nb\nc\rdü");
  EXPECT_EQ(DateiEinlesen(missing), u"");
  EXPECT_EQ(DateiEinlesen(empty), u"");
  EXPECT_EQ(DateiEinlesen(folder.path()), u"");
}

struct PieceCase {
  std::int32_t n;
  const char16_t* expected;
};
void PrintTo(const PieceCase& c, std::ostream* out) { quendrova::testing_support::printCaseName(std::to_string(c.n), out); }

class DateiZeileOnThreeCrLfLines : public FileHelpers, public testing::WithParamInterface<PieceCase> {};

TEST_P(DateiZeileOnThreeCrLfLines, CountsFromBothEnds) {
  EXPECT_EQ(DateiZeile(threeCrLf, GetParam().n), GetParam().expected);
  EXPECT_EQ(crLfPieceAt(u"one\r\ntwo\r\nthree\r\n", GetParam().n), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DateiZeileOnThreeCrLfLines,
                         testing::Values(PieceCase{1, u"one"}, PieceCase{2, u"two"}, PieceCase{3, u"three"},
                                         PieceCase{4, u""}, PieceCase{5, u""}, PieceCase{-1, u""},
                                         PieceCase{-2, u"three"}, PieceCase{-4, u"one"}, PieceCase{-5, u""},
                                         PieceCase{0, u""}, PieceCase{INT32_MIN, u""}, PieceCase{INT32_MAX, u""}));

TEST_F(FileHelpers, DateiZeileSeesAnLfFileAsOnePieceAndNeverFails) {
  EXPECT_EQ(DateiZeile(lfOnly, 1), u"one\ntwo\n");
  EXPECT_EQ(DateiZeile(lfOnly, 2), u"");
  for (std::int32_t n : {-1, 0, 1, 2}) {
    EXPECT_EQ(DateiZeile(missing, n), u"");
    EXPECT_EQ(DateiZeile(empty, n), u"");
    EXPECT_EQ(DateiZeile(folder.path(), n), u"");
  }
}

TEST_F(FileHelpers, ZeileLesenReadsSequentialLines) {
  EXPECT_EQ(ZeileLesen(1, threeCrLf), u"one");
  EXPECT_EQ(ZeileLesen(3, threeCrLf), u"three");
  EXPECT_EQ(ZeileLesen(4, threeCrLf), u"");
  EXPECT_EQ(ZeileLesen(0, threeCrLf), u"");
  const auto crAndLf = folder.write("cr_and_lone_lf.mtl", "first\rsecond\nthird");
  EXPECT_EQ(ZeileLesen(1, crAndLf), u"first");
  EXPECT_EQ(ZeileLesen(2, crAndLf), u"second\nthird");
  const auto doubleEnd = folder.write("double_crlf_end.mtl", "a\r\n\r\n");
  EXPECT_EQ(ZeileLesen(2, doubleEnd), u"");
  EXPECT_EQ(ZeileLesen(3, doubleEnd), u"");
  // The file is free again: it can be removed at once.
  EXPECT_TRUE(std::filesystem::remove(doubleEnd));
  EXPECT_THROW(ZeileLesen(1, missing), FileError);
}

TEST(TextZeilenInListe, OneLinePerCrLfPieceCutAt1024) {
  ContentList list({u"old"});
  TextZeilenInListe(u"", list);
  EXPECT_EQ(list.lines(), std::vector<Text>{u""});

  TextZeilenInListe(u"a\r\nb\r\n", list);
  EXPECT_EQ(list.lines(), (std::vector<Text>{u"a", u"b", u""}));

  TextZeilenInListe(Text(1500, u'x') + u"\r\nend", list);
  ASSERT_EQ(list.count(), 2u);
  EXPECT_EQ(list.line(0), Text(1024, u'x'));
  EXPECT_EQ(list.line(1), u"end");
}

TEST(ReadFileBytes, RefusesWhatIsNoReadableFile) {
  TempFolder folder;
  EXPECT_THROW(readFileBytes(folder / "missing"), FileError);
  try {
    readFileBytes(folder.path());
    FAIL();
  } catch (const FileError& e) {
    EXPECT_EQ(e.code().value(), EISDIR);
    EXPECT_NE(std::string(e.what()).find(folder.path().string()), std::string::npos);
    EXPECT_EQ(e.germanReason(), u"ist ein Ordner");
  }
#ifdef _WIN32
  EXPECT_THROW(readFileBytes("NUL"), FileError);  // a device, not a file
#else
  const std::string fifo = (folder / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(readFileBytes(fifo), FileError);  // and does not hang
#endif
}

// A path listed as a regular file may have been replaced by something else
// meanwhile: each is refused as readFileBytes refuses it, and none hangs.
TEST(ReadFileBytes, AListedFileIsReadWholeAndWhatIsNoFileIsStillRefused) {
  TempFolder folder;
  std::string bytes = "left over from the file before";
  for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(16383), std::size_t(16384),
                                 std::size_t(16385), std::size_t(100000)}) {
    std::string text(size, 'x');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 + i / 251);
    const auto file = folder.write("f" + std::to_string(size) + ".mtl", text);
    readListedFileBytes(file, bytes);
    EXPECT_EQ(bytes, text) << size;
  }
  const auto describe = [&](const std::filesystem::path& path) {
    try {
      readListedFileBytes(path, bytes);
      return std::string("read");
    } catch (const FileError& e) {
      return std::string(e.what());
    }
  };
  const auto refusedAsBefore = [&](const std::filesystem::path& path) {
    const std::string listed = describe(path);
    try {
      readFileBytes(path, bytes);
      ADD_FAILURE() << path << " was read";
    } catch (const FileError& e) {
      EXPECT_EQ(listed, e.what());
    }
  };
  refusedAsBefore(folder / "missing");
  refusedAsBefore(folder.path());
  const auto file = folder.write("limit.mtl", "");
  std::filesystem::resize_file(file, kMaxFileBytes + 1);  // refused before more than a first read
  refusedAsBefore(file);
#ifndef _WIN32
  refusedAsBefore("/dev/zero");
  refusedAsBefore("/dev/null");
  const std::string fifo = (folder / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  refusedAsBefore(fifo);
  // With a writer that gives nothing yet.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  refusedAsBefore(fifo);
  ::close(writer);
#endif
}

// Through a folder held open, a file is read by its name only when the path
// is in that folder; any other path, and every path when the folder cannot be
// opened, is read as readListedFileBytes reads it.
TEST(ReadFileBytes, AListedFolderReadsItsOwnFilesByNameAndOthersByPath) {
  using Native = fs::path::string_type;
  TempFolder folder;
  folder.write("a/x.mtl", "in a");
  folder.write("a/sub/x.mtl", "in a/sub");
  folder.write("b/x.mtl", "in b");
  folder.write("ax.mtl", "beside a");
  const Native separator(1, fs::path::preferred_separator);
  const Native a = (folder / "a").native() + separator;
  const ListedFolder listed(a);
  const ListedFolder missing((folder / "none").native() + separator);
  // Given without its separator: "ax.mtl" beside it is no "x.mtl" in it.
  const ListedFolder unseparated((folder / "a").native());
  const fs::path gone = a + fs::path("gone.mtl").native();
  std::string bytes;
  for (const ListedFolder* through : {&listed, &missing, &unseparated}) {
    for (const auto& [path, text] : std::vector<std::pair<fs::path, std::string>>{
             {a + fs::path("x.mtl").native(), "in a"},
             {folder / "a" / "sub" / "x.mtl", "in a/sub"},
             {folder / "b" / "x.mtl", "in b"},
             {folder / "ax.mtl", "beside a"}}) {
      through->read(path, bytes);
      EXPECT_EQ(bytes, text) << path;
    }
    std::string message;
    try {
      readListedFileBytes(gone, bytes);
    } catch (const FileError& e) {
      message = e.what();
    }
    try {
      through->read(gone, bytes);
      ADD_FAILURE() << "read a missing file";
    } catch (const FileError& e) {
      EXPECT_EQ(e.what(), message);
      EXPECT_NE(message.find(gone.string()), std::string::npos) << message;
    }
  }
}

#ifdef __linux__
// A thread where the system refuses io_uring, as a sandbox or an old kernel does.
void refuseIoUringOnThisThread() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  ASSERT_EQ(::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
  ASSERT_EQ(::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program), 0);
}

// io_uring with all that the batch asks of it, as the system gives it to this thread.
bool systemGivesIoUring() {
  io_uring ring;
  io_uring_params params{};
  if (io_uring_queue_init_params(8, &ring, &params) < 0) return false;
  bool gives = io_uring_register_files_sparse(&ring, 1) == 0;
  if (io_uring_sqe* nop = gives ? io_uring_get_sqe(&ring) : nullptr) {
    io_uring_prep_nop(nop);
    io_uring_cqe* done = nullptr;
    gives = io_uring_submit_and_wait(&ring, 1) == 1 && io_uring_peek_cqe(&ring, &done) == 0 && done->res == 0;
  }
  io_uring_queue_exit(&ring);
  return gives;
}

// Opens and closes of files (not folders) in a folder, as inotify sees them.
class OpensAndCloses {
 public:
  explicit OpensAndCloses(const std::filesystem::path& folder)
      : watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (watch_ >= 0) ::inotify_add_watch(watch_, folder.c_str(), IN_OPEN | IN_CLOSE);
  }
  ~OpensAndCloses() { ::close(watch_); }
  // Files opened and not yet closed, once that has settled (closes of the
  // kernel's own may come a moment later).
  int stillOpen() {
    for (int wait = 0;; ++wait) {
      alignas(inotify_event) char events[8192];
      for (ssize_t got; (got = ::read(watch_, events, sizeof events)) > 0;)
        for (const char* at = events; at < events + got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(at);
          if (!(event->mask & IN_ISDIR)) open_ += (event->mask & IN_OPEN ? 1 : 0) - (event->mask & IN_CLOSE ? 1 : 0);
          at += sizeof(inotify_event) + event->len;
        }
      if (open_ == 0 || wait == 500) return open_;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  int watch_;
  int open_ = 0;
};

// What was read ahead gives each file as its read would, whether the system
// batches the reads or refuses to; a read of a name not read ahead, out of
// order or twice is read as before.
class ReadAhead : public testing::TestWithParam<bool> {};

TEST_P(ReadAhead, GivesWhatEachReadGivesWithOrWithoutIoUring) {
  const bool refused = GetParam();
  TempFolder folder;
  std::vector<std::string> names;
  std::map<std::string, std::string> texts;
  for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(3000), std::size_t(16383),
                                 std::size_t(16384), std::size_t(16385), std::size_t(100000)}) {
    std::string text(size, 'x');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 + i / 251);
    const std::string name = "f" + std::to_string(size) + ".mtl";
    folder.write(name, text);
    names.push_back(name);
    texts[name] = text;
  }
  folder.write("gone.mtl", "removed after the listing");
  std::filesystem::create_directories(folder / "folder.mtl");
  ASSERT_EQ(::mkfifo((folder / "fifo.mtl").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((folder / "fifo_with_writer.mtl").c_str(), 0600), 0);
  folder.write("sub/x.mtl", "in sub");
  folder.write("sub/f1.mtl", "f1 in sub");
  for (const char* name : {"gone.mtl", "folder.mtl", "fifo.mtl", "fifo_with_writer.mtl", "sub/x.mtl", "missing.mtl"})
    names.push_back(name);
  std::filesystem::remove(folder / "gone.mtl");
  const std::string text = folder.path().native() + "/";
  // What a read by path gives: the bytes or the message.
  const auto expected = [&](const std::string& name) {
    std::string bytes;
    try {
      readListedFileBytes(text + name, bytes);
      return bytes;
    } catch (const FileError& e) {
      return std::string("error: ") + e.what();
    }
  };

  OpensAndCloses files(folder.path());
  const std::size_t descriptorsBefore = openDescriptors();
  std::thread reader([&] {
    if (refused) refuseIoUringOnThisThread();
    // A thread reads ahead only after its first files.
    ListedFolder(text).readAhead(std::vector<std::string_view>(ListedFolder::kFilesBeforeReadAhead, "none.mtl"));
    const auto read = [](const ListedFolder& listed, const std::string& path) {
      std::string bytes = "left over";
      try {
        listed.read(path, bytes);
        return bytes;
      } catch (const FileError& e) {
        return std::string("error: ") + e.what();
      }
    };
    // A writer that gives nothing: a read of the FIFO would wait for ever.
    const int writer = ::open((folder / "fifo_with_writer.mtl").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const ListedFolder listed(text);
    listed.readAhead(std::vector<std::string_view>(names.begin(), names.end()));
    // Another folder, reading on the same thread, takes nothing from it.
    const ListedFolder other(text + "sub/");
    EXPECT_EQ(read(other, text + "sub/f1.mtl"), "f1 in sub");
    for (const std::string& name : names) EXPECT_EQ(read(listed, text + name), expected(name)) << name;
    listed.readAhead(std::vector<std::string_view>(names.begin(), names.end()));
    other.readAhead({"x.mtl"});
    for (auto name = names.rbegin(); name != names.rend(); ++name)
      EXPECT_EQ(read(listed, text + *name), expected(*name)) << *name;
    EXPECT_EQ(read(other, text + "sub/x.mtl"), "in sub");
    ::close(writer);
    EXPECT_EQ(files.stillOpen(), 0) << "a file read ahead is closed after its read";

    // A folder made where one that read ahead was takes nothing from it.
    std::optional<ListedFolder> place;
    place.emplace(text + "sub/").readAhead({"x.mtl"});
    place.emplace(text);
    EXPECT_EQ(read(*place, text + "x.mtl"), expected("x.mtl"));

    // Read ahead, then removed: a batch that the system gave has read it.
    const auto late = folder.write("late.mtl", "read ahead");
    const ListedFolder again(text);
    again.readAhead({"late.mtl", "f1.mtl"});
    std::filesystem::remove(late);
    const std::string got = read(again, late.native());
    if (!refused && systemGivesIoUring()) EXPECT_EQ(got, "read ahead");
    else EXPECT_EQ(got, expected("late.mtl"));
    EXPECT_EQ(read(again, late.native()), expected("late.mtl")) << "read twice";
  });
  reader.join();
  // The batch's files never enter the descriptor table, and its ring goes with its thread.
  EXPECT_EQ(openDescriptorsSettledTo(descriptorsBefore), descriptorsBefore);
  EXPECT_EQ(files.stillOpen(), 0) << "every file the batch opened is closed";
}

INSTANTIATE_TEST_SUITE_P(ReadFileBytes, ReadAhead, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "IoUringRefused" : "AsTheSystemGives";
                         });
#endif

TEST(ReadFileBytes, ReadsAFileOfExactlyTheLimitAndRefusesOneByteMore) {
  TempFolder folder;
  const auto file = folder.write("limit.mtl", "");
  std::filesystem::resize_file(file, kMaxFileBytes);  // sparse: no disk used
  std::string bytes;
  readFileBytes(file, bytes);
  EXPECT_EQ(bytes.size(), kMaxFileBytes);
  bytes = std::string();
  std::filesystem::resize_file(file, kMaxFileBytes + 1);
  try {
    readFileBytes(file, bytes);
    FAIL() << "read past the limit";
  } catch (const FileError& e) {
    EXPECT_EQ(e.code().value(), EFBIG);
  }
}
