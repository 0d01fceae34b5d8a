// History's filters and "Export to Excel" in the real window: the menus
// narrow the list, the export writes exactly the papers shown (read back by
// openpyxl), a narrow list keeps each row's name, score and date, and the
// save dialogs are the shared ones.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <filesystem>

#include "gui/support/file_dialog_answer.h"
#include "gui/support/history_page_fixture.h"
#include "penrova/foundation/clock.h"
#include "penrova/gui/design/theme.h"
#include "penrova/history/history_filter.h"
#include "penrova/shell/folder_memory.h"

namespace penrova::ui {
namespace {

namespace fs = std::filesystem;

class HistoryExportTest : public HistoryPageTest {
 protected:
  std::string paper(const std::string& student, const std::string& class_name, const std::string& assignment,
                    const std::string& timestamp, double awarded) {
    HistoryEntry entry = HistoryEntry::graded_paper();
    entry.set_student_name(student);
    entry.set_class_name(class_name);
    entry.set_assignment_name(assignment);
    entry.set_rubric_name("Essay rubric");
    entry.set_rubric_id(rubric_id_);
    entry.set_result(GradingResult(result(awarded, 20)));
    entry.set_timestamp(timestamp);
    return save_history_entry(entry);
  }

  static void choose(QComboBox* menu, const QString& text) {
    const int at = menu->findText(text);
    ASSERT_GE(at, 0) << to_std(text);
    menu->setCurrentIndex(at);
  }

  QStringList shown_students() const {
    QStringList out;
    for (int row = 0; row < page_->model()->rowCount(); ++row)
      out << qstr(page_->model()->entry_at(row)->student_name());
    return out;
  }

  // Column C of every data row, as openpyxl reads the workbook.
  static std::string students_in(const fs::path& workbook) {
    const auto [status, output] = testing::run_command(
        testing::system_python() + " -c " +
        testing::shell_quote(std::string("import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]; "
                                         "print(ws.title + ':' + ','.join(sorted(str(r[2].value) for r in "
                                         "ws.iter_rows(min_row=2))))")) +
        " " + testing::shell_quote(workbook) + " 2>&1");
    EXPECT_EQ(status, 0) << output;
    return output;
  }
};

TEST_F(HistoryExportTest, FiltersNarrowTheListAndTheExportWritesWhatIsShown) {
  const std::string today = clock::iso_local_date(clock::now());
  const std::string long_ago = history_view::add_days(today, -60);
  paper("Ann Lee", "7.1", "Book Review", today + "T09:05:00", 17);
  paper("Ben Wu", "7.2", "Book Review", today + "T10:00:00", 15);
  paper("Cy Ho", "7.1", "Unit 3 test", today + "T11:00:00", 12);
  paper("Di Ma", "7.1", "Book Review", long_ago + "T11:00:00", 19);
  save_to_ = app_dir_.path() / "exports";
  fs::create_directories(save_to_);
  open();
  ASSERT_EQ(page_->model()->rowCount(), 4);
  EXPECT_EQ(page_->shown_count()->text(), "4 papers");

  choose(page_->class_filter(), "7.1");
  // The class's own assignments only.
  EXPECT_EQ(page_->assignment_filter()->count(), 3);  // all, Book Review, Unit 3 test
  choose(page_->assignment_filter(), "Book Review");
  QStringList review = shown_students();
  review.sort();
  EXPECT_EQ(review, (QStringList{"Ann Lee", "Di Ma"}));
  choose(page_->dates_filter(), "Last 7 days");
  EXPECT_EQ(shown_students(), QStringList{"Ann Lee"});
  // Between two days typed by the teacher: the paper of two months ago comes back.
  choose(page_->dates_filter(), QString::fromUtf8("Between dates\u2026"));
  ASSERT_TRUE(page_->from_date()->isVisible());
  page_->from_date()->setText(qstr(history_view::add_days(today, -90)));
  emit page_->from_date()->editingFinished();
  QStringList between = shown_students();
  between.sort();
  EXPECT_EQ(between, (QStringList{"Ann Lee", "Di Ma"}));
  EXPECT_EQ(page_->shown_count()->text(), "Showing 2 of 4 papers");

  // A typed day that is no date is refused with a message and changes nothing.
  page_->to_date()->setText(QStringLiteral("31/12/2026"));
  emit page_->to_date()->editingFinished();
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].first, history_view::DATE_REFUSED_TITLE);
  EXPECT_EQ(shown_students().size(), 2);
  messages_.shown.clear();

