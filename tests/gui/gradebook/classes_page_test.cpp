// The Gradebook page inside the real window on the offscreen platform: grade
// levels and classes, a new class reaching the Capture & Grade class menu,
// typed scores, curves, the assignment form and the links to History.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <filesystem>
#include <memory>
#include <queue>

#include "core/capture/fake_camera.h"
#include "gui/support/history_page_fixture.h"
#include "gui/support/recorded_prompts.h"
#include "penrova/app/application.h"
#include "penrova/gradebook/gradebook.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/gradebook/classes_page.h"
#include "penrova/gui/gradebook/gradebook_dialogs.h"
#include "penrova/gui/gradebook/gradebook_model.h"
#include "penrova/gui/history/history_page.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"

namespace penrova::ui {
namespace {

namespace fs = std::filesystem;

// Runs the Gradebook page inside a real application window over a temporary data folder, and
// checks both what the page shows and what reaches the stores. Tests usually store classes and
// graded papers first, then open the window and act through buttons, cells and dialogs. Questions,
// file choosers and message boxes are replaced by hooks that answer from the test and record what
// was asked. The page reads and writes on a background job runner, so actions are followed by a
// wait before anything is checked.
class ClassesPageTest : public ::testing::Test {
 protected:
  // Data stored before this call is there when the page first loads. A failed ASSERT in here
  // leaves this helper and not the test that called it, so the first failure reported is the one
  // to read.
  void open(QSize screen = QSize(1920, 1080)) {
    // The grading queue is not started, the camera is a fake one, and message boxes go to
    // messages_, so nothing waits for hardware or a person.
    app_ = std::make_unique<Application>(ServiceOptions{.start_queue = false, .capture_devices = camera_.factory()},
                                         WindowOptions{.screen_size = screen, .prompts = messages_.prompts()});
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    page_ = dynamic_cast<ClassesPage*>(window().page("classes"));
    ASSERT_NE(page_, nullptr);
    // Answers are used in the order they were pushed, one per question. With none left the
    // question counts as cancelled, so a test has to push its answer before the click that asks.
    page_->set_text_asker([this](const QString& title, const QString& text) -> std::optional<QString> {
      asked_.emplace_back(title, text);
      if (answers_.empty()) return std::nullopt;
      std::optional<QString> a = answers_.front();
      answers_.pop();
      return a;
    });
    // Records the folder and reports success, so no file manager is started.
    page_->set_folder_opener([this](const fs::path& folder) {
      opened_folder_ = folder;
      return true;
    });
    window().show_page("classes");
    settle();
  }

  void settle() {
    ASSERT_TRUE(wait_for([&] { return !page_->busy(); }));
  }
  PenrovaApp& window() { return app_->window(); }

