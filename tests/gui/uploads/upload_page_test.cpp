// Upload & Grade inside the real window on the offscreen platform: files are
// queued through the job dialog and graded by the real queue against a local
// fake AI service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "core/documents/pdf_fixtures.h"
#include "fakes/lib/fake_ai_service.h"
#include "gui/support/recorded_prompts.h"
#include "penrova/app/application.h"
#include "penrova/capture/capture_texts.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/uploads/file_job_dialog.h"
#include "penrova/gui/uploads/upload_page.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/shell/app_services.h"
#include "penrova/shell/close_question.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "penrova/uploads/file_queue_texts.h"
#include "penrova/uploads/upload_texts.h"
#include "support/test_support.h"

namespace penrova::ui {
namespace {

namespace fs = std::filesystem;

// Upper bound in milliseconds, not a fixed pause: the QTRY macros process events and return as
// soon as their condition holds.
constexpr int WAIT_MS = 60000;

// Each test gets its own app folder, a local fake AI service and stored records. The window is
// opened apart from SetUp(), so a test can change the stored data first, or close the application
// and open it again over the same folder.
class UploadPageTest : public ::testing::Test {
 protected:
  // Everything is written to storage before an Application exists, so the window starts up with
  // this service address, class and rubric.
  void SetUp() override {
    ai_.set_handler(
        [](const testing::RecordedRequest& r) { return testing::FakeReply::completion(testing::plausible_answer(r)); });
    ensure_dirs();
    AppConfig config = load_config();
    testing::use_fake_service(config, ai_.base_url());
    // One paper at a time makes a run's length predictable: with a reply delay of 150 ms, two
    // papers take at least 300 ms, which leaves room to act in the middle.
    config.set_grading_concurrency(1);
    config.set_export_folder(path_to_utf8(app_dir_.path() / "sheets"));
    save_config(config);

    GradeLevel level = GradeLevel::named("Grade 7");
    const std::string level_id = save_grade_level(level);
    // The class refers to its grade level by id, so the level has to be saved first.
    ClassRecord cls(Json{{"name", "7.3"}, {"grade_level_id", level_id}, {"students", {"Ann Lee", "Ben Wu"}}});
    class_id_ = save_class(cls);
    Rubric rubric(
        Json{{"name", "Unit 4 Essay"},
             {"criteria", {{{"name", "Content"}, {"max_points", 10}}, {{"name", "Grammar"}, {"max_points", 5}}}}});
    rubric_id_ = save_rubric(rubric);
  }

  // The application goes while the fake service, the recorded prompts and the temporary folder
  // still exist.
  void TearDown() override { app_.reset(); }

  // Can be called again after app_.reset(), as the restart test does; page_ and the dialog answers
  // then belong to the new window. It returns void because the ASSERT macros need that.
  void open_window() {
    app_ = std::make_unique<Application>(
        ServiceOptions{}, WindowOptions{.screen_size = QSize(1920, 1080), .prompts = messages_.prompts()});
    app_->window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app_->window()));
    page_ = dynamic_cast<UploadPage*>(app_->window().page("upload"));
    ASSERT_NE(page_, nullptr);
    app_->window().show_page("upload");
    // The job dialog is answered here: class 7.3, the essay rubric, one page per student.
    page_->dialogs().run_job_dialog = [this](FileJobDialog& dialog) {
      dialog.class_menu()->setCurrentIndex(dialog.class_menu()->findText(QStringLiteral("Grade 7 — 7.3")));
      // The label is read when the dialog runs, not when the window opens, so a test can change
      // target_label_ between two calls of add_files(). It has to match the menu text exactly, as
      // findText() gives -1 otherwise.
      dialog.target_menu()->setCurrentIndex(dialog.target_menu()->findText(qstr(target_label_)));
      dialog.pages_entry()->setText(QStringLiteral("1"));
      dialog.confirm();
      return dialog.result();
    };
  }

