// "Upload file" on the Capture & Grade page: the dialog's texts and presets,
// "Grade these" starting a batch, and "Export to Excel" from the queue header.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <filesystem>
#include <memory>

#include "core/capture/fake_camera.h"
#include "core/documents/pdf_fixtures.h"
#include "gui/support/recorded_prompts.h"
#include "penrova/app/application.h"
#include "penrova/capture/menu_labels.h"
#include "penrova/gui/capture/camera_page.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/uploads/page_uploads.h"
#include "penrova/gui/uploads/upload_dialog.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"
#include "penrova/storage/queue_item.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"

namespace penrova::ui {
namespace {

namespace fs = std::filesystem;
using testing::FakeCamera;

// Drives the capture page's upload dialog and export button in the real window, finding most
// widgets by object name. SetUp stores a provider, a class and a rubric before open_window()
// builds the application, and tests that need a filled queue save it before that call too.
// Pressing the dialog's grade button starts reading files in the background, and the page's upload
// button stays disabled until that ends, so tests wait for it before they judge the final queue.
// Outcomes are read from the queue manager, the files on disk and the recorded message boxes.
class UploadDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_dirs();
    AppConfig config = load_config();
    config.set_ai_provider(PROVIDER_CUSTOM);
    config.set_custom_base_url("http://127.0.0.1:9");  // never reached: nothing here grades
    config.set_provider_field("custom_api_key", "sk-test");
    config.set_provider_field("custom_model", "fake-vision");
    save_config(config);
    // The level is saved first because the class record stores its id. The class menu later shows
    // the two names joined, as "Grade 7 — 7.1".
    GradeLevel level = GradeLevel::named("Grade 7");
    const std::string level_id = save_grade_level(level);
    ClassRecord cls(Json{{"name", "7.1"}, {"grade_level_id", level_id}, {"students", {"Ann Lee", "Ben Wu"}}});
    class_id_ = save_class(cls);
    Rubric rubric = Json{{"name", "Essay rubric"}, {"criteria", {{{"name", "Content"}, {"max_points", 10}}}}};
    save_rubric(rubric);
  }

  // With start_queue left false, uploaded papers stay waiting, so a test can inspect them without
  // a grading run changing them. The export tests pass true, after saving the queue they need. The
  // ASSERTs leave only this method, so page_ can be null after a failure.
  void open_window(bool start_queue = false) {
    app_ =
        std::make_unique<Application>(ServiceOptions{.start_queue = start_queue, .capture_devices = camera_.factory()},
                                      WindowOptions{.screen_size = QSize(1920, 1080), .prompts = messages_.prompts()});
    window_ = &app_->window();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    page_ = dynamic_cast<CameraPage*>(window_->page("camera"));
    ASSERT_NE(page_, nullptr);
    window_->show_page("camera");
  }

  // window_ and page_ point into the application and must not be used after this.
  void TearDown() override { app_.reset(); }

  template <class W>
  W* find(QWidget* in, const char* name) const {
    // The search starts at `in` and covers all its descendants, so the same helper serves the page
    // and a dialog. A miss is recorded and returned as null.
    auto* w = in->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  fs::path write_image(const std::string& name) const {
    const fs::path path = app_dir_.path() / name;
    QImage image(120, 160, QImage::Format_RGB32);
    image.fill(Qt::white);
    EXPECT_TRUE(image.save(path_to_qstr(path)));
    return path;
  }

  /// Every text the dialog shows: labels, choices and buttons.
  static QStringList texts_of(QWidget* dialog) {
    // Choices and check boxes are abstract buttons, so the second loop collects them too. Text
    // typed in line edits and the entries of combo boxes are not collected, which is why tests
    // check those separately.
    QStringList out;
    for (auto* label : dialog->findChildren<QLabel*>()) out << label->text();
    for (auto* button : dialog->findChildren<QAbstractButton*>()) out << button->text();
    return out;
  }

  // Writes the whole queue as one JSON array in the given order. Call it before open_window(), so
  // that the application is built with the saved queue already on disk.
  void save_queue(const std::vector<QueueItem>& items) {
    Json docs = Json::array();
    for (const QueueItem& item : items) docs.push_back(item.document());
    save_capture_queue(docs);
  }

  testing::TempAppDir app_dir_;
  FakeCamera camera_ = FakeCamera::with([](auto& s) { s.deliver = testing::clamp_to({640, 480}); });
  // The callbacks from prompts() hold a pointer to this object, so it has to outlive app_.
  RecordedPrompts messages_;
  std::string class_id_;
  std::unique_ptr<Application> app_;
  PenrovaApp* window_ = nullptr;
  CameraPage* page_ = nullptr;
};

// Nothing is created under /scans: this test only opens and cancels the dialog, so the paths serve
// for their names alone. The first half checks the presets with a class chosen and detection on,
// the second with both turned off.
TEST_F(UploadDialogTest, ShowsEveryTextWithThePagesClassAndTheSplitChoicePreset) {
  open_window();
  auto* class_menu = find<QComboBox>(page_, "class_menu");
  // findText() returns -1 for a missing entry, which would clear the selection. The check of the
  // dialog's currentText() further down would then fail.
  class_menu->setCurrentIndex(class_menu->findText(QStringLiteral("Grade 7 — 7.1")));
  UploadDialog* dialog = page_->open_upload_dialog({"/scans/period 3.pdf", "/scans/late.docx"});
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isModal());
  EXPECT_EQ(dialog->windowTitle(), "Upload & grade");
  EXPECT_EQ(dialog->size(), QSize(560, 520));

