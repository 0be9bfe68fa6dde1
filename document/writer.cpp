#include "document/writer.h"

#include "textfiles/errors.h"
#include "textfiles/files.h"
#include "textfiles/line_rules.h"
#include "textfiles/paths.h"

namespace quendrova {
namespace {

Text valueLine(const EditorState& state, std::size_t i) {
  if (state.lbl_Type[i] == u"String") return u"  Default = '" + state.txt_Default[i] + u"'";
  return u"  Default = " + state.txt_Default[i];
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
  list.append(u"ND_RelParSet_K01 = {");
  list.append(u"");
  list.append(u"Name = " + state.txt_name);
  list.append(u"");
  list.append(u"PARAMETERS =");
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    list.append(u"{");
    list.append(u"  Name = " + state.lbl_PTCName[i]);
    list.append(u"  Type = " + state.lbl_Type[i]);
    list.append(valueLine(state, i));
    list.append(state.chk_locked_or_full[i] == kLocked ? u"  Access = Locked" : u"  Access = Full");
    list.append(u"},");
  }
  list.append(u"");
  list.append(u"}");
}

std::string listBytes(const ContentList& list) {
  std::string bytes;
  std::size_t size = 0;
  for (std::size_t i = 0; i < list.count(); ++i) size += list.line(i).size() + kLineEnd.size();
  bytes.reserve(size);
  for (std::size_t i = 0; i < list.count(); ++i) {
    const TextView line = list.line(i);
    if (!appendWindows1252(line, bytes))
      throw UnencodableCharacter(u"Zeile " + fromUtf8(std::to_string(i + 1)), line[firstUnencodable(line)]);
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
