/*
 * Turns the editor state into the text of a material file and puts it on disk. A single walk over
 * the layout serves three uses: lines for the content list, bytes in memory, and a comparison with
 * bytes already read. Both save functions first rebuild List1 from the fields, then encode it,
 * back up an old file whose content would be lost, and replace the target. The path moves to the
 * target only after the write has succeeded, while the status line reports either outcome.
 */
#include "document/writer.h"

#include "format/vocabulary.h"
#include "textfiles/errors.h"
#include "textfiles/files.h"
#include "textfiles/line_rules.h"
#include "textfiles/paths.h"

namespace quendrova {
namespace {

constexpr char16_t kIndent[] = u"  ";

// "Key = ": the spacing of the layout, before the value.
Text assignment(const char16_t* key) { return Text(key) + u" = "; }

// The layout, defined once: line(before, text, after) for each of the 79
// lines in order, the line being the three joined; text is the state's part.
template <class Line>
void forEachLayoutLine(const EditorState& state, Line&& line) {
  // Built on the first call and shared by later ones. Later pieces use earlier ones, so name must
  // stay ahead of blockName and value ahead of quotedValue.
  static const Text name = assignment(format::kNameKey), parameters = Text(format::kParametersKey) + u" =",
                    blockName = kIndent + name, type = kIndent + assignment(format::kTypeKey),
                    value = kIndent + assignment(format::kDefaultKey), quotedValue = value + u"'",
                    locked = kIndent + assignment(format::kAccessKey) + format::kLockedWord,
                    full = kIndent + assignment(format::kAccessKey) + format::kFullWord;
  // 5 lines here, 6 for each of the 12 parameters and 2 at the end make 79. readMaterial relies on
  // these positions: it takes the name from index 2, and a value and its access word from two and
  // three lines below the parameter's name.
  line(format::kHeaderLine, u"", u"");
  line(u"", u"", u"");
  line(name, state.txt_name, u"");
  line(u"", u"", u"");
  line(parameters, u"", u"");
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    line(u"{", u"", u"");
    line(blockName, state.lbl_PTCName[i], u"");
    line(type, state.lbl_Type[i], u"");
    // Apostrophes inside the value are not escaped: it's becomes 'it's', and the reader strips
    // just the outer pair.
    if (state.lbl_Type[i] == format::kStringType)
      line(quotedValue, state.txt_Default[i], u"'");
    else
      line(value, state.txt_Default[i], u"");
    line(state.chk_locked_or_full[i] == kLocked ? locked : full, u"", u"");
    line(u"},", u"", u"");
  }
  line(u"", u"", u"");
  line(u"}", u"", u"");
}

// Call it only for a line that failed to encode, because the index found is used unchecked.
// Numbers count from 1.
[[noreturn]] void throwUnencodable(std::size_t number, TextView line) {
  throw UnencodableCharacter(u"Zeile " + fromUtf8(std::to_string(number)), line[firstUnencodable(line)]);
}

// Names the field, not only a line number, so that the user knows what to fix.
void requireEncodableFields(const EditorState& state) {
  // The first offender is reported, the material name before the values. Parameter names and types
  // are not checked here; linesBytes would report those by line number.
  if (auto at = firstUnencodable(state.txt_name); at != TextView::npos)
    throw UnencodableCharacter(u"Name", state.txt_name[at]);
  for (std::size_t i = 0; i < kParameterCount; ++i)
    if (auto at = firstUnencodable(state.txt_Default[i]); at != TextView::npos)
      throw UnencodableCharacter(state.lbl_PTCName[i], state.txt_Default[i][at]);
}

// BackupFailed is itself a FileError, so it has to be tested first or its message would never
// appear. Other exceptions, such as std::bad_alloc, show their own what() text.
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
    // Checking and encoding come before any file is touched, so a character that cannot be written
    // leaves neither a backup nor a changed target.
    requireEncodableFields(state);
    const std::string bytes = listBytes(state.List1);
    backup = keepBackupBeforeReplacing(target, bytes);
    try {
      writeFileAtomically(target, bytes);
    } catch (const FileError&) {
      // The old file stands as it was, so its copy would only be in the way.
      std::error_code ignored;
      // With an error code remove does not throw, so a failed clean-up cannot hide the write error
      // passed on below.
      if (backup) std::filesystem::remove(*backup, ignored);
      throw;
    }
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
  // Windows-1252 takes one byte for each UTF-16 unit it can encode, so this sum is the exact size.
  for (const Text& line : lines) size += line.size() + kLineEnd.size();
  bytes.reserve(size);
  std::size_t number = 0;
  for (const Text& line : lines) {
    ++number;
    if (!appendWindows1252(line, bytes)) throwUnencodable(number, line);
    bytes += kLineEnd;
  }
  return bytes;
}

}  // namespace

