#include "document/reader.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "document/reader_internal.h"
#include "format/vocabulary.h"
#include "textfiles/files.h"
#include "textfiles/line_rules.h"

namespace quendrova {
namespace {

// Column positions from 1, as the writer puts them.
constexpr std::size_t kNameColumn = 8;
constexpr std::size_t kValueColumn = 13;
constexpr std::size_t kAccessColumn = 11;
constexpr std::size_t kAccessWidth = 7;
// The access cut starts with the blank after "=".
const Text kLockedCut = u" " + Text(format::kLockedWord);
const Text kNameLineStart = Text(format::kNameKey) + u" = ";

Text fromColumn(const Text& line, std::size_t column) {
  return line.size() >= column ? line.substr(column - 1) : Text();
}

// Only the enclosing pair goes, so that apostrophes inside a value survive.
Text withoutEnclosingApostrophes(Text value) {
  if (!value.empty() && value.front() == u'\'') value.erase(0, 1);
  if (!value.empty() && value.back() == u'\'') value.pop_back();
  return value;
}

}  // namespace

bool Such(EditorState& state, TextView text) {
  ContentList& list = state.List1;
  const std::optional<std::size_t> found = list.lastLineContaining(text);
  if (!found) {
    if (auto selected = list.selected()) list.deselect(*selected);
    return false;
  }
  list.select(*found);
  state.Zeile = fromUtf8(std::to_string(*found));
  return true;
}

namespace detail {

std::optional<TextView> fieldText(TextView line, TextView key) {
  constexpr TextView blanks = u" \t";
  std::size_t at = line.find_first_not_of(blanks);
  if (at == TextView::npos || line.compare(at, key.size(), key) != 0) return std::nullopt;
  at = line.find_first_not_of(blanks, at + key.size());
  if (at == TextView::npos || line[at] != u'=') return std::nullopt;
  at = line.find_first_not_of(blanks, at + 1);
  return at == TextView::npos ? TextView() : line.substr(at);
}

void readMaterial(EditorState& state, std::optional<std::string_view> fileBytes) {
  const bool listMode = state.List1.count() >= 2;
  if (!listMode) {
    state.Text2 = fileBytes ? decodeWindows1252(*fileBytes) : DateiEinlesen(state.lblPfad);
    TextZeilenInListe(state.Text2, state.List1);
  }
  // File line n from 1, as DateiZeile gives it for the unchanged file. The
  // list holds the same CR LF pieces, but cut, and only an uncut line is the
  // file's own.
  const auto fileLine = [&](std::size_t n) -> Text {
    if (n == 0 || n > state.List1.count()) return {};
    const TextView line = state.List1.line(n - 1);
    if (line.size() < kTextFieldLineLimit) return Text(line);
    return crLfPieceAt(state.Text2, static_cast<std::int32_t>(std::min<std::size_t>(n, INT32_MAX)));
  };
  const auto textLine = [&](std::size_t index) -> Text {
    return listMode ? Text(state.List1.line(index)) : fileLine(index + 1);
  };

  state.txt_P1 = fromColumn(textLine(2), kNameColumn);
  if (TextView(textLine(2)).substr(0, kNameLineStart.size()) != kNameLineStart) {
    // A header laid out otherwise: its first "Name =" line before
    // "PARAMETERS =", when there is one; no name when it has none.
    const std::size_t count = state.List1.count();
    std::optional<Text> headerName;
    for (std::size_t j = 0; j < count; ++j) {
      const Text line = textLine(j);
      if (fieldText(line, format::kParametersKey)) {
        state.txt_P1 = headerName.value_or(Text());
        break;
      }
      if (!headerName)
        if (auto name = fieldText(line, format::kNameKey)) headerName = Text(*name);
    }
  }
  state.txt_name = state.txt_P1;

  for (std::size_t i = 0; i < kParameterCount; ++i) {
    const bool found = Such(state, state.lbl_PTCName[i]);
    if (state.Zeile.empty()) state.Zeile = u"1";
    if (!found) {
      // A parameter the text lacks is empty, never a copy of its neighbour.
      state.txt_Default[i].clear();
      state.chk_locked_or_full[i] = 0;
      continue;
    }
    const std::size_t z = *state.List1.selected();
    state.txt_P1 = fromColumn(textLine(z + 2), kValueColumn);
    state.txt_Default[i] = state.txt_P1;
    if (state.lbl_Type[i] == u"String") {
      state.txt_P1 = withoutEnclosingApostrophes(state.txt_Default[i]);
      state.txt_Default[i] = state.txt_P1;
    }
    const Text accessLine = textLine(z + 3);
    state.txt_P1 = accessLine.size() >= kAccessColumn ? accessLine.substr(kAccessColumn - 1, kAccessWidth) : Text();
    state.chk_locked_or_full[i] = state.txt_P1 == kLockedCut ? kLocked : 0;
  }
  // Such of the last row leaves its found line selected.
}

}  // namespace detail

void Lesen(EditorState& state) { detail::readMaterial(state, std::nullopt); }

}  // namespace quendrova