  /// A PDF of `pages` pages in the temporary folder.
  fs::path write_pdf(const std::string& name, int pages) {
    // One content stream makes one page, and the page number in the text keeps the pages apart.
    std::vector<std::string> streams;
    for (int p = 1; p <= pages; ++p) streams.push_back(testing::text_stream("Student essay page " + std::to_string(p)));
    const fs::path path = app_dir_.path() / name;
    testing::spit(path, testing::pdf_bytes(streams));
    return path;
  }

  // Only the file chooser is replaced; the page's own add_files() does the rest and brings up the
  // job dialog. The paths are captured by value because the chooser stays installed after this
  // call returns.
  void add_files(const std::vector<fs::path>& paths) {
    page_->dialogs().open_files = [paths](const QString&, const QString&) {
      QStringList out;
      for (const auto& p : paths) out << path_to_qstr(p);
      return out;
    };
    page_->add_files();
  }

  // Reads the job list afresh on each call, which lets the QTRY waits use it as their condition.
  FileJobStatus status(std::size_t i) const { return page_->jobs().at(i).status(); }
  // Says only that the run has ended, not why. This is the wait to use after stop(), when files
  // may be left over.
  void wait_idle() { QTRY_VERIFY_WITH_TIMEOUT(!page_->running(), WAIT_MS); }
  /// Until the run has found no file left to grade and said so.
  void wait_finished() {
    QTRY_VERIFY_WITH_TIMEOUT(page_->caption()->text().startsWith(QStringLiteral("Finished.")), WAIT_MS);
    EXPECT_FALSE(page_->running());
  }

  // Declaration order matters: the app folder is set before the other members are built and
  // removed after them, and app_ is destroyed before the prompts and the service it uses.
  testing::TempAppDir app_dir_;
  testing::FakeAiService ai_;
  RecordedPrompts messages_;
  std::unique_ptr<Application> app_;
  // Points into the window held by app_, so it is stale after app_.reset() until open_window()
  // sets it again.
  UploadPage* page_ = nullptr;
  std::string class_id_;
  std::string rubric_id_;
  std::string target_label_ = "Rubric: Unit 4 Essay";
};

TEST_F(UploadPageTest, ThePageSpeaksOfFilesAndSaysWhichSettingsTheFileQueueUses) {
  open_window();
  // Nothing here is captured: the shared grading column uses this page's words.
  const QString hint = page_->findChild<QLabel*>(QStringLiteral("student_name_hint"))->text();
  auto* empty = page_->findChild<QLabel*>(QStringLiteral("queue_empty"));
  ASSERT_NE(empty, nullptr);
  for (const QString& text : {hint, empty->text()}) {
    EXPECT_FALSE(text.contains(QStringLiteral("capture"), Qt::CaseInsensitive)) << to_std(text);
    EXPECT_FALSE(text.contains(QStringLiteral("photo"), Qt::CaseInsensitive)) << to_std(text);
  }
  EXPECT_TRUE(empty->text().contains(QStringLiteral("file queue"))) << to_std(empty->text());
  // Which of the two forms the file queue grades with is said beside the right-hand one.
  auto* note = page_->findChild<QLabel*>(QStringLiteral("grade_form_note"));
  ASSERT_NE(note, nullptr);
  // A widget counts as visible only when its parents are too, so this relies on open_window()
  // having switched to the upload page.
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), QString::fromUtf8(UPLOAD_FORM_NOTE));
  // Capture & Grade keeps its own words and has no such note.
  QWidget* camera = app_->window().page("camera");
  EXPECT_EQ(camera->findChild<QLabel*>(QStringLiteral("student_name_hint"))->text(),
            QString::fromUtf8(CAPTURE_NAME_HINT));
  EXPECT_EQ(camera->findChild<QLabel*>(QStringLiteral("grade_form_note")), nullptr);
}