  // contains() compares whole strings, so each expected text must equal the complete text of one
  // label or button. "Every" and "pages is one student…" are separate entries because the page
  // count sits between them in a line edit.
  const QStringList texts = texts_of(dialog);
  for (const char* expected : {
           "2 files to grade",
           "Graded against: Essay rubric",
           "period 3.pdf",
           "late.docx",
           "These papers are from",
           "Pick a class and only that class's roster is searched when matching names — nothing else in the "
           "gradebook is considered. Leave it on \"Work it out from each page\" to use the class written on each "
           "paper instead.",
           "Each file contains",
           "Several students — start a new paper when a new name appears",
           "For a scanned stack. Reads the name on each page (one extra Ostrel call per page).",
           "Every",
           "pages is one student — the test is the same length for everyone",
           "Fastest and safest for a class set: no name-reading calls at all, and a missed name can't merge two "
           "students. The name is still read once per paper, while it's being graded.",
           "One student — grade the whole file as a single submission",
           "When they're graded",
           "✓  Added to the gradebook and each student's folder, as usual.",
           "Mark up corrections on the students' work",
           "Untick for score and feedback only — no corrected spelling or grammar marked on the writing. Faster and "
           "cheaper, and the right choice for a levelling test nobody hands back annotated.",
           "Also save a results spreadsheet (.xlsx)",
           "One row per paper: score, percentage, grade, and anything worth a second look.",
           "Cancel",
           "Grade these",
       }) {
    // The expected texts hold dashes and a check mark outside ASCII, so they are converted
    // explicitly from UTF-8.
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
  }
  // Two entries: the automatic choice at index 0 and the one class saved by SetUp at index 1.
  // Later tests select by these indexes.
  ASSERT_EQ(dialog->class_menu()->count(), 2);
  EXPECT_EQ(dialog->class_menu()->itemText(0), "Work it out from each page");
  EXPECT_EQ(dialog->class_menu()->currentText(), "Grade 7 — 7.1");
  EXPECT_TRUE(dialog->split_choice()->isChecked());  // the page's auto-detect option is on
  EXPECT_EQ(dialog->pages_entry()->text(), "2");
  EXPECT_TRUE(dialog->corrections_box()->isChecked());
  EXPECT_FALSE(dialog->spreadsheet_box()->isChecked());
  // Every button, menu and line edit in the dialog, however deeply nested, needs a name for screen
  // readers. The object name is printed on failure because the accessible name would be empty.
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w)) {
      EXPECT_FALSE(w->accessibleName().isEmpty()) << to_std(w->objectName());
    }
  }
  dialog->cancel_button()->click();

  // One file, no class on the page, detection off: the singular, no class, one student.
  class_menu->setCurrentIndex(0);
  // The split choice is preset from this page option, so it has to change before the second dialog
  // is opened.
  find<QCheckBox>(page_, "option_detect")->setChecked(false);
  dialog = page_->open_upload_dialog({"/scans/a.jpg"});
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(texts_of(dialog).contains(QStringLiteral("1 file to grade")));
  EXPECT_EQ(dialog->class_menu()->currentText(), "Work it out from each page");
  EXPECT_TRUE(dialog->one_choice()->isChecked());
  dialog->fixed_choice()->setChecked(true);
  // setText() bypasses any input validator, so the text reaches request() as it is. "three" cannot
  // be read as a number and the request falls back to 2, the value the entry also starts with.
  dialog->pages_entry()->setText(QStringLiteral("three"));
  EXPECT_EQ(dialog->request().pages_per_student, 2);  // not a number
  EXPECT_EQ(dialog->request().paper.class_id, std::nullopt);
  dialog->cancel_button()->click();
}

