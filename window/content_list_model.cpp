/*
 * Converts a line to a QString only when a view asks for it, so there is no copy to keep in step
 * and reload() just resets the model.
 */
#include "window/content_list_model.h"

#include <algorithm>
#include <limits>

namespace quendrova {

ContentListModel::ContentListModel(const ContentList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list) {}

void ContentListModel::reload() {
  beginResetModel();
  endResetModel();
}

int ContentListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // Qt counts rows in int; a longer list is capped instead of wrapping to a negative count.
  return static_cast<int>(std::min<std::size_t>(list_.count(), std::numeric_limits<int>::max()));
}

QVariant ContentListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
  const TextView line = list_.line(static_cast<std::size_t>(index.row()));
  return QString::fromUtf16(line.data(), static_cast<qsizetype>(std::min<std::size_t>(line.size(), kShownCharacters)));
}

}  // namespace quendrova
