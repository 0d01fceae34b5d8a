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
    case RUBRIC_ROLE: return qstr(entry->rubric_name());
    case WITHOUT_RUBRIC_ROLE: return qstr(history_view::list_row_text(history_view::list_row(*entry), "\u2026"));
    default: return {};
  }
}

void HistoryRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QWidget* view = option->widget;
  const QStyle* style = view != nullptr ? view->style() : QApplication::style();
  // The style keeps a margin inside the text's rect on each side before it cuts.
  const int margin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, option, view) + 1) + 16;
  const int room = option->rect.width() - margin;  // the rows carry no icon
  const QFontMetrics& fm = option->fontMetrics;
  if (room <= 0 || fm.horizontalAdvance(option->text) <= room) return;
  // The rubric gets what the rest leaves. Without room for any of it the row
  // drops it, then tightens its separators, then loses its end (the time
  // first): the student's name always shows.
  const QString sep = QStringLiteral("  \u00b7  ");
  const QString rubric = index.data(HistoryListModel::RUBRIC_ROLE).toString();
  const QString without = index.data(HistoryListModel::WITHOUT_RUBRIC_ROLE).toString();
  const int rubric_room = room - fm.horizontalAdvance(without) + fm.horizontalAdvance(QStringLiteral("\u2026"));
  const int at = option->text.indexOf(sep + rubric + sep);
  if (at < 0) return;
  if (rubric_room >= fm.horizontalAdvance(QStringLiteral("ab\u2026"))) {
    QString text = option->text;
    text.replace(at + sep.size(), rubric.size(), fm.elidedText(rubric, Qt::ElideRight, rubric_room));
    option->text = text;
    return;
  }
  QString text = option->text;
  text.remove(at, sep.size() + rubric.size());  // "name  ·  score  ·  date"
  if (fm.horizontalAdvance(text) > room) text.replace(sep, QStringLiteral(" \u00b7 "));
  // Still too long: the end goes, the name and the score stay.
  if (fm.horizontalAdvance(text) > room) text = fm.elidedText(text, Qt::ElideRight, room);
  option->text = text;
}

}  // namespace penrova::ui