TEST_F(UploadDialogTest, GradeTheseStartsABatchAndTheButtonReadsUntilTheFileIsRead) {
  open_window();
  auto* class_menu = find<QComboBox>(page_, "class_menu");
  // The page stays on the automatic entry while the dialog is set to the class. The queued item
  // can then carry class_id_ only if the dialog's own choice was used.
  class_menu->setCurrentIndex(0);
  const fs::path photo = write_image("essay.png");
  UploadDialog* dialog = page_->open_upload_dialog({photo});
  ASSERT_NE(dialog, nullptr);
  dialog->class_menu()->setCurrentIndex(1);  // "Grade 7 — 7.1"
  dialog->one_choice()->setChecked(true);
  dialog->corrections_box()->setChecked(false);
  auto* upload_button = find<QPushButton>(page_, "upload_button");
  dialog->grade_button()->click();

  // click() runs directly connected handlers before it returns, and no events are processed
  // between it and these two checks. A wait placed here could let a small file finish and the
  // "Reading…" state be missed.
  EXPECT_FALSE(upload_button->isEnabled());
  EXPECT_EQ(upload_button->text(), "Reading…");
  QTRY_VERIFY_WITH_TIMEOUT(upload_button->isEnabled(), 20000);
  EXPECT_EQ(upload_button->text(), icons::with_label(icons::DOCUMENT, QStringLiteral("Upload file")));
  // Read only once the button is enabled again, when the reader has finished adding papers. The
  // ASSERT on the size protects the uses of items[0] below.
  const std::vector<QueueItem> items = app_->services().queue().get_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].batch_id().size(), 8u);
  EXPECT_EQ(items[0].source_name(), "essay.png");
  EXPECT_EQ(items[0].class_id(), std::optional<std::string>(class_id_));
  EXPECT_EQ(items[0].class_name(), "7.1");
  EXPECT_FALSE(items[0].corrections());
  EXPECT_EQ(items[0].pages().size(), 1u);
  EXPECT_EQ(page_->caption()->text(), "Finished 1 submission from the uploaded file(s).");
  // The batch is still open although its file has been read, because the queue was not started and
  // its one paper is still ungraded.
  EXPECT_EQ(page_->uploads()->open_batches(), std::vector<std::string>{items[0].batch_id()});
}

// The question has to come before any rendering, so the test checks both the message and that no
// page image was written. All 500 pages count as one paper because the one-student choice is
// ticked.
TEST_F(UploadDialogTest, AFileOfTooManyPagesIsAskedAboutFirstAndNoLeavesItUnread) {
  open_window();
  const fs::path pdf = app_dir_.path() / "big.pdf";
  testing::spit(pdf, testing::pdf_bytes(std::vector<std::string>(500, "")));  // a few kilobytes, 500 renders
  // The recorded prompt reads `answer` at the moment it is asked, so it must be set before the
  // grade button is pressed.
  messages_.answer = QMessageBox::No;
  UploadDialog* dialog = page_->open_upload_dialog({pdf});
  ASSERT_NE(dialog, nullptr);
  dialog->one_choice()->setChecked(true);
  dialog->grade_button()->click();
  auto* upload_button = find<QPushButton>(page_, "upload_button");
  // The button is enabled again after a refusal too, which makes it a usable end signal even
  // though nothing was queued.
  QTRY_VERIFY_WITH_TIMEOUT(upload_button->isEnabled(), 20000);
  ASSERT_FALSE(messages_.shown.empty());
  EXPECT_EQ(messages_.shown[0].first, "A very long file");
  EXPECT_EQ(messages_.shown[0].second, "big.pdf has 500 pages — that is about 1 paper. Grade them all?");
  EXPECT_TRUE(app_->services().queue().get_items().empty());
  // With an error code, is_empty() returns false for a missing folder instead of throwing. The
  // second condition then accepts that case, so either an empty folder or none at all passes.
  std::error_code ec;
  EXPECT_TRUE(fs::is_empty(get_app_dir() / "captures", ec) ||
              !fs::exists(get_app_dir() / "captures"));  // no page rendered
}