TEST_F(UploadPageTest, AddedFileRunsToDoneWithItsSpreadsheet) {
  open_window();
  EXPECT_EQ(page_->job_rows().size(), 0);
  EXPECT_NE(page_->findChild<QLabel*>(QStringLiteral("no_jobs_text")), nullptr);
  EXPECT_FALSE(page_->start_button()->isEnabled());
  // Two pages at one page per student make two papers, hence the two graded papers and two history
  // entries expected below.
  add_files({write_pdf("class 7.3.pdf", 2)});
  ASSERT_EQ(page_->jobs().size(), 1u);
  // The dialog was answered with menu labels, but the job has to hold the ids of the stored
  // records.
  const FileJobSettings settings = page_->jobs()[0].settings();
  EXPECT_EQ(settings.class_id, class_id_);
  EXPECT_EQ(settings.rubric_id, rubric_id_);
  EXPECT_EQ(settings.pages_per_student, 1);
  EXPECT_EQ(page_->job_rows().size(), 1);
  EXPECT_EQ(page_->job_summary()->text(), QStringLiteral("1 waiting · 0 done"));
  ASSERT_EQ(load_file_queue().size(), 1u) << "written at once";

  // Returns with the run only begun; the grading itself goes on while wait_finished() processes
  // events.
  page_->start_grading();
  EXPECT_TRUE(page_->running());
  EXPECT_TRUE(page_->stop_button()->isEnabled());
  wait_finished();
  ASSERT_EQ(status(0), FileJobStatus::done) << page_->jobs()[0].note();
  EXPECT_EQ(page_->jobs()[0].graded(), 2);
  const fs::path sheet = utf8_to_path(page_->jobs()[0].export_path());
  EXPECT_EQ(sheet.parent_path(), app_dir_.path() / "sheets");
  // The 17 characters are the class name (3), a space, the rubric name (12) and a space. What
  // follows in the file name is left unchecked.
  EXPECT_EQ(path_to_utf8(sheet.filename()).substr(0, 17), "7.3 Unit 4 Essay ");
  EXPECT_TRUE(fs::exists(sheet));
  EXPECT_EQ(list_history().size(), 2u);
  EXPECT_TRUE(page_->caption()->text().startsWith(QStringLiteral("Finished. 1 file(s), 2 paper(s) graded")));
  EXPECT_NE(page_->findChild<QLabel*>(QStringLiteral("job_spreadsheet")), nullptr);
}

TEST_F(UploadPageTest, DeletedTargetIsAProblemAndTheNextFileStarts) {
  open_window();
  add_files({write_pdf("a.pdf", 1)});
  Rubric other(Json{{"name", "Other"}, {"criteria", {{{"name", "Content"}, {"max_points", 10}}}}});
  save_rubric(other);
  // The second rubric was stored directly, not through the window, so the page is shown anew
  // before its dialog has to offer it.
  page_->on_show();
  target_label_ = "Rubric: Other";
  add_files({write_pdf("b.pdf", 1)});
  // Deleted only after both files are queued: the first job keeps an id that no longer leads to a
  // rubric, while the second job's target still exists.
  delete_rubric(rubric_id_);
  page_->start_grading();
  // Checked with no wait in between, so the missing target has to be noticed inside
  // start_grading() itself.
  EXPECT_EQ(status(0), FileJobStatus::error);
  EXPECT_EQ(page_->jobs()[0].note(), TARGET_GONE_NOTE);
  // A file with a problem doesn't hold up the run, which still reaches its "Finished." caption.
  wait_finished();
  EXPECT_EQ(status(1), FileJobStatus::done) << page_->jobs()[1].note();
  const auto labels = page_->findChildren<QLabel*>(QStringLiteral("job_status"));
  ASSERT_EQ(labels.size(), 2);
  EXPECT_EQ(labels[0]->text(), QStringLiteral("Problem"));
  EXPECT_EQ(labels[1]->text(), QStringLiteral("Done"));
}

