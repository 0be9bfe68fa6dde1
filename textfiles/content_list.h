#pragma once
// The content list: an ordered list of text lines with at most one selected
// line and an enabled flag. It never sorts and has no line limit.
//
// The lines live end to end in one text with a 32-bit end offset each, so
// that a file of millions of short lines costs a few bytes per line rather
// than a string object per line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "textfiles/codepage.h"

namespace quendrova {

class ContentList {
 public:
  // What a list holds: every line's characters end to end, and where each
  // line ends in them. Line i is text[ends[i-1] (0 for the first), ends[i]).
  struct Storage {
    Text text;
    std::vector<std::uint32_t> ends;
  };

  ContentList() = default;
  explicit ContentList(const std::vector<Text>& lines) { assign(lines); }

  // Removes every line and the selection, and gives the memory back.
  void clear();
  // Appends a line, unselected. Throws std::length_error past 4 Gi characters.
  void append(TextView line);
  // The same for a line of Windows-1252 bytes, decoded straight into the list.
  void appendBytes(std::string_view line);
  // Room for so many more lines and characters, so that a long run of
  // appends allocates once and exactly.
  void reserve(std::size_t moreLines, std::size_t moreCharacters);
  std::size_t count() const { return storage_.ends.size(); }
  // The line at index, or the empty text at or past the end. The view lives
  // until the list next changes.
  TextView line(std::size_t index) const {
    if (index >= storage_.ends.size()) return {};
    const std::size_t begin = index == 0 ? 0 : storage_.ends[index - 1];
    return TextView(storage_.text).substr(begin, storage_.ends[index] - begin);
  }
  // The index of the last line that holds text (case-sensitive), or nothing.
  std::optional<std::size_t> lastLineContaining(TextView text) const;
  // Every line as its own string: a copy, for small lists and tests.
  std::vector<Text> lines() const;
  // Replaces all lines; the selection goes.
  void assign(const std::vector<Text>& lines);
  // Replaces all lines by those of storage, whose ends rise and stay within
  // its text; the selection goes.
  void adopt(Storage storage);
  // Hands the storage out, leaving the list empty.
  Storage release();

  // Selecting a line deselects the one before; an index past the end is ignored.
  void select(std::size_t index);
  // Deselecting the selected line leaves none selected; any other: no change.
  void deselect(std::size_t index);
  std::optional<std::size_t> selected() const { return selected_; }

  bool enabled = true;  // whether the user may select; loads set it again

 private:
  Storage storage_;
  std::optional<std::size_t> selected_;
};

}  // namespace quendrova
