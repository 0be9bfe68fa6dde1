#include "textfiles/content_list.h"

namespace quendrova {

void ContentList::clear() {
  lines_.clear();
  selected_.reset();
}

void ContentList::append(Text line) { lines_.push_back(std::move(line)); }

const Text& ContentList::line(std::size_t index) const {
  static const Text empty;
  return index < lines_.size() ? lines_[index] : empty;
}

void ContentList::assign(std::vector<Text> lines) {
  lines_ = std::move(lines);
  selected_.reset();
}

void ContentList::select(std::size_t index) {
  if (index < lines_.size()) selected_ = index;
}

void ContentList::deselect(std::size_t index) {
  if (selected_ == index) selected_.reset();
}

}  // namespace quendrova
