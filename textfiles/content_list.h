#pragma once
// The content list: an ordered list of text lines with at most one selected
// line and an enabled flag. It never sorts and has no line limit.
#include <cstddef>
#include <optional>
#include <vector>

#include "textfiles/codepage.h"

namespace quendrova {

class ContentList {
 public:
  ContentList() = default;
  explicit ContentList(std::vector<Text> lines) : lines_(std::move(lines)) {}

  // Removes every line and the selection.
  void clear();
  // Appends a line, unselected.
  void append(Text line);
  std::size_t count() const { return lines_.size(); }
  // The line at index, or the empty text at or past the end.
  const Text& line(std::size_t index) const;
  const std::vector<Text>& lines() const { return lines_; }
  // Replaces all lines; the selection goes.
  void assign(std::vector<Text> lines);

  // Selecting a line deselects the one before; an index past the end is ignored.
  void select(std::size_t index);
  // Deselecting the selected line leaves none selected; any other: no change.
  void deselect(std::size_t index);
  std::optional<std::size_t> selected() const { return selected_; }

  bool enabled = true;  // whether the user may select; loads set it again

 private:
  std::vector<Text> lines_;
  std::optional<std::size_t> selected_;
};

}  // namespace quendrova
