// The category breakdown, the student summary with its exports, and the
// class-settings overlay, inside the real window on the offscreen platform.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <memory>
#include <queue>

#include "core/capture/fake_camera.h"
#include "gui/support/history_page_fixture.h"
#include "gui/support/recorded_prompts.h"
#include "penrova/app/application.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/gradebook/class_settings_overlay.h"
#include "penrova/gui/gradebook/classes_page.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"

namespace penrova::ui {
namespace {

namespace fs = std::filesystem;

class GradebookViewsTest : public ::testing::Test {
 protected:
  // Call this after the test data is stored and before anything touches page_. The ASSERT macros
  // return from the enclosing function, so it has to return void.
  void open() {
    app_ =
        std::make_unique<Application>(ServiceOptions{.start_queue = false, .capture_devices = camera_.factory()},
                                      WindowOptions{.screen_size = QSize(1366, 768), .prompts = messages_.prompts()});
    app_->window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_->window()));
    page_ = dynamic_cast<ClassesPage*>(app_->window().page("classes"));
    ASSERT_NE(page_, nullptr);
    // An empty queue answers nullopt, the same reply a test can queue itself. Each question is
    // recorded before the answer is taken, so asked_ also holds the unanswered ones.
    page_->set_text_asker([this](const QString& title, const QString& text) -> std::optional<QString> {
      asked_.emplace_back(title, text);
      if (answers_.empty()) return std::nullopt;
      std::optional<QString> a = answers_.front();
      answers_.pop();
      return a;
    });
    // save_to_ is read when the chooser is called, not here, so one test can send successive
    // exports to different paths by changing the field between clicks.
    page_->set_save_chooser([this](const QString&, const QString& proposed, const QString&) {
      proposed_ = proposed;
      return save_to_;
    });
    page_->set_open_chooser([this](const QString& title, const QString& filter) {
      EXPECT_EQ(title, "Select a roster spreadsheet");
      EXPECT_EQ(filter, "Excel files (*.xlsx *.xlsm)");
      return open_path_;
    });
    app_->window().show_page("classes");
    settle();
  }

  // Waits until the page reports that it is no longer busy. Calling it straight after starting a
  // job therefore hides the job's intermediate state.
  void settle() {
    ASSERT_TRUE(wait_for([&] { return !page_->busy(); }));
  }