TEST_F(UploadPageTest, StopHoldsAfterTheCurrentFile) {
  // With two papers graded one after the other, the first file lasts at least 300 ms, so stop()
  // arrives while it is under way.
  ai_.set_delay(std::chrono::milliseconds(150));
  open_window();
  add_files({write_pdf("a.pdf", 2), write_pdf("b.pdf", 2)});
  page_->start_grading();
  // Stop once the first file's papers are in the grading queue.
  QTRY_VERIFY_WITH_TIMEOUT(!app_->services().queue().get_items().empty(), WAIT_MS);
  // The run isn't cut off here: the caption changes at once, but the page stays busy until the
  // current file is through.
  page_->stop();
  EXPECT_EQ(to_std(page_->caption()->text()), STOPPING_CAPTION);
  // wait_finished() would not do, since b.pdf is still waiting and the run ends without having
  // worked through the list.
  wait_idle();
  EXPECT_NE(status(0), FileJobStatus::running);
  EXPECT_EQ(status(1), FileJobStatus::waiting);
  EXPECT_TRUE(page_->start_button()->isEnabled());
  EXPECT_FALSE(page_->stop_button()->isEnabled());
}

TEST_F(UploadPageTest, AFileOfAnotherTypeIsRefusedWhenAddedAndTheOthersAreQueued) {
  open_window();
  const fs::path notes = app_dir_.path() / "notes.txt";
  testing::spit(notes, "not a paper");
  // Cleared so that the exact comparison of titles sees just the message from this attempt.
  messages_.shown.clear();
  add_files({notes});
  EXPECT_EQ(messages_.titles(), QStringList{UNSUPPORTED_FILES_TITLE});
  EXPECT_TRUE(page_->jobs().empty());
  EXPECT_TRUE(load_file_queue().empty());

  // A mixed choice: notes.txt is refused and a.pdf is queued, which gives one job. The earlier
  // message is still recorded, so the new one is read from the back.
  add_files({notes, write_pdf("a.pdf", 1)});
  ASSERT_EQ(page_->jobs().size(), 1u);
  EXPECT_EQ(page_->jobs()[0].file_name(), "a.pdf");
  EXPECT_TRUE(messages_.shown.back().second.endsWith(QStringLiteral("The other files are added as usual.")));
}

TEST_F(UploadPageTest, RestartInTheMiddleOfARunGradesNoPaperTwice) {
  // Four papers at 100 ms each, one at a time, leave about 300 ms of work after the first result,
  // enough to close the window in mid-run.
  ai_.set_delay(std::chrono::milliseconds(100));
  open_window();
  add_files({write_pdf("class.pdf", 4)});
  page_->start_grading();
  // The first history entry marks the state this test needs: some papers of the file are stored
  // and others are not.
  QTRY_VERIFY_WITH_TIMEOUT(!list_history().empty(), WAIT_MS);
  // Closing asks first, saying how many papers are still under way.
  messages_.shown.clear();
  messages_.answer = QMessageBox::No;  // Keep open
  // close() returns false when the answer keeps the window open; the window and the grading queue
  // must then carry on untouched.
  EXPECT_FALSE(app_->window().close());
  ASSERT_EQ(messages_.titles(), QStringList{CLOSE_WHILE_BUSY_TITLE});
  EXPECT_TRUE(messages_.shown[0].second.contains(QStringLiteral("still being")));
  EXPECT_TRUE(messages_.shown[0].second.endsWith(
      QStringLiteral("they carry on where they stopped the next time you start the app.")));
  EXPECT_TRUE(app_->window().isVisible());
  EXPECT_TRUE(app_->services().queue().running());
  messages_.answer = QMessageBox::Yes;  // Close
  EXPECT_TRUE(app_->window().close());
  // Agreeing to close stops the queue before the application object is destroyed.
  EXPECT_FALSE(app_->services().queue().running());
  app_.reset();  // the app closes mid-run
  // The stored status stays "running", which is how the next start can tell an interrupted file
  // from one that was never begun.
  ASSERT_EQ(load_file_queue().at(0).status(), FileJobStatus::running);
  ASSERT_LT(list_history().size(), 4u) << "the run must still be going when the app closes";

  // The fake service outlives the application, so its delay can be dropped here for the remaining
  // papers.
  ai_.set_delay(std::chrono::milliseconds(0));
  messages_.shown.clear();
  open_window();
  // It waits with its note until the run carries on by itself a moment after
  // the start; a slow start (the sanitizer build) may already be past that.
  if (status(0) != FileJobStatus::running) {
    // The stored "running" has become "waiting" on loading, with a note to tell it from a newly
    // added file.
    EXPECT_EQ(status(0), FileJobStatus::waiting);
    EXPECT_EQ(page_->jobs()[0].note(), INTERRUPTED_NOTE);
  }
  // No Start grading: the interrupted file carries on by itself.
  QTRY_VERIFY_WITH_TIMEOUT(page_->running(), WAIT_MS);
  wait_finished();
  EXPECT_EQ(status(0), FileJobStatus::done) << page_->jobs()[0].note();
  EXPECT_EQ(list_history().size(), 4u) << "every paper of the file graded exactly once";
  std::set<std::string> pages;
  // The count of four alone could hide one page graded twice and another left out. insert() gives
  // false for a page already seen, so each page may occur in one entry only.
  for (const HistoryEntry& entry : list_history())
    for (const std::string& p : entry.pages()) EXPECT_TRUE(pages.insert(p).second) << p;
  // Papers graded before the restart count too: the total is 4, not just those of the second run.
  EXPECT_EQ(page_->jobs()[0].graded(), 4);
}