// Five files against three slots leave two unread when the queue is cancelled. Clearing the queue
// frees the slots, so a reader that merely waited for room would go on to add d.png and e.png.
TEST_F(UploadDialogTest, CancelQueueStopsTheUploadFromReadingFurtherFiles) {
  open_window();  // the queue does not grade: the papers stay waiting
  std::vector<fs::path> photos;
  for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) photos.push_back(write_image(name));
  UploadDialog* dialog = page_->open_upload_dialog(photos);
  ASSERT_NE(dialog, nullptr);
  dialog->one_choice()->setChecked(true);
  dialog->grade_button()->click();
  // Three papers at a time: the reader waits for a free slot before the fourth file.
  GradeQueueManager& queue = app_->services().queue();
  // The count holds at three because nothing is graded and no slot comes free. That matters since
  // the macro evaluates the comparison again after its wait.
  QTRY_COMPARE_WITH_TIMEOUT(queue.get_items().size(), std::size_t{3}, 20000);
  find<QPushButton>(page_, "cancel_queue_button")->click();  // the recorded prompts answer Yes
  auto* upload_button = find<QPushButton>(page_, "upload_button");
  QTRY_VERIFY_WITH_TIMEOUT(upload_button->isEnabled(), 20000);
  // Checked only after the reader has ended. An empty queue seen right after the click would not
  // show that later files stayed out.
  EXPECT_TRUE(queue.get_items().empty());
  EXPECT_TRUE(page_->uploads()->open_batches().empty());  // it ended with nothing left
}

TEST_F(UploadDialogTest, ExportToExcelWithOnlyFailedItemsHasNothingToExport) {
  QueueItem failed = QueueItem::pending("f0000001", "2025-10-13T09:00:00");
  failed.set_status(QueueStatus::error);
  failed.set_error(std::string("The service refused the key."));
  save_queue({failed});
  open_window(true);
  find<QPushButton>(page_, "export_button")->click();
  // No wait comes before this check, so the box must appear during the click itself. The exact
  // count also catches a second box.
  ASSERT_EQ(messages_.shown.size(), 1u);  // at once: no paper to look up
  EXPECT_EQ(messages_.shown[0].first, "Nothing to export");
  EXPECT_EQ(messages_.shown[0].second,
            "No finished submissions in the queue yet. Grade some work first — or, if the queue has been cleared, "
            "open History, choose the class, assignment and dates, and press “Export to Excel” there.");
  // Where it sends the teacher is there: History has that button and those filters.
  window_->show_page("history");
  QWidget* history = window_->page("history");
  auto* button = history->findChild<QPushButton*>(QStringLiteral("history_export_excel"));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisible());
  // Builds the quoted name from the button itself and looks for it in the message, so renaming one
  // without the other fails here.
  EXPECT_TRUE(messages_.shown[0].second.contains(QStringLiteral("“%1”").arg(button->accessibleName())));
  for (const char* menu : {"history_class_filter", "history_assignment_filter", "history_dates_filter"})
    EXPECT_TRUE(history->findChild<QComboBox*>(QString::fromLatin1(menu))->isVisible()) << menu;
}

