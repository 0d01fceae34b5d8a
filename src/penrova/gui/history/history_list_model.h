// The History page's list as a model: one row per entry of a history
// snapshot, newest first. A row's text is made only when the view asks for
// it, so showing 20,000 entries costs what the visible rows cost.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStyledItemDelegate>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "penrova/storage/history_index.h"

namespace penrova::ui {

class HistoryListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  /// The entry id of a row.
  static constexpr int ENTRY_ID_ROLE = Qt::UserRole + 1;

  explicit HistoryListModel(QObject* parent = nullptr);

  /// Shows `snapshot` instead of what was shown (the view is reset).
  void set_snapshot(std::shared_ptr<const HistorySnapshot> snapshot);
  const std::shared_ptr<const HistorySnapshot>& snapshot() const { return snapshot_; }

  /// The entry of a row (null out of range).
  HistorySnapshot::EntryPtr entry_at(int row) const;
  /// The row of the entry with that id, or -1.
  int row_of(const std::string& entry_id) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  /// How many row texts have been made since the last snapshot was set.
  std::size_t texts_made() const { return texts_made_; }

 private:
  std::shared_ptr<const HistorySnapshot> snapshot_ = std::make_shared<const HistorySnapshot>();
  mutable std::vector<std::optional<QString>> texts_;
  mutable std::size_t texts_made_ = 0;
};

/// Draws a row cut to the list's width as history_view::fit_list_row cuts
/// it (the rubric name first; the score and the date stay whole); the whole
/// row is its tooltip.
class HistoryRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  /// The rows' padding, left and right together, in pixels (it follows the scale).
  void set_padding(int pixels) { padding_ = pixels; }
  /// The text a row shows in `option`'s rect.
  QString shown_text(QStyleOptionViewItem option, const QModelIndex& index) const {
    initStyleOption(&option, index);
    return option.text;
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  int padding_ = 16;
};

}  // namespace penrova::ui