TEST_F(UploadPageTest, EmptiedBatchEndsAndTheRunGoesOn) {
  // The two papers of a.pdf need at least 600 ms, time enough to take them out before the file is
  // done.
  ai_.set_delay(std::chrono::milliseconds(300));
  open_window();
  add_files({write_pdf("a.pdf", 2), write_pdf("b.pdf", 1)});
  page_->start_grading();
  // Both papers have to be in the queue before their ids are collected, or one would be left
  // behind and the batch would not be empty.
  QTRY_VERIFY_WITH_TIMEOUT(app_->services().queue().get_items().size() == 2u, WAIT_MS);
  // The teacher removes every paper of the running file from the grading queue.
  std::vector<std::string> ids;
  // Ids are gathered first and removed in one call, so the list isn't changed while it is being
  // walked.
  for (const QueueItem& item : app_->services().queue().get_items()) ids.push_back(item.id());
  app_->services().queue().remove_many(ids);
  // With its papers gone no result can complete the file, so the run has to notice the empty batch
  // and move on.
  QTRY_VERIFY_WITH_TIMEOUT(status(0) != FileJobStatus::running, WAIT_MS);
  EXPECT_EQ(status(0), FileJobStatus::error);
  wait_finished();
  EXPECT_EQ(status(1), FileJobStatus::done) << page_->jobs()[1].note();
}

TEST_F(UploadPageTest, ClearListAsksAndSpeedMenuSetsTheConcurrency) {
  open_window();
  // An empty list is left alone without a question, which is why no message is recorded.
  page_->clear_list();
  EXPECT_TRUE(messages_.shown.empty()) << "nothing to clear";
  add_files({write_pdf("a.pdf", 1), write_pdf("b.pdf", 1)});
  messages_.answer = QMessageBox::No;
  page_->clear_list();
  EXPECT_EQ(messages_.titles().back(), QStringLiteral("Clear the file list"));
  EXPECT_EQ(page_->jobs().size(), 2u);
  messages_.answer = QMessageBox::Yes;
  page_->clear_list();
  EXPECT_TRUE(page_->jobs().empty());
  EXPECT_TRUE(load_file_queue().empty());

  // SetUp() stored 1, so reading 4 back proves the change was saved; the hint and the menu have to
  // follow it.
  page_->set_papers_at_a_time(4);
  EXPECT_EQ(load_config().grading_concurrency(), 4);
  EXPECT_EQ(page_->speed_hint()->text(), QStringLiteral("fast, but the AI service may start rate-limiting"));
  EXPECT_EQ(page_->speed_menu()->currentText(), QStringLiteral("4"));
  EXPECT_TRUE(page_->folder_label()->text().endsWith(path_to_qstr(app_dir_.path() / "sheets")));
}