TEST_F(UploadDialogTest, ExportToExcelWritesTheFinishedPapersWhereTheTeacherChose) {
  // The entry is saved first because the queue item refers to it by id. The item itself is given
  // no student name, so the name in the sheet has to come from the history entry.
  HistoryEntry entry = HistoryEntry::graded_paper();
  entry.set_student_name("Ann Lee");
  entry.set_class_name("7.1");
  const std::string entry_id = save_history_entry(entry);
  QueueItem done = QueueItem::pending("d0000001", "2025-10-13T09:00:00");
  done.set_status(QueueStatus::done);
  done.set_history_entry_id(entry_id);
  save_queue({done});
  open_window(true);
  const fs::path out = app_dir_.path() / "results.xlsx";
  QString proposed;
  // Takes the place of the save dialog and must be installed before the export button is clicked.
  // It captures `out` and `proposed` by reference, so it may only run while this test body does.
  page_->uploads()->set_save_path_prompt([&](const QString&, const QString& name) -> std::optional<fs::path> {
    proposed = name;
    return out;
  });
  find<QPushButton>(page_, "export_button")->click();
  // The result box can arrive after click() returns, so its appearance is the signal to look for
  // the file.
  QTRY_COMPARE_WITH_TIMEOUT(messages_.shown.size(), std::size_t{1}, 10000);
  // Only the beginning and the end are fixed; whatever the name holds between them is left
  // unchecked.
  EXPECT_TRUE(proposed.startsWith(QStringLiteral("Results ")) && proposed.endsWith(QStringLiteral(".xlsx")));
  ASSERT_TRUE(fs::exists(out));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].first, "Results saved");
  EXPECT_EQ(messages_.shown[0].second, "1 result written to:\n" + path_to_qstr(out));
  // Read back by an outside reader: the paper's row is there.
  const auto [status, output] = testing::run_command(
      testing::system_python() + " -c " +
      testing::shell_quote(std::string("import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active; "
                                       "print([c.value for c in ws[2]][2])")) +
      " " + testing::shell_quote(out));
  // The script needs openpyxl in the system Python; without it the import fails and the status is
  // not 0. ws[2] is the second sheet row and [2] its third cell, so a correct file prints "Ann
  // Lee", and print() adds the newline expected below.
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "Ann Lee\n");
}

}  // namespace
}  // namespace penrova::ui

namespace penrova::ui {
namespace {

// A long rubric name and a long file name at the smallest default scale: the
// choices keep to the dialog's width (help lines wrap there, names are cut
// with their whole text as a tooltip), and Cancel is never the button that
// looks like the one to press.
TEST_F(UploadDialogTest, ALongRubricNameKeepsEveryLineInsideTheDialog) {
  // The scale is changed before the dialog is constructed, so the dialog is laid out at 0.71 from
  // the start.
  open_window();
  window_->theme().set_scale(0.71);
  const QString rubric = QStringLiteral("ESL Writing - 5 Trait, 100 points, Term 2 argumentative essay with sources");
  // Built directly, not through the page, so the test controls the rubric text and passes an empty
  // menu lookup. The file name is 124 characters long: 120 letters and ".pdf". The window is its
  // parent, but the dialog lives on the stack and is destroyed before TearDown() deletes the
  // window, so it is not deleted twice.
  UploadDialog dialog(window_, {"/scans/" + std::string(120, 'p') + ".pdf"}, rubric, MenuLookup{}, QString(), false);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // Widths are final only after pending layout events have run, so this comes before any geometry
  // is read.
  QApplication::processEvents();
  auto* view = dialog.findChild<QScrollArea*>("upload_body");
  auto* panel = dialog.findChild<QWidget*>("upload_panel");
  ASSERT_NE(view, nullptr);
  ASSERT_NE(panel, nullptr);
  EXPECT_LE(panel->width(), view->viewport()->width());
  for (QLabel* label : panel->findChildren<QLabel*>()) {
    // isVisibleTo() asks whether the label would show if the panel did, which leaves out labels
    // hidden on purpose.
    if (!label->isVisibleTo(panel)) continue;
    // A label's own position is relative to its direct parent, so it is mapped to the panel first.
    // QRect::right() is x + width - 1: a label at x 20 that is 300 wide ends at 319.
    const QRect in_panel(label->mapTo(panel, QPoint(0, 0)), label->size());
    EXPECT_LE(in_panel.right(), view->viewport()->width()) << to_std(label->text());
  }
  auto* target = dialog.findChild<QLabel*>("upload_target");
  ASSERT_NE(target, nullptr);
  // The shortened text ends in an ellipsis, and the tooltip has to hold the full line so that the
  // cut part of the rubric name can still be read.
  EXPECT_TRUE(target->text().endsWith(QStringLiteral("…"))) << to_std(target->text());
  EXPECT_EQ(target->toolTip(), QStringLiteral("Graded against: ") + rubric);
  auto* file = dialog.findChild<QLabel*>("upload_file_name");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->text().endsWith(QStringLiteral("…")));

  auto* cancel = dialog.findChild<QPushButton*>("upload_cancel_button");
  ASSERT_NE(cancel, nullptr);
  // In a dialog an auto-default button becomes the default as soon as it takes focus. Giving
  // Cancel the focus first tests that case, where a check without focus could pass by chance.
  cancel->setFocus();
  EXPECT_FALSE(cancel->isDefault());
  EXPECT_FALSE(cancel->autoDefault());
}

}  // namespace
}  // namespace penrova::ui
