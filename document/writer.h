#pragma once
// The material file as the editor writes it: 79 lines, CR LF after each,
// Windows-1252 bytes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/editor_state.h"
#include "textfiles/errors.h"

namespace quendrova {

inline constexpr std::size_t kLayoutLineCount = 79;
inline constexpr char16_t kSavedStatus[] = u"Datei wurde gespeichert";
inline constexpr char16_t kCopySavedStatus[] = u"Kopie wurde gespeichert";
inline constexpr char kDefaultTargetName[] = "std.mtl";

// The 79 lines built from the name and the rows.
std::vector<Text> layoutLines(const EditorState& state);

// Replaces the content list by layoutLines(state).
void ListeNeu(EditorState& state);

// The bytes of the list as written: each line in Windows-1252, then CR LF.
// Throws UnencodableCharacter (field "Zeile N", N from 1).
std::string listBytes(const ContentList& list);

// The bytes a save writes for the state: listBytes of its layoutLines.
// Throws UnencodableCharacter.
std::string layoutBytes(const EditorState& state);

// Writes every line of the list, each followed by CR LF, through the atomic
// save. Throws FileError or UnencodableCharacter; the file is then untouched.
void ListeSchreiben(const ContentList& list, const std::filesystem::path& path);

// Whether bytes are exactly layoutBytes(state), false where that throws.
bool isLayoutOf(const EditorState& state, std::string_view bytes);

// Whether bytes are the editor's own layout: exactly what the writer makes of
// the state that the reader gets from them, so that a save loses nothing.
bool isEditorLayout(std::string_view bytes);

// The old file could not be kept as a backup, so nothing was saved. path() is
// the backup's, target() the file that stays as it was.
class BackupFailed : public FileError {
 public:
  BackupFailed(const FileError& cause, std::filesystem::path target);
  const std::filesystem::path& target() const { return target_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::filesystem::path target_;
  std::string message_;
};

// The first of target.bak, target.2.bak, target.3.bak, ... that does not
// exist (a dangling link counts as existing). Never ends in ".mtl".
std::filesystem::path freeBackupName(const std::filesystem::path& target);

// Before target is replaced by bytes: when target is a regular file whose
// bytes are neither bytes nor in the editor's layout, writes them atomically
// under freeBackupName(target) and returns that path. Nothing happens, and
// nothing is returned, for a missing target or one that is no regular file.
// Throws BackupFailed when the old file cannot be read or the backup written.
std::optional<std::filesystem::path> keepBackupBeforeReplacing(const std::filesystem::path& target,
                                                               std::string_view bytes);

// Save over the current path (std.mtl beside the executable when it is
// empty), keeping a backup first (keepBackupBeforeReplacing). On success the
// current path names the file and the status line reads "Datei wurde
// gespeichert", naming the backup when one was kept; the backup's path is
// returned. On failure the status line names it in German, the current path
// and every file are as before, and the FileError (BackupFailed among them) or
// UnencodableCharacter is rethrown.
std::optional<std::filesystem::path> Speichern(EditorState& state);

// Save-as: writes the state to target, which becomes the current path, status
// "Kopie wurde gespeichert". Backup and failures as Speichern.
std::optional<std::filesystem::path> KopieSpeichern(EditorState& state, const std::filesystem::path& target);

}  // namespace quendrova