TEST_F(UploadPageTest, EditPresetsTheDialogAndANewCategoryIsChosenOnce) {
  open_window();
  add_files({write_pdf("a.pdf", 1)});
  // Editing goes by the job's id, not by its position in the list.
  const std::string id = page_->jobs()[0].id();
  int asked = 0;
  // The two replies differ in spaces and letter case, yet both must end up as "Project work": the
  // name is trimmed, and an existing category is matched whatever its case.
  page_->dialogs().ask_text = [&asked](const QString& title, const QString&) -> std::optional<QString> {
    EXPECT_EQ(title, QStringLiteral("New weight category"));
    return ++asked == 1 ? QStringLiteral("  Project work ") : QStringLiteral("project WORK");
  };
  // Installed after add_files(), which still needed the default answers. The expectations inside
  // run during edit_job() and check that the dialog opens with the job's present settings.
  page_->dialogs().run_job_dialog = [](FileJobDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit this file"));
    EXPECT_EQ(dialog.class_menu()->currentText(), QStringLiteral("Grade 7 — 7.3"));
    EXPECT_EQ(dialog.target_menu()->currentText(), QStringLiteral("Rubric: Unit 4 Essay"));
    EXPECT_EQ(dialog.pages_entry()->text(), QStringLiteral("1"));
    EXPECT_TRUE(dialog.split_button(FileJobSplit::fixed)->isChecked());
    EXPECT_EQ(dialog.confirm_button()->text(), QStringLiteral("Save"));
    // "+ Add a new category…" asks for a name and picks it; the same name in
    // other letters picks the one already there.
    for (int round = 0; round < 2; ++round) {
      QComboBox* weights = dialog.weight_menu();
      weights->setCurrentIndex(weights->findText(qstr(ADD_CATEGORY)));
      // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so the
      // test emits it itself.
      emit weights->activated(weights->currentIndex());
      EXPECT_EQ(weights->currentText(), QStringLiteral("Project work"));
    }
    // The job was added with the fixed split, so finding the other one afterwards shows that the
    // edit was taken over.
    dialog.split_button(FileJobSplit::split)->setChecked(true);
    dialog.confirm();
    return dialog.result();
  };
  page_->edit_job(id);
  EXPECT_EQ(asked, 2);
  const FileJobSettings s = page_->jobs()[0].settings();
  EXPECT_EQ(s.weight_category, "Project work");
  EXPECT_EQ(s.split, FileJobSplit::split);
  const auto stored = load_config().weight_categories();
  // The second round picked the existing category, so the configuration holds it once, not twice.
  EXPECT_EQ(std::count(stored.begin(), stored.end(), "Project work"), 1);
  EXPECT_EQ(load_file_queue().at(0).settings().weight_category, "Project work");
}

TEST_F(UploadPageTest, NothingToGradeAgainstKeepsTheDialogOpen) {
  // Deleted before the window opens, so the dialog finds no target at all and its menu shows the
  // placeholder text.
  delete_rubric(rubric_id_);
  open_window();
  page_->dialogs().run_job_dialog = [](FileJobDialog& dialog) {
    EXPECT_EQ(dialog.target_menu()->currentText(), QStringLiteral("(nothing to grade against yet)"));
    // confirm() reports the missing target instead of accepting, so the result handed back adds no
    // job.
    dialog.confirm();
    return dialog.result();
  };
  add_files({write_pdf("a.pdf", 1)});
  EXPECT_TRUE(page_->jobs().empty());
  EXPECT_EQ(messages_.titles(), QStringList{QStringLiteral("Nothing to grade against")});
}

}  // namespace
}  // namespace penrova::ui
