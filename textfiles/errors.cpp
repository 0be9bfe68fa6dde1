/*
 * Builds the exceptions for failed file access and for characters the code page cannot hold. Each
 * carries an English message made at construction; a FileError also gives a German reason on
 * request, looked up by its error code and otherwise taken from the stored reason.
 */
#include "textfiles/errors.h"

#include <cerrno>
#include <cstdio>

namespace quendrova {
namespace {

std::string describe(FileAction action, const std::filesystem::path& path, const std::string& reason) {
  std::string text = action == FileAction::Read ? "cannot read " : "cannot write ";
  text += path.string();
  text += ": ";
  text += reason;
  return text;
}

}  // namespace

// The base class is initialized first, so describe still sees the path before it is moved into
// path_.
FileError::FileError(FileAction action, std::filesystem::path path, std::error_code code)
    : std::runtime_error(describe(action, path, code.message())),
      action_(action), path_(std::move(path)), code_(code), reason_(code.message()) {}

FileError::FileError(FileAction action, std::filesystem::path path, std::string reason)
    : std::runtime_error(describe(action, path, reason)),
      action_(action), path_(std::move(path)), reason_(std::move(reason)) {}

// The generic category matters: it leads germanReason to the errno table, which has a wording for
// ENOMEM.
FileError readOutOfMemory(const std::filesystem::path& path) {
  return FileError(FileAction::Read, path, std::error_code(ENOMEM, std::generic_category()));
}

Text FileError::germanReason() const {
  if (code_.category() == std::generic_category()) {
    // A null pointer means the table has no wording for the code; the stored reason is then used.
    if (auto reason = detail::germanErrnoReason(code_.value())) return reason;
  } else if (code_.category() == std::system_category()) {
    if (auto reason = detail::germanSystemReason(code_.value())) return reason;
  }
  return fromUtf8(reason_);
}

namespace detail {

const char16_t* germanErrnoReason(int code) {
  switch (code) {
    case ENOENT: return u"Datei oder Ordner nicht vorhanden";
    case ENOTDIR: return u"Ordner nicht vorhanden";
    case EACCES:
    case EPERM: return u"Zugriff verweigert";
    case EISDIR: return u"ist ein Ordner";
    case ENOSPC: return u"Datenträger voll";
#ifdef EDQUOT
    case EDQUOT: return u"Speicherkontingent erschöpft";
#endif
    case EROFS: return u"Datenträger ist schreibgeschützt";
    case ENAMETOOLONG: return u"Name zu lang";
    case EFBIG: return u"Datei zu groß";
    case EIO: return u"Ein-/Ausgabefehler";
    case ENOMEM: return u"nicht genug Arbeitsspeicher";
    default: return nullptr;
  }
}

}  // namespace detail

// As in FileError, the message is made from field before field is moved away.
UnencodableCharacter::UnencodableCharacter(Text field, char16_t character)
    : std::runtime_error("character " + characterCode(character) + " in " + toUtf8(field) +
                         " cannot be written in the Windows-1252 code page"),
      field_(std::move(field)), character_(character) {}

std::string characterCode(char16_t c) {
  char buffer[16];
  // At least four hex digits, so 0xE9 gives "U+00E9"; a 16-bit character never needs more, and the
  // buffer has room to spare.
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

}  // namespace quendrova