  QTest::mouseClick(page_->export_excel_button(), Qt::LeftButton);
  settle();
  EXPECT_EQ(proposed_filter_, history_view::EXCEL_FILTER);
  EXPECT_EQ(to_std(proposed_name_), "Results 7.1 Book Review " + today + ".xlsx");
  const fs::path out = save_to_ / to_std(proposed_name_);
  ASSERT_TRUE(fs::exists(out));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].first, "Results saved");
  EXPECT_EQ(to_std(messages_.shown[0].second), "2 results written to:\n" + path_to_utf8(out));
  EXPECT_EQ(students_in(out), "7.1:Ann Lee,Di Ma\n");

  // With nothing shown there is nothing to export: 7.2 had no paper that day.
  page_->from_date()->setText(qstr(long_ago));
  page_->to_date()->setText(qstr(long_ago));
  emit page_->to_date()->editingFinished();
  EXPECT_EQ(shown_students(), QStringList{"Di Ma"});
  choose(page_->class_filter(), "7.2");
  EXPECT_EQ(page_->model()->rowCount(), 0);
  EXPECT_EQ(page_->shown_count()->text(), "Showing 0 of 4 papers");
  EXPECT_FALSE(page_->export_excel_button()->isEnabled());

  // Another page asking for a paper the filters hide shows everything again.
  choose(page_->dates_filter(), "All dates");
  choose(page_->class_filter(), "7.2");
  ASSERT_EQ(page_->model()->rowCount(), 1);
  const std::string ben_id = page_->model()->entry_at(0)->id();
  choose(page_->class_filter(), "7.1");
  ASSERT_LT(page_->model()->row_of(ben_id), 0);
  page_->select_entry_by_id(ben_id);
  settle();
  ASSERT_NE(page_->selected(), nullptr);
  EXPECT_EQ(page_->selected()->id(), ben_id);
  EXPECT_EQ(page_->model()->rowCount(), 4);
  EXPECT_EQ(page_->class_filter()->currentIndex(), 0);
}

TEST_F(HistoryExportTest, ANarrowListCutsTheRubricThenTheTimeAndKeepsNameScoreAndDate) {
  struct Case {
    QSize screen;
    const char* name;
    bool name_whole;  // a very long name may be cut, but only after everything else
  };
  const Case cases[] = {{QSize(1366, 768), "Maximilian Oyelaran-Whitfield", true},
                        {QSize(1920, 1080), "Maximilian Oyelaran", true},
                        {QSize(1920, 1080), "Alexandra Konstantinopoulou-Whitfield of Llanfairpwllgwyngyll", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(c.screen.width());
    HistoryEntry entry = HistoryEntry::graded_paper();
    entry.set_student_name(c.name);
    entry.set_rubric_name("ESL Writing - 5 Trait, 100 points, Term 2 argumentative essay");
    entry.set_rubric_id(rubric_id_);
    entry.set_result(GradingResult(result(17, 20)));
    entry.set_timestamp("2026-12-21T09:05:13");
    const std::string id = save_history_entry(entry);
    open(false, c.screen);
    ASSERT_EQ(page_->model()->rowCount(), 1);
    QListView* list = page_->list_view();
    const QModelIndex index = page_->model()->index(0);
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = list->visualRect(index);
    option.widget = list;
    const QString whole = index.data().toString();
    // What the list draws there: the page's own row delegate.
    auto* rows = dynamic_cast<HistoryRowDelegate*>(list->itemDelegate());
    ASSERT_NE(rows, nullptr);
    const QString shown = rows->shown_text(option, index);
    // The whole row does not fit: something has to give, and it is the rubric first.
    ASSERT_GT(option.fontMetrics.horizontalAdvance(whole), option.rect.width()) << option.rect.width();
    if (c.name_whole) {
      EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.name))) << to_std(shown);
    }
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.name).left(8))) << to_std(shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("17.0/20.0"))) << to_std(shown);
    // The date whole at the end: no time cut in half.
    EXPECT_TRUE(shown.endsWith(QStringLiteral("2026-12-21")) || shown.endsWith(QStringLiteral("2026-12-21 09:05")))
        << to_std(shown);
    EXPECT_FALSE(shown.contains(QStringLiteral("argumentative"))) << to_std(shown);
    // Nothing more for the style to cut: the text fits the room it really gets.
    QStyleOptionViewItem drawn = option;
    drawn.text = shown;
    drawn.features |= QStyleOptionViewItem::HasDisplay;
    const QRect text_rect = list->style()->subElementRect(QStyle::SE_ItemViewItemText, &drawn, list);
    EXPECT_LE(option.fontMetrics.horizontalAdvance(shown), text_rect.width()) << to_std(shown);
    EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), whole);
    app_.reset();
    delete_history_entry(id);
  }
}

TEST_F(HistoryExportTest, SaveDialogsAreTheSharedOnesInTheLastFolderForTheirPurpose) {
  const std::string id = paper("Ann Lee", "7.1", "Book Review", "2026-12-21T09:05:00", 17);
  const fs::path reports = app_dir_.path() / "reports";
  const fs::path sheets = app_dir_.path() / "sheets";
  fs::create_directories(reports);
  fs::create_directories(sheets);
  FolderMemory memory(folder_memory_file());
  memory.remember("save_report", reports);
  memory.remember("save_sheet", sheets);
  real_save_dialogs_ = true;
  open();
  select(id);
  const int body = window().theme().font(theme::font_body()).pixelSize();

  SeenDialog report;
  answer_next_dialog(&report, QString());
  page_->export_report();
  EXPECT_TRUE(report.shown);
  EXPECT_EQ(qstr_to_path(report.folder), reports);
  EXPECT_EQ(report.pixel_size, body);
  EXPECT_EQ(report.proposed, "Ann_Lee.docx");

  SeenDialog sheet;
  answer_next_dialog(&sheet, path_to_qstr(sheets / "class 7.1"));
  page_->export_excel();
  EXPECT_TRUE(sheet.shown);
  EXPECT_EQ(qstr_to_path(sheet.folder), sheets);
  EXPECT_EQ(sheet.pixel_size, body);
  settle();
  // A name typed without its extension gets one.
  EXPECT_TRUE(fs::exists(sheets / "class 7.1.xlsx"));
}

}  // namespace
}  // namespace penrova::ui