std::vector<Text> layoutLines(const EditorState& state) {
  std::vector<Text> lines;
  lines.reserve(kLayoutLineCount);
  forEachLayoutLine(state, [&](TextView before, TextView text, TextView after) {
    Text& line = lines.emplace_back();
    line.reserve(before.size() + text.size() + after.size());
    line.append(before).append(text).append(after);
  });
  return lines;
}

// Replaces the whole list, so loaded lines that the fields do not hold are gone from List1 and
// from the next save.
void ListeNeu(EditorState& state) { state.List1.assign(layoutLines(state)); }

std::string listBytes(const ContentList& list) { return linesBytes(list.lines()); }

bool isLayoutOf(const EditorState& state, std::string_view bytes) {
  // Compared as it is made, with nothing built: the load asks it of every file.
  std::size_t at = 0;
  bool same = true;
  const auto matches = [&](TextView piece) {
    for (const char16_t c : piece) {
      if (at == bytes.size()) return false;
      // ASCII is the same byte in Windows-1252 and skips the lookup. A character without an
      // encoding counts as a difference here, where layoutBytes throws.
      const auto byte = c < 0x80 ? std::optional<unsigned char>(static_cast<unsigned char>(c)) : encodeWindows1252Char(c);
      if (!byte || *byte != static_cast<unsigned char>(bytes[at])) return false;
      ++at;
    }
    return true;
  };
  forEachLayoutLine(state, [&](TextView before, TextView text, TextView after) {
    // Once same is false nothing more is compared, though at still grows. This keeps substr in
    // range: while same holds, at never exceeds the size, and at the very end substr is empty and
    // fails the test.
    same = same && matches(before) && matches(text) && matches(after) && bytes.substr(at, kLineEnd.size()) == kLineEnd;
    at += kLineEnd.size();
  });
  // Bytes left over after the last line also make it a different file.
  return same && at == bytes.size();
}

std::string layoutBytes(const EditorState& state) {
  // Straight to bytes: the load runs this for every file it reads.
  std::string bytes;
  bytes.reserve(1536);
  std::size_t number = 0;
  forEachLayoutLine(state, [&](TextView before, TextView text, TextView after) {
    ++number;
    // Any of the three pieces may hold the bad character, so they are joined again for the error.
    if (!appendWindows1252(before, bytes) || !appendWindows1252(text, bytes) || !appendWindows1252(after, bytes))
      throwUnencodable(number, Text(before).append(text).append(after));
    bytes += kLineEnd;
  });
  return bytes;
}

void ListeSchreiben(const ContentList& list, const std::filesystem::path& path) {
  writeFileAtomically(path, listBytes(list));
}

// The base keeps the path and reason of the cause. The message reads target_ because the parameter
// has been moved from, so target_ must be declared before message_.
BackupFailed::BackupFailed(const FileError& cause, std::filesystem::path target)
    : FileError(cause), target_(std::move(target)),
      message_("cannot keep the old " + target_.string() + " as a backup, nothing saved: " + cause.what()) {}

// For steel.mtl the names tried are steel.mtl.bak, steel.mtl.2.bak, steel.mtl.3.bak and so on.
// Links are not followed, so a dangling one still counts as taken.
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
  // A missing target, a folder or another special file gets no backup, and the save goes on to its
  // write.
  if (!std::filesystem::is_regular_file(std::filesystem::status(target, ignored))) return std::nullopt;
  std::string old;
  try {
    old = readFileBytes(target);
  } catch (const FileError& failure) {
    // Leaves saveTo before its write, so an old file that could not be read is not replaced.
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
  // A state without a path saves under the default name beside the program; after success lblPfad
  // holds that path for later saves.
  const std::filesystem::path target =
      state.lblPfad.empty() ? PfadVerbinden(executableDirectory(), kDefaultTargetName) : state.lblPfad;
  return saveTo(state, target, kSavedStatus);
}

// The copy becomes the current file: after success lblPfad is target, and the next Speichern
// writes there.
std::optional<std::filesystem::path> KopieSpeichern(EditorState& state, const std::filesystem::path& target) {
  ListeNeu(state);
  return saveTo(state, target, kCopySavedStatus);
}

}  // namespace quendrova
