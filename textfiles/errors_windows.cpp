/*
 * Maps a Windows system error code to a short German phrase through one switch, in which related
 * codes share a wording. It keeps no state and hands out pointers to string literals, which stay
 * valid for the whole run and must not be freed. A code without a phrase gives nullptr, so the
 * result has to be checked before use.
 */
#include "textfiles/errors.h"

#include <windows.h>

#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L  // not in every MinGW winerror.h
#endif

namespace quendrova::detail {

// The codes of GetLastError, in the words the POSIX side uses for the same.
const char16_t* germanSystemReason(int code) {
  // A negative code wraps to a large unsigned value, matches no case and ends in nullptr.
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND: return u"Datei oder Ordner nicht vorhanden";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return u"Ordner nicht vorhanden";
    case ERROR_ACCESS_DENIED: return u"Zugriff verweigert";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return u"Datei wird von einem anderen Programm benutzt";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return u"Datenträger voll";
    case ERROR_DISK_QUOTA_EXCEEDED: return u"Speicherkontingent erschöpft";
    case ERROR_WRITE_PROTECT: return u"Datenträger ist schreibgeschützt";
    case ERROR_FILENAME_EXCED_RANGE:
    // Despite its name, this is the system's code for a file name that is too long.
    case ERROR_BUFFER_OVERFLOW: return u"Name zu lang";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return u"ungültiger Name";
    case ERROR_FILE_TOO_LARGE: return u"Datei zu groß";
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE: return u"Ein-/Ausgabefehler";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return u"nicht genug Arbeitsspeicher";
    case ERROR_NOT_READY: return u"Laufwerk nicht bereit";
    default: return nullptr;
  }
}

}  // namespace quendrova::detail
