#include "document/writer.h"

#include "format/vocabulary.h"

#include "textfiles/errors.h"
#include "textfiles/files.h"
#include "textfiles/line_rules.h"
#include "textfiles/paths.h"

namespace quendrova {
namespace {

constexpr char16_t kIndent[] = u"  ";

// "Key = value": the spacing of the layout.
Text assignment(const char16_t* key, TextView value) { return Text(key) + u" = " + Text(value); }

Text valueLine(const EditorState& state, std::size_t i) {
  const Text& value = state.txt_Default[i];
  return kIndent + assignment(format::kDefaultKey, state.lbl_Type[i] == format::kStringType ? u"'" + value + u"'" : value);
}

// Names the field, not only a line number, so that the user knows what to fix.
void requireEncodableFields(const EditorState& state) {
  if (auto at = firstUnencodable(state.txt_name); at != TextView::npos)
    throw UnencodableCharacter(u"Name", state.txt_name[at]);
  for (std::size_t i = 0; i < kParameterCount; ++i)
    if (auto at = firstUnencodable(state.txt_Default[i]); at != TextView::npos)
      throw UnencodableCharacter(state.lbl_PTCName[i], state.txt_Default[i][at]);
}

Text germanFailure(const std::exception& failure) {
  if (auto* backup = dynamic_cast<const BackupFailed*>(&failure))
    return u"Keine Sicherung der alten Datei möglich, nichts gespeichert: " + fromUtf8(backup->path().string()) +
           u": " + backup->germanReason();
  if (auto* file = dynamic_cast<const FileError*>(&failure))
    return u"Fehler beim Speichern: " + fromUtf8(file->path().string()) + u": " + file->germanReason();
  if (auto* character = dynamic_cast<const UnencodableCharacter*>(&failure))
    return u"Fehler beim Speichern: Zeichen " + fromUtf8(characterCode(character->character())) + u" in " +
           character->field() + u" ist in Windows-1252 nicht darstellbar";
  return u"Fehler beim Speichern: " + fromUtf8(failure.what());
}

// The save steps that Save and save-as share; the state changes only after a
// complete write.
std::optional<std::filesystem::path> saveTo(EditorState& state, const std::filesystem::path& target,
                                            const char16_t* status) {
  std::optional<std::filesystem::path> backup;
  try {
    requireEncodableFields(state);
    const std::string bytes = listBytes(state.List1);
    backup = keepBackupBeforeReplacing(target, bytes);
    writeFileAtomically(target, bytes);
  } catch (const std::exception& failure) {
    state.lblStatus = germanFailure(failure);
    throw;
  }
  state.lblPfad = target;
  state.lblStatus = status;
  if (backup) state.lblStatus += u"; die alte Datei liegt als " + fromUtf8(backup->filename().string()) + u" daneben";
  return backup;
}

std::string linesBytes(const std::vector<Text>& lines) {
  std::string bytes;
  std::size_t size = 0;
  for (const Text& line : lines) size += line.size() + kLineEnd.size();
  bytes.reserve(size);
  std::size_t number = 0;
  for (const Text& line : lines) {
    ++number;
    if (!appendWindows1252(line, bytes))
      throw UnencodableCharacter(u"Zeile " + fromUtf8(std::to_string(number)), line[firstUnencodable(line)]);
    bytes += kLineEnd;
  }
  return bytes;
}

}  // namespace

std::vector<Text> layoutLines(const EditorState& state) {
  std::vector<Text> lines;
  lines.reserve(kLayoutLineCount);
  lines.emplace_back(format::kHeaderLine);
  lines.emplace_back();
  lines.push_back(assignment(format::kNameKey, state.txt_name));
  lines.emplace_back();
  lines.push_back(Text(format::kParametersKey) + u" =");
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    lines.emplace_back(u"{");
    lines.push_back(kIndent + assignment(format::kNameKey, state.lbl_PTCName[i]));
    lines.push_back(kIndent + assignment(format::kTypeKey, state.lbl_Type[i]));
    lines.push_back(valueLine(state, i));
    lines.push_back(kIndent + assignment(format::kAccessKey, state.chk_locked_or_full[i] == kLocked
                                                                  ? format::kLockedWord
                                                                  : format::kFullWord));
    lines.emplace_back(u"},");
  }
  lines.emplace_back();
  lines.emplace_back(u"}");
  return lines;
}

void ListeNeu(EditorState& state) { state.List1.assign(layoutLines(state)); }

std::string listBytes(const ContentList& list) { return linesBytes(list.lines()); }

std::string layoutBytes(const EditorState& state) { return linesBytes(layoutLines(state)); }

void ListeSchreiben(const ContentList& list, const std::filesystem::path& path) {
  writeFileAtomically(path, listBytes(list));
}

BackupFailed::BackupFailed(const FileError& cause, std::filesystem::path target)
    : FileError(cause), target_(std::move(target)),
      message_("cannot keep the old " + target_.string() + " as a backup, nothing saved: " + cause.what()) {}

std::filesystem::path freeBackupName(const std::filesystem::path& target) {
  const std::filesystem::path::string_type base = target.native();
  for (unsigned number = 1;; ++number) {
    std::filesystem::path candidate = base;
    candidate += number == 1 ? std::string(".bak") : "." + std::to_string(number) + ".bak";
    std::error_code ignored;
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ignored))) return candidate;
  }
}

std::optional<std::filesystem::path> keepBackupBeforeReplacing(const std::filesystem::path& target,
                                                               std::string_view bytes) {
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(std::filesystem::status(target, ignored))) return std::nullopt;
  std::string old;
  try {
    old = readFileBytes(target);
  } catch (const FileError& failure) {
    throw BackupFailed(failure, target);
  }
  // The same bytes again lose nothing, even where the layout does not hold.
  if (old == bytes || isEditorLayout(old)) return std::nullopt;
  const std::filesystem::path backup = freeBackupName(target);
  try {
    writeFileAtomically(backup, old);
  } catch (const FileError& failure) {
    throw BackupFailed(failure, target);
  }
  return backup;
}

std::optional<std::filesystem::path> Speichern(EditorState& state) {
  ListeNeu(state);
  const std::filesystem::path target =
      state.lblPfad.empty() ? PfadVerbinden(executableDirectory(), kDefaultTargetName) : state.lblPfad;
  return saveTo(state, target, kSavedStatus);
}

std::optional<std::filesystem::path> KopieSpeichern(EditorState& state, const std::filesystem::path& target) {
  ListeNeu(state);
  return saveTo(state, target, kCopySavedStatus);
}

}  // namespace quendrova
