#pragma once
// Failures of file operations, with the path and the operating system's reason.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "textfiles/codepage.h"

namespace quendrova {

// What was being done when a file operation failed.
enum class FileAction { Read, Write };

// A file could not be read or written. what() is English for the command line
// ("cannot read /x/a.mtl: No such file or directory"); germanReason() is the
// reason for the window's status line.
class FileError : public std::runtime_error {
 public:
  FileError(FileAction action, std::filesystem::path path, std::error_code code);
  FileError(FileAction action, std::filesystem::path path, std::string reason);

  FileAction action() const { return action_; }
  const std::filesystem::path& path() const { return path_; }
  std::error_code code() const { return code_; }
  // "Zugriff verweigert", "Datei oder Ordner nicht vorhanden", ... or the
  // system's own text where there is no German one.
  Text germanReason() const;

 private:
  FileAction action_;
  std::filesystem::path path_;
  std::error_code code_;
  std::string reason_;
};

// The failure of a read that ran out of memory on path ("cannot read
// PATH: Cannot allocate memory"), for loads that must not end in bad_alloc.
FileError readOutOfMemory(const std::filesystem::path& path);

// A text to be written holds a character that Windows-1252 cannot hold.
// field names where it stands ("PTC_MATERIAL_DESCRIPTION", "Name", "Zeile 3").
class UnencodableCharacter : public std::runtime_error {
 public:
  UnencodableCharacter(Text field, char16_t character);
  const Text& field() const { return field_; }
  char16_t character() const { return character_; }

 private:
  Text field_;
  char16_t character_;
};

namespace detail {
// The German reason for an errno value; nullptr where there is none.
const char16_t* germanErrnoReason(int code);
// The same for the system's own error codes (errno on POSIX, GetLastError
// on Windows), from errors_posix.cpp or errors_windows.cpp.
const char16_t* germanSystemReason(int code);
}  // namespace detail

// "U+20AC" style name of a character, for messages.
std::string characterCode(char16_t c);

}  // namespace quendrova
