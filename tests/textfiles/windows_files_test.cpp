// The Windows counterparts of the POSIX-only cases: the read-only attribute
// for permission bits, a file held open without sharing, and what the atomic
// write keeps of the old file.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "temp_folder.h"
#include "textfiles/files.h"
#include "textfiles/paths.h"

using namespace quendrova;
namespace fs = std::filesystem;

// FAIL leaves the test at once, so the checks after the try block run only when the write has
// thrown a FileError.
TEST(WindowsFiles, AReadOnlyFileIsNotReplacedAndTheReasonIsGerman) {
  TempFolder folder;
  const auto file = folder.write("a.mtl", "old");
  // The attribute is cleared again after the try block, because Windows refuses to delete a
  // read-only file and the folder has to go at the end.
  ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  try {
    writeFileAtomically(file, "new");
    FAIL() << "wrote over a read-only file";
  } catch (const FileError& e) {
    EXPECT_EQ(e.germanReason(), u"Zugriff verweigert");
  }
  ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(readBytes(file), "old");
  // A single entry means that the refused write left no temporary file beside the old one.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(WindowsFiles, AFileHeldOpenWithoutSharingIsAFailedReadNamedInGerman) {
  TempFolder folder;
  const auto file = folder.write("held.mtl", "bytes");
  // Share mode 0 denies any other open until the handle is closed, even one from the same process.
  HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  try {
    readFileBytes(file);
    FAIL() << "read a file held without sharing";
  } catch (const FileError& e) {
    EXPECT_EQ(e.germanReason(), u"Datei wird von einem anderen Programm benutzt");
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
  }
  EXPECT_THROW(DateiEinlesen(file), FileError);
  ::CloseHandle(held);
  // The same read succeeds once the handle is closed, so the sharing mode alone caused the two
  // failures above.
  EXPECT_EQ(readFileBytes(file), "bytes");
}

TEST(WindowsFiles, TheAtomicWriteKeepsTheAttributesAndLeavesNoTemporaryFile) {
  TempFolder folder;
  const auto file = folder.write("a.mtl", "old");
  ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  writeFileAtomically(file, "new\r\n");
  EXPECT_EQ(readBytes(file), "new\r\n");
  // Windows may set the archive bit on a new file by itself, so the hidden bit is the one that
  // shows the attributes were carried over.
  EXPECT_TRUE(::GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(WindowsFiles, NamesInAnyScriptAndLongPathsAreWrittenAndRead) {
  TempFolder folder;
  std::wstring deep = folder.path().native();
  // Ten levels of one separator and 30 letters add 310 characters, past the classic limit of 260
  // however short the temp path is.
  for (int i = 0; i < 10; ++i) deep += L"\\" + std::wstring(30, static_cast<wchar_t>(L'a' + i));
  // The test adds the long-path prefix itself to build the tree, while the functions below get the
  // plain path and must cope with its length.
  ASSERT_TRUE(fs::create_directories(LR"(\\?\)" + deep));
  for (const fs::path& file : {folder.path() / L"Stähl Ελληνικά 中文.mtl", fs::path(deep) / L"far.mtl"}) {
    // These two bytes are not valid UTF-8, so a text conversion on the way would change them.
    writeFileAtomically(file, std::string("\x80\xff", 2));
    EXPECT_EQ(readFileBytes(file), std::string("\x80\xff", 2)) << file.u8string();
    EXPECT_TRUE(DateiVorhanden(file));
  }
  EXPECT_TRUE(OrdnerVorhanden(deep));
}

TEST(WindowsPaths, TheJoinAndTheSystemFormUseBackslashes) {
  EXPECT_EQ(PfadVerbinden(L"C:\\", L"std.mtl"), fs::path(L"C:\\std.mtl"));
  EXPECT_EQ(PfadVerbinden(L"C:\\Daten", L"std.mtl"), fs::path(L"C:\\Daten\\std.mtl"));
  EXPECT_EQ(systemPath(L"C:/Daten/a.mtl"), L"C:\\Daten\\a.mtl");
  const std::wstring longPath = L"C:\\" + std::wstring(300, L'x') + L"\\a.mtl";
  EXPECT_EQ(systemPath(longPath), LR"(\\?\)" + longPath);
  // For a share, the two leading backslashes give way to the prefix with UNC; a drive path, as
  // above, is kept whole behind the shorter prefix.
  EXPECT_EQ(systemPath(L"\\\\server\\share\\" + std::wstring(300, L'x')),
            L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'x'));
  EXPECT_FALSE(executableDirectory().empty());
}
