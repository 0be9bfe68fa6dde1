#pragma once
// The three line rules of the whole system. Every reader and writer of text
// files names the rule it follows and calls it from here; nothing else cuts
// text into lines. Each rule works on bytes and on text alike.
#include <string>
#include <string_view>
#include <vector>

namespace quendrova {

// Rule 1, sequential line reading: a line ends at CR or at CR LF (one line
// end). A lone LF ends nothing and stays in the line. The end of the text ends
// the last line; a final line end adds no empty line, so an empty text has no
// line at all. CR CR and CR LF CR LF enclose an empty line. No length limit.
// Calls emit(std::basic_string_view<CharT>) for each line in order.
template <class CharT, class Emit>
void forEachSequentialLine(std::basic_string_view<CharT> text, Emit&& emit) {
  std::size_t start = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] != CharT('\r')) continue;
    emit(text.substr(start, i - start));
    if (i + 1 < n && text[i + 1] == CharT('\n')) ++i;
    start = i + 1;
  }
  if (start < n) emit(text.substr(start));
}

template <class CharT>
std::vector<std::basic_string<CharT>> splitSequentialLines(std::basic_string_view<CharT> text) {
  std::vector<std::basic_string<CharT>> lines;
  forEachSequentialLine(text, [&](std::basic_string_view<CharT> line) { lines.emplace_back(line); });
  return lines;
}

// Rule 2, CR LF splitting: the text is cut at every CR LF pair and nowhere
// else; a lone CR or LF stays in its line. The piece after the last CR LF is a
// line too, so a text ending in CR LF has an empty last line and an empty text
// is one empty line. Calls emit(piece) for each piece in order.
template <class CharT, class Emit>
void forEachCrLfPiece(std::basic_string_view<CharT> text, Emit&& emit) {
  std::size_t start = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (text[i] == CharT('\r') && text[i + 1] == CharT('\n')) {
      emit(text.substr(start, i - start));
      start = i + 2;
      ++i;
    }
  }
  emit(text.substr(start));
}

template <class CharT>
std::vector<std::basic_string<CharT>> splitAtCrLf(std::basic_string_view<CharT> text) {
  std::vector<std::basic_string<CharT>> pieces;
  forEachCrLfPiece(text, [&](std::basic_string_view<CharT> piece) { pieces.emplace_back(piece); });
  return pieces;
}

// Rule 3, line writing: the line's characters unchanged (CR and LF inside it
// included), then one CR LF. Text is encoded by the caller (codepage.h).
inline constexpr std::string_view kLineEnd = "\r\n";

}  // namespace quendrova