  // Waits for the page before looking, so a widget built by a finished load can be found. A
  // missing name is reported with EXPECT because ASSERT cannot be used in a function that returns
  // a value.
  template <class W>
  W* find(const char* name) {
    settle();
    // A widget given to deleteLater() stays a child until its deferred delete is handled. Without
    // this flush the search could return an outgoing widget that has the same object name as its
    // replacement.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* w = page_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Gives the matches in child order, which the tests use as row order: index 0 is the first
  // category. Fetch the list again after the form is rebuilt, since the old pointers may be gone.
  template <class W>
  QList<W*> all(const char* name) {
    settle();
    QCoreApplication::processEvents();  // widgets added to a shown layout are shown a moment later
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return page_->findChildren<W*>(QString::fromLatin1(name));
  }

  // Creates a fresh level on each call and returns its stored id. Calling it twice with one name
  // gives two separate levels, which the same-name test depends on.
  std::string level(const std::string& name) {
    GradeLevel g = GradeLevel::named(name);
    return save_grade_level(g);
  }

  /// Tests 60 % (Test 1 at 50.0 pts; Test 2 at 100.0 pts, 5x), Homework 40 %
  /// (HW 1, 20 pts), Projects 25 % with nothing in it.
  std::string hand_class(const std::string& level_id, const std::string& name = "9A") {
    // The class is saved once to obtain an id, then its document is loaded, extended and saved
    // again under that id. The three weights add up to 125, so a correct overall grade has to
    // divide by the weights in use and not by 100.
    ClassRecord record = ClassRecord::new_class(name, level_id, {"Ana", "Ben", "Cy"});
    const std::string id = save_class(record);
    Json doc = load_class(id).document();
    doc["weight_categories"] = Json::array({{{"name", "Tests"}, {"weight_pct", 60.0}},
                                            {{"name", "Homework"}, {"weight_pct", 40.0}},
                                            {{"name", "Projects"}, {"weight_pct", 25.0}}});
    doc["assignments"] = Json::array({{{"id", "t1"},
                                       {"name", "Test 1"},
                                       {"weight_category", "Tests"},
                                       {"max_points", 50.0},
                                       {"date", "2025-10-01T09:00:00"},
                                       {"weight_multiplier", 1.0}},
                                      {{"id", "t2"},
                                       {"name", "Test 2"},
                                       {"weight_category", "Tests"},
                                       {"max_points", 100.0},
                                       {"date", "2025-10-10T09:00:00"},
                                       {"weight_multiplier", 5.0}},
                                      {{"id", "h1"},
                                       {"name", "HW 1"},
                                       {"weight_category", "Homework"},
                                       {"max_points", 20},
                                       {"date", "2025-10-03T09:00:00"}}});
    // A key outside the settings form. It shows whether a save keeps the parts of the document it
    // does not edit.
    doc["custom_note"] = "kept";
    ClassRecord with(doc);
    save_class(with);
    return id;
  }

  // Stores one graded paper in History. The paper is tied to the class by id, but to the student
  // and the assignment by name, so both names must match the class exactly: "Test 1", not "t1".
  void graded(const std::string& class_id, const std::string& student, const std::string& assignment, double awarded,
              double possible, const std::string& feedback = "") {
    HistoryEntry e = HistoryEntry::graded_paper();
    e.set_student_name(student);
    e.set_class_id(class_id);
    e.set_assignment_name(assignment);
    e.set_timestamp("2025-10-11T10:00:00");
    Json doc = e.document();
    doc["result"] = {{"total_awarded", awarded}, {"total_possible", possible}, {"overall_feedback", feedback}};
    HistoryEntry with(doc);
    save_history_entry(with);
  }

  // Opening is not immediate, so this waits for the overlay to be visible before a test reads or
  // fills its fields.
  void open_settings() {
    page_->open_class_settings();
    ASSERT_TRUE(wait_for([&] { return page_->settings_overlay()->isVisible(); }));
  }

  QLineEdit* entry(const char* name) { return find<QLineEdit>(name); }

  // Hidden headings are left out. isVisibleTo(page_) asks whether a label would show if the page
  // did, so the result does not depend on the state of the window around it.
  std::vector<QString> heading_texts() {
    std::vector<QString> out;
    for (QLabel* l : all<QLabel>("gradebook_summary_heading"))
      if (l->isVisibleTo(page_)) out.push_back(l->text());
    return out;
  }

  // Members are destroyed in reverse order, so app_ goes before the folder, camera, prompts and
  // answers it uses. Keep app_ below them, or the window could outlive what its callbacks refer
  // to.
  testing::TempAppDir app_dir_;
  testing::FakeCamera camera_ = testing::FakeCamera::with([](auto& s) { s.deliver = testing::clamp_to({640, 480}); });
  RecordedPrompts messages_;
  std::queue<std::optional<QString>> answers_;
  std::vector<std::pair<QString, QString>> asked_;
  QString save_to_, proposed_, open_path_;
  std::unique_ptr<Application> app_;
  // Borrowed from the window and valid as long as app_ lives. It is null until open() has run.
  ClassesPage* page_ = nullptr;
};

// Ana has grades in two of three categories, Ben in one and Cy in none, so the table has to tell a
// missing grade from a zero.
TEST_F(GradebookViewsTest, BreakdownShowsHandWorkedPercentagesAndTheCalculatedGrade) {
  const std::string id = hand_class(level("Grade 9"));
  graded(id, "Ana", "Test 1", 40, 50);
  graded(id, "Ana", "Test 2", 90, 100);
  graded(id, "Ana", "HW 1", 15, 20);
  graded(id, "Ben", "HW 1", 10, 20);
  open();
  page_->open_class(id);
  settle();
  page_->switch_gradebook_view("categories");
  settle();
  QTableWidget* table = page_->breakdown_table();
  ASSERT_TRUE(table->isVisibleTo(page_));
  EXPECT_EQ(find<QLabel>("gradebook_summary_line")->text(),
            "3 students  \u00b7  final class breakdown by weight category");
  ASSERT_EQ(table->columnCount(), 5);  // Student, three categories, Overall
  EXPECT_EQ(table->horizontalHeaderItem(3)->text(), "Projects");
  auto cell = [&](int r, int c) { return table->item(r, c)->text(); };
  // Tests (40 + 90·5)/(50 + 500) = 89.09; Homework 75.0; (89.09·60 + 75·40)/100 = 83.45.
  EXPECT_EQ(cell(0, 0), "Ana");
  // The multiplier scales both the points earned and the points possible. Without it the cell
  // would be 130/150, or 86.67%.
  EXPECT_EQ(cell(0, 1), "89.09%");
  EXPECT_EQ(cell(0, 2), "75.0%");
  EXPECT_EQ(cell(0, 3), "\u2014");
  EXPECT_EQ(cell(0, 4), "83.45%");
  EXPECT_EQ(cell(1, 1), "\u2014");
  // Ben's 10 of 20 in Homework is his whole grade. Counting the empty Tests category as zero would
  // give 50·40/100 = 20%.
  EXPECT_EQ(cell(1, 4), "50.0%");
  EXPECT_EQ(cell(2, 4), "\u2014");  // Cy: graded nowhere
}

TEST_F(GradebookViewsTest, SummaryShowsOneStudentResetsOnAnotherClassAndExports) {
  const std::string g = level("Grade 9");
  const std::string id = hand_class(g);
  // Has the same three names as the first class, so a selection carried over from there would
  // still be a valid student here.
  const std::string other = hand_class(g, "9B");
  graded(id, "Ana", "Test 1", 40, 50, "Strong argument");
  graded(id, "Ben", "HW 1", 10, 20);
  open();
  page_->open_class(id);
  settle();
  page_->switch_gradebook_view("summary");
  settle();
  EXPECT_EQ(page_->summary_student(), "Ana");
  // Tests 40/50 = 80.0, Homework ungraded: the overall is Tests alone.
  EXPECT_EQ(find<QLabel>("gradebook_summary_grade_value")->text(), "80.0%");
  // Homework has an assignment but no grade, so it keeps its heading. Projects has no assignment
  // and gets neither a heading nor a number.
  EXPECT_EQ(heading_texts(), (std::vector<QString>{"1 Tests (80.0%)", "2 Homework (No Grades)", "Comment"}));
  EXPECT_EQ(find<QLabel>("gradebook_summary_comment_text")->text(), "Test 1: Strong argument.");

  page_->pick_summary_student(QStringLiteral("Cy"));
  settle();
  EXPECT_EQ(find<QLabel>("gradebook_summary_grade_value")->text(), "None");
  // The Comment heading goes away as well, because Cy has no feedback to show.
  EXPECT_EQ(heading_texts(), (std::vector<QString>{"1 Tests (No Grades)", "2 Homework (No Grades)"}));

  // Cy is selected at this point and is also on the 9B roster, so getting Ana back shows a reset
  // and not a fallback for a missing name.
  page_->open_class(other);
  settle();
  EXPECT_EQ(page_->summary_student(), "Ana");  // reset to the new class's first name

  page_->open_class(id);
  settle();
  page_->pick_summary_student(QStringLiteral("Ben"));
  save_to_ = path_to_qstr(app_dir_.path() / "ben.docx");
  find<QPushButton>("gradebook_export_student")->click();
  settle();
  // The proposed name comes from the student, while the file is written to whatever path the
  // chooser returned.
  EXPECT_EQ(proposed_, "Ben_summary.docx");
  EXPECT_EQ(messages_.shown.back(), std::make_pair(QStringLiteral("Exported"), "Saved to " + save_to_));
  EXPECT_TRUE(fs::exists(app_dir_.path() / "ben.docx"));

  save_to_ = path_to_qstr(app_dir_.path() / "class.docx");
  find<QPushButton>("gradebook_export_class")->click();
  settle();
  EXPECT_EQ(proposed_, "9A_student_summaries.docx");
  EXPECT_EQ(messages_.shown.back(),
            std::make_pair(QStringLiteral("Exported"), "Saved 3 student summaries to " + save_to_));

  // The parent folder does not exist. The export has to fail with a message, must not create the
  // folder, and must leave the button usable for another try.
  save_to_ = path_to_qstr(app_dir_.path() / "missing" / "class.docx");
  find<QPushButton>("gradebook_export_class")->click();
  settle();
  EXPECT_EQ(messages_.shown.back().first, "Export failed");
  EXPECT_FALSE(messages_.shown.back().second.isEmpty());
  EXPECT_FALSE(fs::exists(app_dir_.path() / "missing"));
  EXPECT_TRUE(find<QPushButton>("gradebook_export_class")->isEnabled());
}

TEST_F(GradebookViewsTest, WholeClassExportShowsProgressAndCancelLeavesNoFile) {
  ClassRecord big = ClassRecord::new_class("Big", level("Grade 9"));
  std::vector<std::string> names;
  // Long enough to write that Cancel always comes first: 1,500 report cards of 20 rows.
  for (int i = 0; i < 1500; ++i) names.push_back("Pupil " + std::to_string(i));
  // 1,500 students with 20 tasks each make 30,000 rows. Reducing either number brings back the
  // race between the writer and the Cancel click.
  big.set_students(names);
  Json doc = big.document();
  for (int a = 0; a < 20; ++a)
    doc["assignments"].push_back({{"id", "a" + std::to_string(a)},
                                  {"name", "Task " + std::to_string(a)},
                                  {"max_points", 10},
                                  {"date", "2025-10-01T09:00:00"}});
  ClassRecord with(doc);
  const std::string id = save_class(with);
  open();
  page_->open_class(id);
  page_->switch_gradebook_view("summary");
  settle();
  save_to_ = path_to_qstr(app_dir_.path() / "big.docx");
  // Both buttons are looked up before the export starts. find() calls settle(), so using it after
  // the click would wait for the export to end and miss the progress state.
  QPushButton* button = find<QPushButton>("gradebook_export_class");
  auto* cancel = page_->findChild<QPushButton*>(QStringLiteral("gradebook_export_cancel"));
  ASSERT_NE(cancel, nullptr);
  EXPECT_FALSE(cancel->isVisible());
  button->click();
  // Looked at before the job can end: the button shows progress and Cancel is offered.
  EXPECT_TRUE(button->text().startsWith("Writing ")) << button->text().toStdString();
  EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(cancel->isVisible());
  // Nothing between the two clicks waits for the page. A settle() in that stretch would let the
  // whole file be written first.
  cancel->click();
  settle();
  EXPECT_FALSE(fs::exists(app_dir_.path() / "big.docx"));
  EXPECT_TRUE(button->isEnabled());
  // Compares the end of the label, so text in front of it does not matter. The point is that the
  // "Writing" text has been replaced by the normal label.
  EXPECT_TRUE(button->text().endsWith("Export whole class (.docx)"));
  // Looks through all messages, not just the last, since a success notice could be followed by
  // another one.
  for (const auto& m : messages_.shown) EXPECT_NE(m.first, "Exported");
}

// Puts good, blank and unreadable values in the form together, then checks how each is stored and
// that the rest of the document is unchanged.
TEST_F(GradebookViewsTest, SaveReplacesOnlyTheSettingsFields) {
  const std::string id = hand_class(level("Grade 9"));
  const Json before = load_class(id).document();
  open();
  page_->open_class(id);
  settle();
  open_settings();
  ClassSettingsOverlay* overlay = page_->settings_overlay();
  // 82 % x 85 % of the gradebook view, inside it.
  const QWidget* view = overlay->parentWidget();
  // Integer arithmetic, multiplied before dividing as the expected size is: a view 1001 wide gives
  // 82082 / 100 = 820. Dividing first would give 10·82 = 820 there, but 9·82 = 738 instead of 819
  // for a width of 999.
  EXPECT_EQ(overlay->width(), view->width() * 82 / 100);
  EXPECT_EQ(overlay->height(), view->height() * 85 / 100);
  EXPECT_EQ(entry("class_settings_name")->text(), "9A");
  EXPECT_EQ(entry("class_settings_threshold")->text(), "60");  // absent: the default
  // The weight was stored as 60.0 and is shown with its decimal. A weight stored as the integer 70
  // appears as "70" in the copy test.
  EXPECT_EQ(all<QLineEdit>("class_settings_category_weight")[0]->text(), "60.0");

  entry("class_settings_name")->setText("   ");  // blank keeps the old name
  entry("class_settings_teacher")->setText("  Lee, Ana ");
  entry("class_settings_threshold")->setText("abc");
  // An unreadable weight becomes 0, not the former 40. An unreadable threshold ends up at 60,
  // which was also the value shown before the edit.
  all<QLineEdit>("class_settings_category_weight")[1]->setText("lots");
  // A category whose name is blank is dropped on save, so two of the three remain.
  all<QLineEdit>("class_settings_category_name")[2]->setText(" ");
  // Lines are trimmed and blank ones skipped, but the second Ben stays: two students may share a
  // name. Cy is removed simply by not being listed.
  find<QPlainTextEdit>("class_settings_roster")->setPlainText("  Ana \n\nBen\n Dee  \nBen\n");
  find<QComboBox>("class_settings_metric")->setCurrentText("Pass / Fail");
  find<QPushButton>("class_settings_save")->click();
  settle();
  EXPECT_FALSE(overlay->isVisible());
  // View 2 is the open class and view 1 the list of classes, as the move and delete tests also use
  // them.
  EXPECT_EQ(page_->current_view(), 2);

  const ClassRecord after = load_class(id);
  EXPECT_EQ(after.name(), "9A");
  EXPECT_EQ(after.teacher_name(), "Lee, Ana");
  EXPECT_EQ(after.pass_threshold(), 60.0);
  EXPECT_EQ(after.grading_metric(), GradingMetric::pass_fail);
  EXPECT_EQ(after.students(), (std::vector<std::string>{"Ana", "Ben", "Dee", "Ben"}));
  ASSERT_EQ(after.weight_categories().size(), 2u);
  EXPECT_EQ(after.weight_categories()[1].name, "Homework");
  EXPECT_EQ(after.weight_categories()[1].weight_pct, 0.0);
  // Everything else, the assignment columns above all, as it was.
  EXPECT_EQ(after.document()["assignments"], before["assignments"]);
  EXPECT_EQ(after.document()["custom_note"], "kept");
  EXPECT_EQ(after.grade_level_id(), before["grade_level_id"]);
}

TEST_F(GradebookViewsTest, NonFiniteWeightIsRefusedAndNothingStored) {
  const std::string id = hand_class(level("Grade 9"));
  const Json before = load_class(id).document();
  open();
  page_->open_class(id);
  settle();
  open_settings();
  // This is well-formed as a number but too large for a double, so it reads as infinity. It is
  // refused, unlike plain text such as "lots", which is stored as 0.
  all<QLineEdit>("class_settings_category_weight")[0]->setText("1e999");
  find<QPushButton>("class_settings_save")->click();
  settle();
  EXPECT_EQ(messages_.shown.back().first, "Not a number");
  EXPECT_TRUE(messages_.shown.back().second.contains("\"Tests\""));
  // The form stays open so the entry can be corrected. The comparison below covers the full
  // document, so a partial save would fail it too.
  EXPECT_TRUE(page_->settings_overlay()->isVisible());
  EXPECT_EQ(load_class(id).document(), before);
}

TEST_F(GradebookViewsTest, SameNamedGradeLevelsKeepTheClassWhereItIsAndAMoveReturnsToTheListItLeft) {
  const std::string first = level("Grade 9");
  const std::string second = level("Grade 9");
  const std::string id = hand_class(first);
  open();
  // Opening the level first gives the page a list to go back to, which the last check of this test
  // relies on.
  page_->open_level(first);
  page_->open_class(id);
  settle();
  open_settings();
  QComboBox* levels = find<QComboBox>("class_settings_grade_level");
  ASSERT_EQ(levels->count(), 2);
  // In the store's order; the later of the two same names is told apart.
  const bool first_listed_first = list_grade_levels()[0].id == first;
  const QString first_label = first_listed_first ? QStringLiteral("Grade 9") : QStringLiteral("Grade 9 (2)");
  const QString second_label = first_listed_first ? QStringLiteral("Grade 9 (2)") : QStringLiteral("Grade 9");
  EXPECT_EQ(levels->itemText(1), "Grade 9 (2)");
  EXPECT_EQ(levels->currentText(), first_label);
  entry("class_settings_term")->setText("Semester 2");
  find<QPushButton>("class_settings_save")->click();
  settle();
  // Saving an unrelated field must not move the class. Looking the level up by its bare name could
  // pick the other "Grade 9".
  EXPECT_EQ(load_class(id).grade_level_id(), first);
  EXPECT_EQ(load_class(id).term_name(), "Semester 2");
  EXPECT_EQ(page_->current_view(), 2);

  open_settings();
  find<QComboBox>("class_settings_grade_level")->setCurrentText(second_label);
  find<QPushButton>("class_settings_save")->click();
  settle();
  EXPECT_EQ(load_class(id).grade_level_id(), second);
  // After a move the page shows the level the class was opened from, not the one it went to.
  EXPECT_EQ(page_->current_view(), 1);
  EXPECT_EQ(page_->current_level_id(), first);
}

TEST_F(GradebookViewsTest, RosterImportAppendsOnlyNewNamesAndCountsThem) {
  const std::string id = hand_class(level("Grade 9"));
  const fs::path book = app_dir_.path() / "roster.xlsx";
  lxw_workbook* wb = workbook_new(book.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Roster");
  // Rows count from 0, so the heading is in row 0 and Student 1 to Student 30 fill rows 1 to 30.
  // "Name" must not be imported as a student.
  worksheet_write_string(ws, 0, 0, "Name", nullptr);
  std::vector<std::string> thirty;
  for (int i = 1; i <= 30; ++i) {
    thirty.push_back("Student " + std::to_string(i));
    worksheet_write_string(ws, static_cast<lxw_row_t>(i), 0, thirty.back().c_str(), nullptr);
  }
  // Closing is what writes the workbook to disk and frees it, so it has to come before the import
  // and wb must not be used afterwards.
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  open();
  page_->open_class(id);
  settle();
  open_settings();
  QString box;
  // 25 of the 30 names are already in the box, with stray spaces and blank lines. They must still
  // count as known, which leaves 30 - 25 = 5 to add.
  for (int i = 1; i <= 25; ++i) box += QStringLiteral(" Student %1 \n\n").arg(i);
  find<QPlainTextEdit>("class_settings_roster")->setPlainText(box);
  open_path_ = path_to_qstr(book);
  find<QPushButton>("class_settings_import")->click();
  settle();
  EXPECT_EQ(messages_.shown.back(), std::make_pair(QStringLiteral("Imported"),
                                                   QStringLiteral("Added 5 names \u2014 click Save to keep them.")));
  QStringList expected;
  for (const auto& n : thirty) expected << qstr(n);
  // The import builds on the text in the box, not on the stored roster: Ana, Ben and Cy do not
  // come back. The padding and blank lines are tidied away as well.
  EXPECT_EQ(find<QPlainTextEdit>("class_settings_roster")->toPlainText(), expected.join('\n'));
  EXPECT_EQ(load_class(id).students().size(), 3u);  // nothing stored before Save

  testing::spit(app_dir_.path() / "broken.xlsx", "not a workbook");
  open_path_ = path_to_qstr(app_dir_.path() / "broken.xlsx");
  find<QPushButton>("class_settings_import")->click();
  settle();
  EXPECT_EQ(messages_.shown.back().first, "Import failed");
}

TEST_F(GradebookViewsTest, CopySetupFillsTheFormOnly) {
  const std::string g = level("Grade 9");
  const std::string id = hand_class(g);
  // The source belongs to another grade level, so the choice of classes is not limited to the
  // level of the open one.
  ClassRecord source = ClassRecord::new_class("Other Class", level("Grade 10"));
  Json doc = source.document();
  doc["weight_categories"] = Json::array({{{"name", "Essays"}, {"weight_pct", 70}}});
  doc["grading_metric"] = "letter";
  doc["pass_threshold"] = 50;
  ClassRecord with(doc);
  save_class(with);
  open();
  page_->open_class(id);
  settle();
  open_settings();
  // Matches "Other Class" although the case and the outer spaces differ.
  answers_.push(QStringLiteral("  other CLASS "));
  find<QPushButton>("class_settings_copy_setup")->click();
  settle();
  ASSERT_FALSE(asked_.empty());
  EXPECT_EQ(asked_.back().first, "Copy setup from\u2026");
  // The open class, 9A, is not offered as a source for itself.
  EXPECT_TRUE(asked_.back().second.endsWith("(type one of: Other Class)"));
  EXPECT_EQ(messages_.shown.back(),
            std::make_pair(QStringLiteral("Copied"),
                           QStringLiteral("Copied grading setup from \"Other Class\" \u2014 click Save to keep it.")));
  // The copied category replaces the three rows of the form instead of being added to them, while
  // the stored class still has its three.
  ASSERT_EQ(all<QLineEdit>("class_settings_category_name").size(), 1);
  EXPECT_EQ(all<QLineEdit>("class_settings_category_name")[0]->text(), "Essays");
  EXPECT_EQ(all<QLineEdit>("class_settings_category_weight")[0]->text(), "70");
  EXPECT_EQ(find<QComboBox>("class_settings_metric")->currentText(), "Letter Grade");
  EXPECT_EQ(entry("class_settings_threshold")->text(), "50");
  EXPECT_EQ(load_class(id).weight_categories().size(), 3u);

  answers_.push(QStringLiteral("Nobody"));
  find<QPushButton>("class_settings_copy_setup")->click();
  settle();
  EXPECT_EQ(messages_.shown.back(),
            std::make_pair(QStringLiteral("Not found"), QStringLiteral("No other class named \"Nobody\".")));
}

TEST_F(GradebookViewsTest, DuplicateCopiesTheStoredClassWithoutAssignmentsAndDeleteRemovesIt) {
  const std::string g = level("Grade 9");
  const std::string id = hand_class(g);
  open();
  page_->open_level(g);
  page_->open_class(id);
  settle();
  open_settings();
  // Typed but never saved. The copy must not pick it up.
  entry("class_settings_teacher")->setText("Unsaved edit");
  answers_.push(QStringLiteral("  9A copy "));
  find<QPushButton>("class_settings_duplicate")->click();
  settle();
  ASSERT_EQ(list_classes().size(), 2u);
  const std::string copy = page_->current_class_id();
  // The page has moved on to the copy, so the settings opened next, and the delete, act on the
  // copy and not on the original.
  ASSERT_NE(copy, id);
  const ClassRecord dup = load_class(copy);
  EXPECT_EQ(dup.name(), "9A copy");
  EXPECT_EQ(dup.students(), load_class(id).students());
  EXPECT_EQ(dup.weight_categories().size(), 3u);
  EXPECT_TRUE(dup.assignments().empty());
  EXPECT_EQ(dup.teacher_name(), "");  // from the stored record, not the form
  EXPECT_FALSE(page_->settings_overlay()->isVisible());

  open_settings();
  // The reply to the confirmation is set before the click. With No, both classes must still be
  // there.
  messages_.answer = QMessageBox::No;
  find<QPushButton>("class_settings_delete")->click();
  settle();
  EXPECT_EQ(list_classes().size(), 2u);
  messages_.answer = QMessageBox::Yes;
  find<QPushButton>("class_settings_delete")->click();
  settle();
  // Questions are recorded along with notices, so the last entry is the confirmation itself and no
  // further message follows a successful delete.
  EXPECT_EQ(messages_.shown.back().first, "Delete class");
  EXPECT_EQ(messages_.shown.back().second,
            "Delete this class? Grades already recorded in History are kept, but this class's roster and settings will "
            "be gone.");
  EXPECT_EQ(list_classes().size(), 1u);
  EXPECT_EQ(page_->current_view(), 1);
  EXPECT_FALSE(page_->settings_overlay()->isVisible());
}

TEST_F(GradebookViewsTest, AtScaleOneAndAHalfNoButtonOfTheFormOrThePickerIsClippedOrOverlapped) {
  const std::string id = hand_class(level("Grade 9"));
  open();
  app_->window().set_ui_scale(1.5);
  page_->open_class(id);
  settle();
  // Each button's rectangle is converted to the coordinates of the area, must lie fully inside it,
  // and is compared with those placed before it, so each pair is checked once. Buttons that merely
  // touch pass: one of width 100 at x = 0 covers 0 to 99, and its neighbour may start at 100.
  auto check_row = [&](QWidget* area, const QList<QPushButton*>& buttons) {
    // Lets pending layout work finish, since positions read too early could be those from before
    // the change of scale or view.
    QCoreApplication::processEvents();
    std::vector<QRect> placed;
    for (QPushButton* b : buttons) {
      if (!b->isVisibleTo(area)) continue;
      const QRect r(b->mapTo(area, QPoint(0, 0)), b->size());
      EXPECT_TRUE(area->rect().contains(r)) << b->objectName().toStdString();
      for (const QRect& other : placed) EXPECT_FALSE(other.intersects(r)) << b->objectName().toStdString();
      placed.push_back(r);
    }
  };
  open_settings();
  ClassSettingsOverlay* overlay = page_->settings_overlay();
  check_row(overlay, {find<QPushButton>("class_settings_save"), find<QPushButton>("class_settings_duplicate"),
                      find<QPushButton>("class_settings_delete"), find<QPushButton>("gradebook_settings_close")});
  // The form is closed before the summary is measured, so the second check looks at the page in
  // its ordinary state.
  page_->close_class_settings();
  page_->switch_gradebook_view("summary");
  settle();
  check_row(page_, {find<QPushButton>("gradebook_export_student"), find<QPushButton>("gradebook_export_class")});
}

}  // namespace
}  // namespace penrova::ui
