#pragma once
// The material file as the editor writes it: 79 lines, CR LF after each,
// Windows-1252 bytes.
#include <filesystem>
#include <string>

#include "document/editor_state.h"

namespace quendrova {

inline constexpr std::size_t kLayoutLineCount = 79;
inline constexpr char16_t kSavedStatus[] = u"Datei wurde gespeichert";
inline constexpr char16_t kCopySavedStatus[] = u"Kopie wurde gespeichert";
inline constexpr char kDefaultTargetName[] = "std.mtl";

// Replaces the content list by the 79 lines built from the name and the rows.
void ListeNeu(EditorState& state);

// The bytes of the list as written: each line in Windows-1252, then CR LF.
// Throws UnencodableCharacter (field "Zeile N", N from 1).
std::string listBytes(const ContentList& list);

// Writes every line of the list, each followed by CR LF, through the atomic
// save. Throws FileError or UnencodableCharacter; the file is then untouched.
void ListeSchreiben(const ContentList& list, const std::filesystem::path& path);

// Save over the current path (std.mtl beside the executable when it is
// empty). On success the current path names the file and the status line reads
// "Datei wurde gespeichert". On failure the status line names it in German, the
// current path is as before, and the FileError or UnencodableCharacter is
// rethrown.
void Speichern(EditorState& state);

// Save-as: writes the state to target, which becomes the current path, status
// "Kopie wurde gespeichert". Failures as Speichern.
void KopieSpeichern(EditorState& state, const std::filesystem::path& target);

}  // namespace quendrova