  /// The lists are read on the job runner and cards rebuilt a moment ago are
  /// deleted later: wait for both.
  void flush() const {
    EXPECT_TRUE(wait_for([&] { return !page_->busy(); }));
    QCoreApplication::processEvents();
    // With no event loop running, processEvents leaves deleteLater requests pending. Without this
    // step the searches below could still find cards that have already been replaced.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  template <class W>
  QList<W*> all(const char* name) const {
    flush();
    return page_->findChildren<W*>(QString::fromLatin1(name));
  }

  template <class W>
  W* find(const char* name) const {
    // Flushing first means the pointer belongs to the rebuilt page. Don't keep it across an action
    // that rebuilds the cards.
    flush();
    auto* w = page_->findChild<W*>(QString::fromLatin1(name));
    // A miss is recorded under the object name, and the null pointer still goes back to the
    // caller.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  /// A class in a grade level, stored directly.
  std::string stored_class(const std::string& name, std::vector<std::string> students, Json assignments = Json::array(),
                           std::string level = "") {
    // With no level given, a "Grade 9" level is saved first and the class goes into it.
    if (level.empty()) {
      GradeLevel g = GradeLevel::named("Grade 9");
      level = save_grade_level(g);
    }
    ClassRecord record = ClassRecord::new_class(name, level, students);
    std::string id = save_class(record);
    // Assignments are put in through the raw document and saved a second time. That save has to
    // land on the same class, because the id returned is the one from the first save.
    if (!assignments.empty()) {
      Json doc = record.document();
      doc["assignments"] = std::move(assignments);
      ClassRecord with(doc);
      save_class(with);
    }
    return id;
  }

  std::string graded(const std::string& class_id, const std::string& student, const std::string& assignment,
                     double awarded, double possible, const std::string& timestamp, const std::string& source = "") {
    // Starts from a ready-made graded paper and replaces the fields a test cares about, so
    // anything else, such as the criteria scores, stays as in the sample. The source has to be
    // changed in the document before the entry is built from it.
    Json doc = HistoryEntry::graded_paper().document();
    if (!source.empty()) doc["source"] = source;
    HistoryEntry e(doc);
    e.set_student_name(student);
    e.set_class_id(class_id);
    e.set_assignment_name(assignment);
    e.set_rubric_name("Essay rubric");
    e.set_timestamp(timestamp);
    GradingResult r;
    r.set_totals(awarded, possible);
    e.set_result(r);
    return save_history_entry(e);
  }

  void open_class(const std::string& id) {
    page_->open_class(id);
    settle();
  }

  /// Types into the score cell the way a teacher does: click, type, Enter.
  void type_score(int row, int shown, const QString& text) {
    QTableView* table = page_->table();
    // The second argument counts score columns as shown, from 0, so the columns in front of them
    // are added here.
    const QModelIndex at = page_->model()->index(row, page_->model()->first_score_column() + shown);
    table->setCurrentIndex(at);
    table->edit(at);
    auto* editor = table->findChild<QLineEdit*>(QStringLiteral("gradebook_score_editor"));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    // Typing an empty text sends no keys at all, so the old score is removed by its own key press.
    // This is what makes an empty text mean clearing the cell.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(30);  // the save waits a moment for the editor to close
    settle();
  }

  QString cell_text(int row, int shown) { return page_->model()->score_text(row, shown); }

  // Reads the store and not the page, so it proves what was saved. The order is that of the
  // listing, which tests should not take as the order of creation.
  std::vector<HistoryEntry> class_entries(const std::string& class_id) {
    std::vector<HistoryEntry> out;
    for (HistoryEntry& e : list_history())
      if (e.class_id() == class_id) out.push_back(std::move(e));
    return out;
  }

  /// Answers the next modal form from inside its event loop.
  template <class D>
  void answer_next(std::function<void(D*)> fill) {
    // The form blocks its caller, so the answer is queued on a zero timer and runs once the form's
    // own loop is going. Call this before the action that opens the form. The function is copied
    // into the hook because this helper has returned by then, and the timer is tied to the dialog,
    // so it is dropped if the dialog goes first.
    page_->set_dialog_hook(
        [fill](QDialog* dialog) { QTimer::singleShot(0, dialog, [dialog, fill] { fill(dynamic_cast<D*>(dialog)); }); });
  }

  // Declared first and so destroyed last, after the application that reads and writes in it.
  testing::TempAppDir app_dir_;
  testing::FakeCamera camera_ = testing::FakeCamera::with([](auto& s) { s.deliver = testing::clamp_to({640, 480}); });
  RecordedPrompts messages_;
  std::queue<std::optional<QString>> answers_;
  std::vector<std::pair<QString, QString>> asked_;
  std::optional<fs::path> opened_folder_;
  // Declared after the prompts, answers and records that the hooks write to, so the application is
  // destroyed while these still exist.
  std::unique_ptr<Application> app_;
  ClassesPage* page_ = nullptr;
};

TEST_F(ClassesPageTest, LevelsAndClassesAreMadeRenamedAndDeletedWhileHistoryStays) {
  open();
  // The views are numbered 0 for the grade levels, 1 for the classes of one level and 2 for a
  // class's gradebook.
  EXPECT_EQ(page_->current_view(), 0);
  EXPECT_TRUE(find<QLabel>("gradebook_levels_empty")->isVisible());

  // The spaces around the name are there to be trimmed: the stored name is compared without them.
  answers_.push(QStringLiteral("  Grade 9 "));
  find<QPushButton>("gradebook_new_level")->click();
  ASSERT_EQ(list_grade_levels().size(), 1u);
  EXPECT_EQ(list_grade_levels()[0].name, "Grade 9");
  EXPECT_EQ(page_->current_view(), 1);  // the new level opens
  EXPECT_EQ(find<QLabel>("gradebook_class_list_title")->text(), "Grade 9");

  // Each class opens its own gradebook, so the loop goes back to the list, where the button for
  // the next class is.
  for (const char* name : {"9A", "9B"}) {
    answers_.push(QString::fromLatin1(name));
    find<QPushButton>("gradebook_new_class")->click();
    EXPECT_EQ(page_->current_view(), 2);  // a new class opens straight into its gradebook
    settle();
    page_->show_class_list();
  }
  ASSERT_EQ(list_classes().size(), 2u);
  // Either class will do for the paper, since both go when the level is deleted.
  const std::string class_id = list_classes()[0].id;
  const std::string entry = graded(class_id, "Ana", "Quiz", 8, 10, "2025-10-01T09:00:00");

  // Renaming to the same name with spaces around it changes nothing; a new name is stored.
  answers_.push(QStringLiteral(" Grade 9  "));
  page_->rename_level(page_->current_level_id());
  EXPECT_EQ(load_grade_level(page_->current_level_id()).name(), "Grade 9");
  answers_.push(QStringLiteral("Year 9"));
  page_->rename_level(page_->current_level_id());
  EXPECT_EQ(load_grade_level(page_->current_level_id()).name(), "Year 9");
  EXPECT_EQ(find<QLabel>("gradebook_class_list_title")->text(), "Year 9");

  // Going back to the levels rebuilds the cards, which now count both classes.
  page_->show_levels();
  auto counts = all<QLabel>("gradebook_level_count");
  ASSERT_EQ(counts.size(), 1);
  EXPECT_EQ(counts[0]->text(), "2 classes");

  // Deleting a level names its classes; deleting it takes its classes, never the history.
  messages_.answer = QMessageBox::No;
  // Refusing must leave both classes in place, while the question is still recorded for the
  // wording check.
  page_->delete_level(page_->current_level_id());
  EXPECT_EQ(list_classes().size(), 2u);
  EXPECT_EQ(messages_.shown.back().second,
            "Delete \"Year 9\"? This also deletes its 2 class(es) and their rosters/settings \u2014 grades already "
            "recorded in History are kept.");
  messages_.answer = QMessageBox::Yes;
  page_->delete_level(page_->current_level_id());
  settle();  // the files go on the job runner
  EXPECT_TRUE(list_classes().empty());
  EXPECT_TRUE(list_grade_levels().empty());
  // The paper belonged to a deleted class and still loads from History.
  EXPECT_TRUE(load_history_entry(entry).has_value());
  EXPECT_TRUE(find<QLabel>("gradebook_levels_empty")->isVisible());
}

TEST_F(ClassesPageTest, DeletingAClassFromItsCardKeepsItsHistory) {
  const std::string id = stored_class("7B1", {"Ana"});
  const std::string entry = graded(id, "Ana", "Quiz", 8, 10, "2025-10-01T09:00:00");
  open();
  // The level was made inside stored_class, so its id is read back from the class.
  page_->open_level(load_class(id).grade_level_id());
  auto counts = all<QLabel>("gradebook_class_count");
  ASSERT_EQ(counts.size(), 1);
  EXPECT_EQ(counts[0]->text(), "1 student");
  // No answer is set here, so the recorded prompt's default reply has to let the deletion go
  // ahead.
  page_->delete_class(id);
  EXPECT_EQ(messages_.shown.back().first, "Delete class");
  EXPECT_TRUE(messages_.shown.back().second.startsWith("Delete \"7B1\" and its 1 student?\n\n"));
  // Checked without settling, so the class must be gone from the store by the time delete_class
  // returns.
  EXPECT_TRUE(list_classes().empty());
  EXPECT_TRUE(load_history_entry(entry).has_value());
  EXPECT_TRUE(find<QLabel>("gradebook_classes_empty")->isVisible());
}

TEST_F(ClassesPageTest, AClassMadeHereShowsInTheCaptureClassMenu) {
  open();
  answers_.push(QStringLiteral("Grade 7"));
  find<QPushButton>("gradebook_new_level")->click();
  answers_.push(QStringLiteral("7.1"));
  find<QPushButton>("gradebook_new_class")->click();
  settle();
  find<QPushButton>("gradebook_class_quick_launch")->click();
  EXPECT_EQ(window().current_page(), "camera");
  auto* menu = window().page("camera")->findChild<QComboBox*>(QStringLiteral("class_menu"));
  ASSERT_NE(menu, nullptr);
  // The menu names a class by level and class together. findText gives -1 when there is no such
  // entry, so 0 or more means it was found.
  EXPECT_GE(menu->findText(QStringLiteral("Grade 7 \u2014 7.1")), 0);
}

TEST_F(ClassesPageTest, TypedScoresAreSavedOnceAndClearingDeletesOnlyATypedOne) {
  // Ana has no score and Ben has a graded paper, so the two rows cover both sides of the clearing
  // rule at the end.
  const std::string id = stored_class("9A", {"Ana", "Ben"},
                                      Json::array({{{"id", "aaaa1111"},
                                                    {"name", "Quiz"},
                                                    {"weight_category", ""},
                                                    {"max_points", 20.0},
                                                    {"date", "2025-10-13T09:00:00"},
                                                    {"weight_multiplier", 1.0}}}));
  const std::string paper = graded(id, "Ben", "Quiz", 12, 20, "2025-10-14T09:00:00");
  open();
  open_class(id);
  ASSERT_EQ(page_->model()->rowCount(), 2);
  EXPECT_EQ(cell_text(1, 0), "12");

  type_score(0, 0, QStringLiteral("18"));
  std::vector<HistoryEntry> entries = class_entries(id);
  ASSERT_EQ(entries.size(), 2u);
  // The two entries may be listed in either order, so the typed one is picked out as the one that
  // isn't the paper.
  const HistoryEntry& typed = entries[0].id() == paper ? entries[1] : entries[0];
  // A typed score takes its possible points (20) and its timestamp from the assignment, and it has
  // no rubric.
  EXPECT_EQ(typed.source(), "manual");
  EXPECT_EQ(typed.result().total_awarded(), 18.0);
  EXPECT_EQ(typed.result().total_possible(), 20.0);
  EXPECT_EQ(typed.timestamp(), "2025-10-13T09:00:00");
  EXPECT_EQ(typed.rubric_name(), "");
  // The grid is filled again after the save, so the cell may show the new text a moment later than
  // the store does.
  ASSERT_TRUE(wait_for([&] { return cell_text(0, 0) == "18"; }));
  // The same text committed again (a click elsewhere after Enter) saves nothing more.
  page_->table()->setFocus();
  type_score(0, 0, QStringLiteral("18"));
  EXPECT_EQ(class_entries(id).size(), 2u);

  // Not finite numbers are refused and never stored.
  for (const char* bad : {"abc", "1e999", "nan"}) {
    type_score(0, 0, QString::fromLatin1(bad));
    EXPECT_EQ(messages_.shown.back().first, "Not a number") << bad;
    // The stored 18 is read again after each refusal, so a bad value can't slip in behind the
    // message.
    EXPECT_EQ(load_history_entry(typed.id())->result().total_awarded(), 18.0) << bad;
    ASSERT_TRUE(wait_for([&] { return cell_text(0, 0) == "18"; }));
  }

  // Clearing a graded paper's cell keeps the paper; clearing the typed score deletes it.
  type_score(1, 0, QString());
  EXPECT_TRUE(load_history_entry(paper).has_value());
  type_score(0, 0, QString());
  EXPECT_FALSE(load_history_entry(typed.id()).has_value());
  ASSERT_TRUE(wait_for([&] { return cell_text(0, 0).isEmpty(); }));
  // Only Ben's paper is left.
  EXPECT_EQ(class_entries(id).size(), 1u);
}

TEST_F(ClassesPageTest, TypingOverACellChangesTheEntryItShowsAndNoOther) {
  const std::string id = stored_class("9A", {"Ana"});
  // A future-dated typed score shows in the cell; a paper graded after it is
  // newer in the store's listing but older by timestamp.
  const std::string future = graded(id, "Ana", "Quiz", 5, 20, "2030-01-01T09:00:00", "manual");
  QTest::qWait(1100);  // a later file name
  const std::string paper = graded(id, "Ana", "Quiz", 11, 0, "2025-10-14T09:00:00");
  open();
  open_class(id);
  const auto& cell = page_->model()->cell(0, 0);
  ASSERT_TRUE(cell);
  // The cell goes by timestamp, so the 2030 entry wins over the 2025 paper although the paper was
  // stored later.
  EXPECT_EQ(cell->entry_id, future);

  type_score(0, 0, QStringLiteral("17"));
  EXPECT_EQ(load_history_entry(future)->result().total_awarded(), 17.0);
  // Had the edit followed the listing order, the 17 would have landed on this paper in place of
  // its 11.
  EXPECT_EQ(load_history_entry(paper)->result().total_awarded(), 11);

  // A shown paper whose possible is 0 takes the column's max points.
  const std::string other = stored_class("9B", {"Ben"});
  // This class has no assignments of its own, so the Essay column is inferred from the paper.
  const std::string zero = graded(other, "Ben", "Essay", 3, 0, "2025-10-14T09:00:00");
  open_class(other);
  type_score(0, 0, QStringLiteral("9"));
  const HistoryEntry changed = *load_history_entry(zero);
  EXPECT_EQ(changed.result().total_awarded(), 9.0);
  EXPECT_EQ(changed.result().total_possible(), 0.0);  // an inferred column's max points are the entry's own 0
  // Typing over a graded paper replaces its total and leaves the criterion scores as they were.
  EXPECT_EQ(changed.result().criteria_scores(), HistoryEntry::graded_paper().result().criteria_scores());
}

TEST_F(ClassesPageTest, CurveAddsToEveryScoreWithAndWithoutTheCap) {
  const std::string id = stored_class("9A", {"Ana", "Ben"},
                                      Json::array({{{"id", "aaaa1111"},
                                                    {"name", "Quiz"},
                                                    {"max_points", 100.0},
                                                    {"date", "2025-10-13T09:00:00"},
                                                    {"weight_multiplier", 1.0}}}));
  const std::string high = graded(id, "Ana", "Quiz", 98, 100, "2025-10-14T09:00:00");
  const std::string low = graded(id, "Ben", "Quiz", 3, 100, "2025-10-14T09:00:00");
  open();
  open_class(id);
  struct Step {
    const char* amount;
    bool cap;
    double high, low;
  };
  // The steps build on each other. 98 and 3 plus 5 give 103, capped to 100, and 8. Minus 10 gives
  // 90 and -2, raised to 0. Plus 15 without the cap gives 105 and 15. Changing the order changes
  // every expected value after it.
  for (const Step& step : {Step{"5", true, 100, 8}, Step{"-10", true, 90, 0}, Step{"15", false, 105, 15}}) {
    // The step is copied into the function because the form runs it later, from its own event
    // loop.
    answer_next<CurveDialog>([step](CurveDialog* d) {
      d->findChild<QLineEdit*>(QStringLiteral("curve_amount"))->setText(QString::fromLatin1(step.amount));
      d->findChild<QCheckBox*>(QStringLiteral("curve_cap"))->setChecked(step.cap);
      d->findChild<QPushButton*>(QStringLiteral("curve_apply"))->click();
    });
    page_->open_curve(0);
    settle();
    EXPECT_EQ(load_history_entry(high)->result().total_awarded(), step.high) << step.amount;
    EXPECT_EQ(load_history_entry(low)->result().total_awarded(), step.low) << step.amount;
    EXPECT_EQ(messages_.shown.back().first, "Applied");
  }
  // The message is that of the last step, and it counts both students' scores.
  EXPECT_EQ(messages_.shown.back().second, "Added 15 point(s) to 2 student scores on \"Quiz\".");
  ASSERT_TRUE(wait_for([&] { return page_->model()->score_text(0, 0) == "105"; }));
}

TEST_F(ClassesPageTest, AColumnIsAddedEditedAndDeletedWithItsScores) {
  const std::string id = stored_class("9A", {"Ana"});
  open();
  open_class(id);
  // The answer is set up before the click, because the click does not return until the form is
  // closed.
  answer_next<AssignmentDialog>([](AssignmentDialog* d) {
    d->findChild<QLineEdit*>(QStringLiteral("assignment_name"))->setText(QStringLiteral("Essay 1"));
    d->findChild<QLineEdit*>(QStringLiteral("assignment_max_points"))->setText(QStringLiteral("50"));
    d->findChild<QLineEdit*>(QStringLiteral("assignment_date"))->setText(QStringLiteral("2025-10-13"));
    d->findChild<QPushButton*>(QStringLiteral("assignment_save"))->click();
  });
  find<QPushButton>("gradebook_add_assignment")->click();
  settle();
  std::vector<AssignmentDef> defs = load_class(id).assignments();
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_EQ(defs[0].name, "Essay 1");
  EXPECT_EQ(defs[0].max_points, 50.0);
  // The form takes a plain date, and 09:00 is added when it is stored.
  EXPECT_EQ(defs[0].date, "2025-10-13T09:00:00");
  ASSERT_EQ(page_->model()->score_column_count(), 1);

  // An infinite maximum is refused and the form stays open; then the edit goes through.
  answer_next<AssignmentDialog>([this](AssignmentDialog* d) {
    d->findChild<QLineEdit*>(QStringLiteral("assignment_max_points"))->setText(QStringLiteral("inf"));
    d->findChild<QPushButton*>(QStringLiteral("assignment_save"))->click();
    // Both attempts run in the same form: the refused value must leave it open, or there would be
    // nothing to correct and save below.
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(messages_.shown.back().first, "Not a number");
    d->findChild<QLineEdit*>(QStringLiteral("assignment_max_points"))->setText(QStringLiteral("40"));
    d->findChild<QLineEdit*>(QStringLiteral("assignment_multiplier"))->setText(QStringLiteral("2"));
    d->findChild<QPushButton*>(QStringLiteral("assignment_save"))->click();
  });
  page_->open_assignment_form(0);
  settle();
  defs = load_class(id).assignments();
  // Still one assignment, so the edit changed the existing one and did not add a second.
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_EQ(defs[0].max_points, 40.0);
  EXPECT_EQ(defs[0].weight_multiplier, 2.0);

  const std::string paper = graded(id, "Ana", "Essay 1", 30, 40, "2025-10-14T09:00:00");
  // Same student and same assignment name under another class id, to show that the deletion goes
  // by class as well.
  const std::string elsewhere = graded("other", "Ana", "Essay 1", 30, 40, "2025-10-14T09:00:00");
  answer_next<AssignmentDialog>(
      [](AssignmentDialog* d) { d->findChild<QPushButton*>(QStringLiteral("assignment_delete"))->click(); });
  page_->open_assignment_form(0);
  settle();
  EXPECT_TRUE(load_class(id).assignments().empty());
  // Deleting a column removes graded papers too, unlike clearing a cell, which keeps them.
  EXPECT_FALSE(load_history_entry(paper).has_value());
  EXPECT_TRUE(load_history_entry(elsewhere).has_value());
  // The count is 1 although two entries carry this name, because the other class's entry is left
  // out.
  EXPECT_EQ(messages_.shown.back().second,
            "Delete \"Essay 1\"? This permanently deletes 1 recorded score for it across the class \u2014 this can't "
            "be undone.");
  ASSERT_TRUE(wait_for([&] { return page_->model()->score_column_count() == 0; }));
}

TEST_F(ClassesPageTest, AScoreCellOpensItsEntryInHistoryAndWorkOpensTheFolder) {
  const std::string id = stored_class("9A", {"Ana"});
  const std::string paper = graded(id, "Ana", "Quiz", 8, 10, "2025-10-14T09:00:00");
  open();
  open_class(id);
  QTableView* table = page_->table();
  table->setCurrentIndex(page_->model()->index(0, page_->model()->first_score_column()));
  // Moving to the cell may have opened its editor. Giving up the editor's focus and focusing the
  // table makes sure the shortcut reaches the table and isn't typed into a cell.
  if (QWidget* editor = table->findChild<QLineEdit*>(QStringLiteral("gradebook_score_editor"))) editor->clearFocus();
  table->setFocus();
  QTest::keyClick(table, Qt::Key_H, Qt::ControlModifier);
  EXPECT_EQ(window().current_page(), "history");
  auto* history = dynamic_cast<HistoryPage*>(window().page("history"));
  // History loads its list after the page switch, so the selection is waited for and tested for
  // null before its id is read.
  ASSERT_TRUE(wait_for([&] { return history->selected() && history->selected()->id() == paper; }));

  window().show_page("classes");
  open_class(id);
  page_->open_work_folder(0);
  ASSERT_TRUE(opened_folder_.has_value());
  // The opener hook creates nothing, so the folder has to exist before the page asks to open it.
  EXPECT_TRUE(fs::is_directory(*opened_folder_));
  EXPECT_NE(path_to_utf8(*opened_folder_).find("Ana"), std::string::npos);
}

TEST_F(ClassesPageTest, SevenColumnsShowTheSixLatestAndTheSummaryNamesBoth) {
  Json defs = Json::array();
  // Tasks 1 to 7 are dated 11 to 17 October, so a higher number means a later date.
  for (int i = 1; i <= 7; ++i)
    defs.push_back({{"id", "a000000" + std::to_string(i)},
                    {"name", "Task " + std::to_string(i)},
                    {"max_points", 10.0},
                    {"date", "2025-10-1" + std::to_string(i) + "T09:00:00"},
                    {"weight_multiplier", 1.0}});
  const std::string id = stored_class("9A", {"Ana"}, defs);
  open();
  open_class(id);
  ASSERT_EQ(page_->model()->score_column_count(), 6);
  // Task 1 is the oldest and drops out. The six that stay run from oldest to newest, which puts
  // Task 2 first.
  EXPECT_EQ(page_->model()->shown_column(0).name, "Task 2");
  EXPECT_TRUE(find<QLabel>("gradebook_summary_line")
                  ->text()
                  .startsWith("1 students  \u00b7  7 assignments  \u00b7  showing the 6 most recent of 7 assignments"));
}

TEST_F(ClassesPageTest, ThePageFitsWithoutASidewaysScrollBar) {
  Json defs = Json::array();
  // Long names, a category and a multiplier on all six columns make the headers as demanding as
  // this test can.
  for (int i = 1; i <= 6; ++i)
    defs.push_back({{"id", "a000000" + std::to_string(i)},
                    {"name", "Assignment number " + std::to_string(i)},
                    {"max_points", 10.0},
                    {"date", "2025-10-1" + std::to_string(i) + "T09:00:00"},
                    {"weight_multiplier", 2.5},
                    {"weight_category", "Writing"}});
  std::vector<std::string> roster;
  // Thirty students are too many for the grid's height, so the upright scroll bar appears and
  // takes some of the width. The sideways check below is made under that condition.
  for (int i = 0; i < 30; ++i) roster.push_back("Student " + std::to_string(i));
  const std::string id = stored_class("9A", roster, defs);
  for (const QSize screen : {QSize(1366, 768), QSize(1920, 1080)}) {
    open(screen);
    open_class(id);
    // Gives the layout time to settle before widths are read.
    QTest::qWait(50);
    // The sum is used just in the failure message, to show by how much the columns overrun.
    int columns = 0;
    for (int c = 0; c < page_->model()->columnCount(); ++c) columns += page_->table()->columnWidth(c);
    EXPECT_FALSE(page_->table()->horizontalScrollBar()->isVisible())
        << screen.width() << " table " << page_->table()->width() << " viewport " << page_->table()->viewport()->width()
        << " columns " << columns << " student " << page_->table()->columnWidth(0);
    EXPECT_LE(page_->table()->geometry().right(), page_->width()) << screen.width();
    EXPECT_TRUE(page_->table()->verticalScrollBar()->isVisible()) << screen.width();
    // The window goes before the next one is opened. page_ points into the closed window until
    // open() sets it again.
    app_.reset();
  }
}

TEST_F(ClassesPageTest, RemovingAStudentKeepsTheirPapersAndTheWheelScrollsUnlessTyping) {
  std::vector<std::string> roster;
  for (int i = 0; i < 40; ++i) roster.push_back("Student " + std::to_string(i));
  const std::string id = stored_class("9A", roster);
  const std::string paper = graded(id, "Student 0", "Quiz", 8, 10, "2025-10-14T09:00:00");
  // The small screen and the 40 students make sure that the grid has something to scroll.
  open(QSize(1366, 768));
  open_class(id);
  page_->remove_student(0);
  EXPECT_EQ(messages_.shown.back().first, "Remove student");
  EXPECT_EQ(messages_.shown.back().second,
            "Remove Student 0 from 9A?\n\n1 graded submission of theirs will stay in History and in their student "
            "folder \u2014 only the roster entry is removed.");
  // One of the 40 names is gone from the stored roster, and the grid shows the same 39.
  EXPECT_EQ(load_class(id).students().size(), 39u);
  EXPECT_TRUE(load_history_entry(paper).has_value());
  ASSERT_EQ(page_->model()->rowCount(), 39);

  QTableView* table = page_->table();
  QScrollBar* bar = table->verticalScrollBar();
  // Without room to scroll, the check that a wheel turn moves the grid could not pass.
  ASSERT_GT(bar->maximum(), 0);
  // Sends one notch downwards to the middle of the viewport, which is the widget that gets wheel
  // events in a scroll area.
  auto wheel = [&] {
    const QPoint at = table->viewport()->rect().center();
    QWheelEvent event(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(table->viewport(), &event);
  };
  table->setFocus();
  wheel();
  EXPECT_GT(bar->value(), 0);
  // A score being typed keeps the grid still.
  const QModelIndex cell =
      page_->model()->index(bar->value() / table->rowHeight(0) + 1, page_->model()->first_score_column());
  table->setCurrentIndex(cell);
  table->edit(cell);
  auto* editor = table->findChild<QLineEdit*>(QStringLiteral("gradebook_score_editor"));
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  // What the wheel does depends on where the focus is, so the turn waits until the editor really
  // has it.
  ASSERT_TRUE(wait_for([&] { return QApplication::focusWidget() == editor; }));
  // Read after the editor is open, so any scrolling that opening it caused does not count as the
  // wheel's.
  const int before = bar->value();
  wheel();
  EXPECT_EQ(bar->value(), before);
}

TEST_F(ClassesPageTest, CorrectionsExportOnTheJobAndOrphansAreFiledUnderGeneral) {
  // The class is stored without a grade level, which is the state that opening the page has to
  // repair.
  ClassRecord orphan(Json{{"name", "Lost"}, {"students", Json::array({"Ana Li"})}});
  const std::string id = save_class(orphan);
  const std::string paper = graded(id, "Ana Li", "Essay 1", 8, 10, "2025-10-14T09:00:00");
  open();
  ASSERT_EQ(list_grade_levels().size(), 1u);
  EXPECT_EQ(list_grade_levels()[0].name, "General");
  // The repair is written back to the class, so it holds for later loads as well as for this page.
  EXPECT_EQ(load_class(id).grade_level_id(), list_grade_levels()[0].id);

  open_class(id);
  QString proposed;
  // Takes the proposed name unchanged and puts it in the temporary folder. The name is kept, so it
  // can be checked after the export.
  page_->set_save_chooser([&](const QString&, const QString& name, const QString& filter) {
    proposed = name;
    EXPECT_EQ(filter, "Word document (*.docx)");
    return path_to_qstr(app_dir_.path() / to_std(name));
  });
  page_->export_corrections(0);
  settle();
  // The name joins class and assignment, with underscores in place of spaces.
  EXPECT_EQ(proposed, "Lost_Essay_1_corrections.docx");
  const fs::path out = app_dir_.path() / "Lost_Essay_1_corrections.docx";
  // The document is written by the job, so it can be expected here only because of the settle
  // above.
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(messages_.shown.back().first, "Exported");
  EXPECT_EQ(messages_.shown.back().second, "Saved 1 student' work on \"Essay 1\" to " + path_to_qstr(out));
  EXPECT_TRUE(load_history_entry(paper).has_value());
}

TEST_F(ClassesPageTest, UploadExcelMakesAndFillsClassesAndReportsWhatItSkipped) {
  GradeLevel level = GradeLevel::named("Grade 7");
  const std::string level_id = save_grade_level(level);
  // Stored with spaces and a small letter, so tab "7B1" has to match it regardless of both. An
  // exact comparison would create a second class.
  const std::string existing = stored_class(" 7b1 ", {"Ann"}, Json::array(), level_id);
  const fs::path book = app_dir_.path() / "grade7.xlsx";
  lxw_workbook* wb = workbook_new(book.c_str());
  const std::vector<std::pair<const char*, std::vector<const char*>>> tabs = {
      {"7B1", {"Ann", "Bob", "Zed"}}, {"7B2", {"Cy", "Di", "Ed"}}, {"Notes", {}}};
  for (const auto& [tab, names] : tabs) {
    // Names go into the first column from the top row, with no heading. The "Notes" sheet gets
    // none and so stays empty.
    lxw_worksheet* ws = workbook_add_worksheet(wb, tab);
    for (std::size_t r = 0; r < names.size(); ++r)
      worksheet_write_string(ws, static_cast<lxw_row_t>(r), 0, names[r], nullptr);
  }
  // Closing is what writes the workbook to disk, so it has to succeed before the page can import
  // it.
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  const fs::path broken = app_dir_.path() / "broken.xlsx";
  testing::spit(broken, "not a workbook");

  open();
  page_->open_level(level_id);
  QString chosen;
  // The chooser reads chosen each time it is asked, so assigning another path before a click picks
  // the file for that import.
  page_->set_open_chooser([&](const QString& title, const QString& filter) {
    EXPECT_EQ(title, "Select a grade-level roster workbook");
    EXPECT_EQ(filter, "Excel files (*.xlsx *.xlsm)");
    return chosen;
  });
  chosen = path_to_qstr(broken);
  find<QPushButton>("gradebook_upload_excel")->click();
  settle();
  EXPECT_EQ(messages_.shown.back().first, "Import failed");
  EXPECT_TRUE(messages_.shown.back().second.startsWith("Couldn't open that Excel file: "));
  // The failed import leaves the one existing class and adds none.
  EXPECT_EQ(list_classes().size(), 1u);

  chosen = path_to_qstr(book);
  find<QPushButton>("gradebook_upload_excel")->click();
  settle();
  EXPECT_EQ(messages_.shown.back().first, "Workbook imported");
  EXPECT_EQ(messages_.shown.back().second,
            "Created 1 new class(es): 7B2.\n\nAdded new names to 1 existing class(es): 7B1.\n\nSkipped 1 sheet(s) "
            "that didn't look like a single class's own roster:\n  \u2022 \"Notes\" \u2014 empty sheet");
  // Ann was already on the roster and is not added twice; Bob and Zed follow in sheet order.
  EXPECT_EQ(load_class(existing).students(), (std::vector<std::string>{"Ann", "Bob", "Zed"}));
  // The existing class and 7B2 make two: the matched tab created no class, and neither did the
  // empty sheet.
  ASSERT_EQ(list_classes().size(), 2u);
  EXPECT_EQ(all<QLabel>("gradebook_class_count").size(), 2);
}

}  // namespace
}  // namespace penrova::ui
