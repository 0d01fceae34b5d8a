// A History row too long for the list: the rubric name gives way first; the
// student's name, the score and the date stay whole.
#include <gtest/gtest.h>

#include <QListView>

#include "penrova/gui/history/history_list_model.h"
#include "penrova/storage/history_entry.h"
#include "penrova/storage/history_index.h"

namespace penrova::ui {
namespace {

// Gives the test the text the delegate would draw. initStyleOption is protected in Qt's delegates,
// so it is called from inside a subclass.
class ShownRow : public HistoryRowDelegate {
 public:
  using HistoryRowDelegate::HistoryRowDelegate;
  QString shown(const QModelIndex& index, int width) const {
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, width, 24);
    // The parent must be a widget, because the cast result is dereferenced for its font on the
    // next lines. The same font is used to measure the text in the test.
    option.widget = qobject_cast<QWidget*>(parent());
    option.fontMetrics = option.widget->fontMetrics();
    option.font = option.widget->font();
    initStyleOption(&option, index);
    return option.text;
  }
};

TEST(HistoryRow, TheRubricIsCutFirstAndTheDateStays) {
  HistoryEntry entry = HistoryEntry::graded_paper();
  entry.set_student_name("Anna Li");
  entry.set_rubric_name("ESL Writing - 5 Trait, 100 points, Term 2 argumentative essay with sources");
  entry.set_timestamp("2026-12-21T09:05:13");
  entry.set_result(GradingResult(Json{{"total_awarded", 17}, {"total_possible", 20}}));
  HistoryListModel model;
  model.set_snapshot(std::make_shared<const HistorySnapshot>(
      std::vector<HistorySnapshot::EntryPtr>{std::make_shared<const HistoryEntry>(entry)}, 1));
  QListView view;
  ShownRow delegate(&view);
  const QModelIndex index = model.index(0, 0);
  const QString whole = model.data(index).toString();

  // Twice the width of the whole text leaves nothing to cut; half of it, below, forces the rubric
  // to shrink.
  const QString roomy = delegate.shown(index, view.fontMetrics().horizontalAdvance(whole) * 2);
  EXPECT_EQ(roomy, whole);
  const QString narrow = delegate.shown(index, view.fontMetrics().horizontalAdvance(whole) / 2);
  EXPECT_TRUE(narrow.startsWith(QStringLiteral("Anna Li  \u00b7  ESL"))) << narrow.toStdString();
  // The ellipsis stands right before the separator, so the cut fell at the end of the rubric and
  // the score and date came through whole.
  EXPECT_TRUE(narrow.endsWith(QStringLiteral("\u2026  \u00b7  17/20  \u00b7  2026-12-21 09:05")))
      << narrow.toStdString();
  EXPECT_LE(view.fontMetrics().horizontalAdvance(narrow), view.fontMetrics().horizontalAdvance(whole) / 2);
  // The tooltip keeps the text that the narrow row had to cut.
  EXPECT_EQ(model.data(index, Qt::ToolTipRole).toString(), whole);
}

}  // namespace
}  // namespace penrova::ui
