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
  if (auto* file = dynamic_cast<const FileError*>(&failure))
    return u"Fehler beim Speichern: " + fromUtf8(file->path().string()) + u": " + file->germanReason();
  if (auto* character = dynamic_cast<const UnencodableCharacter*>(&failure))
    return u"Fehler beim Speichern: Zeichen " + fromUtf8(characterCode(character->character())) + u" in " +
           character->field() + u" ist in Windows-1252 nicht darstellbar";
  return u"Fehler beim Speichern: " + fromUtf8(failure.what());
}

// The save steps that Save and save-as share; the state changes only after a
// complete write.
void saveTo(EditorState& state, const std::filesystem::path& target, const char16_t* status) {
  try {
    requireEncodableFields(state);
    ListeSchreiben(state.List1, target);
  } catch (const std::exception& failure) {
    state.lblStatus = germanFailure(failure);
    throw;
  }
  state.lblPfad = target;
  state.lblStatus = status;
}

}  // namespace

void ListeNeu(EditorState& state) {
  ContentList& list = state.List1;
  list.clear();
  list.append(format::kHeaderLine);
  list.append(u"");
  list.append(assignment(format::kNameKey, state.txt_name));
  list.append(u"");
  list.append(Text(format::kParametersKey) + u" =");
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    list.append(u"{");
    list.append(kIndent + assignment(format::kNameKey, state.lbl_PTCName[i]));
    list.append(kIndent + assignment(format::kTypeKey, state.lbl_Type[i]));
    list.append(valueLine(state, i));
    list.append(kIndent + assignment(format::kAccessKey, state.chk_locked_or_full[i] == kLocked ? format::kLockedWord
                                                                                                : format::kFullWord));
    list.append(u"},");
  }
  list.append(u"");
  list.append(u"}");
}

std::string listBytes(const ContentList& list) {
  std::string bytes;
  std::size_t size = 0;
  for (const Text& line : list.lines()) size += line.size() + kLineEnd.size();
  bytes.reserve(size);
  std::size_t number = 0;
  for (const Text& line : list.lines()) {
    ++number;
    if (!appendWindows1252(line, bytes))
      throw UnencodableCharacter(u"Zeile " + fromUtf8(std::to_string(number)), line[firstUnencodable(line)]);
    bytes += kLineEnd;
  }
  return bytes;
}

void ListeSchreiben(const ContentList& list, const std::filesystem::path& path) {
  writeFileAtomically(path, listBytes(list));
}

void Speichern(EditorState& state) {
  ListeNeu(state);
  const std::filesystem::path target =
      state.lblPfad.empty() ? PfadVerbinden(executableDirectory(), kDefaultTargetName) : state.lblPfad;
  saveTo(state, target, kSavedStatus);
}

void KopieSpeichern(EditorState& state, const std::filesystem::path& target) {
  ListeNeu(state);
  saveTo(state, target, kCopySavedStatus);
}

}  // namespace quendrova
