#pragma once
// The content list as the list view shows it: a model over the editor
// state's lines, so that a file of millions of lines costs the window nothing
// per line.
#include <QAbstractListModel>

#include "textfiles/content_list.h"

namespace quendrova {

class ContentListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  // list must outlive the model; call reload() whenever it changed.
  explicit ContentListModel(const ContentList& list, QObject* parent = nullptr);

  // Tells the views that every line may have changed.
  void reload();

  int rowCount(const QModelIndex& parent = {}) const override;
  // A line's text for Qt::DisplayRole, cut to kShownCharacters; nothing for
  // other roles and rows.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // Far wider than the list; more only slows the drawing of a huge line.
  static constexpr int kShownCharacters = 4096;

 private:
  const ContentList& list_;
};

}  // namespace quendrova
