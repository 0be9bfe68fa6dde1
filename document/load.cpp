#include "document/load.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>

#include "document/reader_internal.h"
#include "document/writer.h"
#include "format/vocabulary.h"
#include "textfiles/errors.h"
#include "textfiles/files.h"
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

Text layoutLossWarning(const EditorState& state, const ContentList& lines) {
  // The blocks as CAD files write them: a "Name =" line, and a value that
  // opens an apostrophe it does not close runs on to the line that does.
  std::size_t otherParameters = 0;
  std::size_t multiLineValues = 0;
  bool inParameters = false;
  bool knownBlock = false;
  for (std::size_t j = 0; j < lines.count(); ++j) {
    const TextView line = lines.line(j);
    if (line.empty()) continue;  // the most common line of a long file, and no field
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
    while (j + 1 < lines.count() && lines.line(j + 1).find(u'\'') == Text::npos) ++j;
    ++j;
  }

  std::vector<Text> losses;
  if (otherParameters > 0)
    losses.push_back(countOf(otherParameters, u"weiteren Parameter", u"weitere Parameter") + u" nicht");
  if (multiLineValues > 0)
    losses.push_back(u"von " + countOf(multiLineValues, u"mehrzeiligen Wert", u"mehrzeiligen Werten") +
                     u" nur die erste Zeile");
  Text what = u"Nicht im Layout des Editors: Speichern schreibt die Datei neu";
  if (!losses.empty()) what = u"Speichern übernimmt " + losses.front();
  if (losses.size() == 2) what += u", " + losses.back();
  return what + u"; die alte Datei wird als .bak gesichert";
}

namespace {

// A copy of the state without the two texts that grow with a file, the
// content list and Text2, which a load builds anew.
EditorState copyWithoutFileTexts(EditorState& state) {
  struct PutBack {
    EditorState& state;
    ContentList list;
    Text text2;
    ~PutBack() {
      state.List1 = std::move(list);
      state.Text2 = std::move(text2);
    }
  } putBack{state, std::move(state.List1), std::move(state.Text2)};
  return state;
}

void setFailedStatus(EditorState& state, const FileError& failure) {
  state.lblStatus = u"Fehler beim Lesen: " + fromUtf8(failure.path().string()) + u": " + failure.germanReason();
}

// The load of loadMaterialBytes without its status, into a state of its own
// that replaces the caller's only once it is complete, so that a failure
// half-way leaves the caller's state whole. Answers whether the bytes are the
// editor's layout of the state read from them.
bool loadInLayout(EditorState& state, const std::filesystem::path& path, std::string_view bytes,
                  const std::function<void()>& afterLinesRead) {
  EditorState next = copyWithoutFileTexts(state);
  next.lblPfad = path;
  next.List1.enabled = true;
  appendSequentialLines(bytes, next.List1);  // DateiInListe, from the bytes read once
  if (afterLinesRead) afterLinesRead();
  // RepairText: the lines it would read again are the ones just read.
  const std::size_t loaded = next.List1.count();
  next.List1 = repairedList(std::move(next.List1), loaded);
  next.List1.enabled = true;
  next.lblStatus = kRepairStatus;
  const bool fileMode = next.List1.count() < 2;
  detail::readMaterial(next, bytes);
  const bool inLayout = isLayoutOf(next, bytes);
  // Lesen leaves Text2 alone in list mode.
  if (!fileMode) next.Text2 = std::move(state.Text2);
  state = std::move(next);
  return inLayout;
}

}  // namespace

void loadMaterialBytes(EditorState& state, const std::filesystem::path& path, std::string_view bytes,
                       const std::function<void()>& afterLinesRead) {
  try {
    if (!loadInLayout(state, path, bytes, afterLinesRead)) state.lblStatus = layoutLossWarning(state, state.List1);
  } catch (const std::bad_alloc&) {
    const FileError failure = readOutOfMemory(path);
    setFailedStatus(state, failure);
    throw failure;
  }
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
    setFailedStatus(state, failure);
    throw;
  } catch (const std::bad_alloc&) {
    const FileError failure = readOutOfMemory(path);
    setFailedStatus(state, failure);
    throw failure;
  }
  loadMaterialBytes(state, path, bytes, afterLinesRead);
}

}  // namespace quendrova
