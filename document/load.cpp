#include "document/load.h"

#include <algorithm>
#include <optional>

#include "document/reader_internal.h"
#include "document/writer.h"
#include "format/vocabulary.h"
#include "textfiles/errors.h"
#include "textfiles/files.h"
#include "textfiles/line_rules.h"
#include "textfiles/loading.h"

namespace quendrova {
namespace {

constexpr TextView kBlanks = u" \t";

TextView trimmedEnd(TextView text) {
  const std::size_t end = text.find_last_not_of(kBlanks);
  return end == TextView::npos ? TextView() : text.substr(0, end + 1);
}

Text countOf(std::size_t n, const char16_t* one, const char16_t* many) {
  return fromUtf8(std::to_string(n)) + u" " + (n == 1 ? one : many);
}

}  // namespace

Text layoutLossWarning(const EditorState& state, const std::vector<Text>& lines) {
  // The blocks as CAD files write them: a "Name =" line, and a value that
  // opens an apostrophe it does not close runs on to the line that does.
  std::size_t otherParameters = 0;
  std::size_t multiLineValues = 0;
  bool inParameters = false;
  bool knownBlock = false;
  for (std::size_t j = 0; j < lines.size(); ++j) {
    const TextView line = lines[j];
    if (!inParameters) {
      inParameters = detail::fieldText(line, format::kParametersKey).has_value();
      continue;
    }
    if (auto name = detail::fieldText(line, format::kNameKey)) {
      Text bare(trimmedEnd(*name));
      bare.erase(std::remove(bare.begin(), bare.end(), u'\''), bare.end());
      knownBlock = std::find(state.lbl_PTCName.begin(), state.lbl_PTCName.end(), bare) != state.lbl_PTCName.end();
      if (!knownBlock) ++otherParameters;
      continue;
    }
    const auto value = detail::fieldText(line, format::kDefaultKey);
    if (!value) continue;
    const TextView quoted = trimmedEnd(*value);
    if (quoted.empty() || quoted.front() != u'\'' || (quoted.size() > 1 && quoted.back() == u'\'')) continue;
    if (knownBlock) ++multiLineValues;
    while (j + 1 < lines.size() && lines[j + 1].find(u'\'') == Text::npos) ++j;
    ++j;
  }

  std::vector<Text> losses;
  if (otherParameters > 0)
    losses.push_back(countOf(otherParameters, u"weiteren Parameter", u"weitere Parameter") + u" nicht");
  if (multiLineValues > 0)
    losses.push_back(u"von " + countOf(multiLineValues, u"mehrzeiligen Wert", u"mehrzeiligen Werten") +
                     u" nur die erste Zeile");
  const Text what = losses.empty()              ? Text(u"Nicht im Layout des Editors: Speichern schreibt die Datei neu")
                    : losses.size() == 1 ? u"Speichern übernimmt " + losses[0]
                                         : u"Speichern übernimmt " + losses[0] + u", " + losses[1];
  return what + u"; die alte Datei bleibt als Sicherung (.bak) erhalten";
}

namespace {

// The load of loadMaterialBytes without its status; answers whether the bytes
// are the editor's layout of the state read from them.
bool loadInLayout(EditorState& state, const std::filesystem::path& path, std::string_view bytes,
                  const std::function<void()>& afterLinesRead) {
  Text text = decodeWindows1252(bytes);
  state.lblPfad = path;
  state.List1.clear();
  state.List1.enabled = true;
  // DateiInListe, from the text read once.
  forEachSequentialLine(TextView(text), [&](TextView line) { state.List1.append(Text(line)); });
  if (afterLinesRead) afterLinesRead();
  // RepairText: the lines it would read again are the ones just read.
  std::vector<Text> repaired = repairedLines(state.List1.lines(), state.List1.count());
  state.lblStatus = kRepairStatus;
  state.List1.assign(std::move(repaired));
  detail::readMaterial(state, std::move(text));
  return isLayoutOf(state, bytes);
}

}  // namespace

void loadMaterialBytes(EditorState& state, const std::filesystem::path& path, std::string_view bytes,
                       const std::function<void()>& afterLinesRead) {
  if (!loadInLayout(state, path, bytes, afterLinesRead)) state.lblStatus = layoutLossWarning(state, state.List1.lines());
}

bool isEditorLayout(std::string_view bytes) {
  // What every layout starts and ends with settles most other files at once.
  static const std::string start = [] {
    std::string header;
    appendWindows1252(format::kHeaderLine, header);
    return header + "\r\n";
  }();
  constexpr std::string_view end = "\r\n}\r\n";
  if (bytes.substr(0, start.size()) != start || bytes.size() < end.size() ||
      bytes.substr(bytes.size() - end.size()) != end)
    return false;
  EditorState state;
  return loadInLayout(state, {}, bytes, {});
}

void loadMaterialFile(EditorState& state, const std::filesystem::path& path,
                      const std::function<void()>& afterLinesRead) {
  std::string bytes;
  try {
    bytes = readFileBytes(path);
  } catch (const FileError& failure) {
    state.lblStatus = u"Fehler beim Lesen: " + fromUtf8(path.string()) + u": " + failure.germanReason();
    throw;
  }
  loadMaterialBytes(state, path, bytes, afterLinesRead);
}

}  // namespace quendrova
