/*
 * Serves a history snapshot to the list view and cuts each row's text to the width it is drawn in.
 * Setting a snapshot resets the view and empties a cache with one slot per row; data() fills a
 * slot the first time that row's text is asked for. The delegate starts from that full text and,
 * only when it is too wide, goes back to the model for the entry and composes a shorter row.
 */
#include "penrova/gui/history/history_list_model.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>

#include "penrova/gui/design/qt_convert.h"
#include "penrova/history/detail_view.h"

namespace penrova::ui {

HistoryListModel::HistoryListModel(QObject* parent) : QAbstractListModel(parent) {}

void HistoryListModel::set_snapshot(std::shared_ptr<const HistorySnapshot> snapshot) {
  beginResetModel();
  // Null becomes an empty snapshot, so the other methods can dereference snapshot_ without
  // checking it.
  snapshot_ = snapshot ? std::move(snapshot) : std::make_shared<const HistorySnapshot>();
  texts_.assign(snapshot_->size(), std::nullopt);
  texts_made_ = 0;
  endResetModel();
}

HistorySnapshot::EntryPtr HistoryListModel::entry_at(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= snapshot_->size()) return nullptr;
  return snapshot_->entries()[static_cast<std::size_t>(row)];
}

int HistoryListModel::row_of(const std::string& entry_id) const {
  const auto& entries = snapshot_->entries();
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i]->id() == entry_id) return static_cast<int>(i);
  return -1;
}

int HistoryListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(snapshot_->size());
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
  const HistorySnapshot::EntryPtr entry = entry_at(index.row());
  if (!entry) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole: {
      std::optional<QString>& text = texts_[static_cast<std::size_t>(index.row())];
      if (!text) {
        text = qstr(history_view::list_row_text(*entry));
        ++texts_made_;
      }
      return *text;
    }
    case ENTRY_ID_ROLE: return qstr(entry->id());
    default: return {};
  }
}

void HistoryRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QWidget* view = option->widget;
  const QStyle* style = view != nullptr ? view->style() : QApplication::style();
  // The style keeps a margin inside the text's rect on each side before it cuts.
  const int margin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, option, view) + 1) + padding_;
  // With a focus margin of 2 and a padding of 16, the margin is 2 * (2 + 1) + 16 = 22, so a row
  // 300 pixels wide leaves 278 for text.
  const int room = option->rect.width() - margin;  // the rows carry no icon
  const QFontMetrics& fm = option->fontMetrics;
  if (room <= 0 || fm.horizontalAdvance(option->text) <= room) return;
  const auto* model = qobject_cast<const HistoryListModel*>(index.model());
  const HistorySnapshot::EntryPtr entry = model != nullptr ? model->entry_at(index.row()) : nullptr;
  // Without a HistoryListModel behind the index, or for a row out of range, the full text stays
  // and the style cuts it.
  if (!entry) return;
  const history_view::TextWidth width = [&fm](const std::string& text) { return fm.horizontalAdvance(qstr(text)); };
  const history_view::CutText cut = [&fm](const std::string& text, int to) {
    return to_std(fm.elidedText(qstr(text), Qt::ElideRight, to));
  };
  option->text = qstr(history_view::fit_list_row(history_view::list_row(*entry), room, width, cut));
}

}  // namespace penrova::ui
