// The Capture & Grade page inside the real window on the offscreen platform,
// with a scripted camera and a local fake AI service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <set>

#include "core/capture/fake_camera.h"
#include "fakes/lib/fake_ai_service.h"
#include "gui/support/recorded_prompts.h"
#include "penrova/app/application.h"
#include "penrova/gui/capture/camera_page.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/grading/queue_list.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"

namespace penrova::ui {
namespace {

namespace fs = std::filesystem;
using testing::FakeCamera;

using Messages = RecordedPrompts;

// Runs the Capture & Grade page inside a complete application and checks what lands in the grading
// queue. SetUp stores one class, one rubric and a config that points at the fake AI service; a
// test then builds the app with open_window, or with make_app when no camera stream is expected.
// Tests press keys and widgets found by object name, then read the queue's stored documents, the
// captions and the recorded message boxes. A test that changes camera_ or page_names_ must do so
// before the app is built, because make_app hands them over at that moment. After a capture,
// settle_captures has to run before the queue is checked.
class CameraPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The answer is built from the request itself, so a paper can be graded to the end without a
    // real service.
    ai_.set_handler(
        [](const testing::RecordedRequest& r) { return testing::FakeReply::completion(testing::plausible_answer(r)); });
    ensure_dirs();
    AppConfig config = load_config();
    testing::use_fake_service(config, ai_.base_url());
    // The config has to be on disk before a test builds the app, which then starts out with the
    // fake service's address.
    save_config(config);

    GradeLevel level = GradeLevel::named("Grade 7");
    const std::string level_id = save_grade_level(level);
    // The level is saved first because the class refers to it by id; together they give the menu
    // entry "Grade 7 — 7.1". Writing stands before Reading, and the capture test expects it as the
    // preselected weight category.
    ClassRecord cls(
        Json{{"name", "7.1"},
             {"grade_level_id", level_id},
             {"weight_categories", {{{"name", "Writing"}, {"weight", 60}}, {{"name", "Reading"}, {"weight", 40}}}},
             {"students", {"Ann Lee", "Ben Wu"}}});
    class_id_ = save_class(cls);
    rubric_ = Json{{"name", "Essay rubric"},
                   {"criteria", {{{"name", "Content"}, {"max_points", 10}}, {{"name", "Grammar"}, {"max_points", 5}}}}};
    rubric_id_ = save_rubric(rubric_);
  }

  // The scripted camera, the page-name reader and the recorded boxes go in
  // through the services and the pages' context.
  void make_app(bool start_queue) {
    // With start_queue false, captured papers stay pending, so a test can count and inspect them
    // without grading changing them underneath.
    app_ = std::make_unique<Application>(
        ServiceOptions{.start_queue = start_queue, .capture_devices = camera_.factory(), .page_names = page_names_},
        WindowOptions{.screen_size = QSize(1920, 1080), .prompts = messages_.prompts()});
    window_ = &app_->window();
  }

  void open_window(bool start_queue) {
    make_app(start_queue);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    window_->activateWindow();
    page_ = dynamic_cast<CameraPage*>(window_->page("camera"));
    ASSERT_NE(page_, nullptr);
    window_->show_page("camera");
    // The camera opens only after the page is shown and the event loop runs, hence the wait. With
    // no camera to open this would run into its timeout, so those tests call make_app instead.
    QTRY_VERIFY_WITH_TIMEOUT(page_->stream() != nullptr, 10000);
  }

  // The app goes while the temporary folder, fake service, camera and message recorder it works
  // with still exist. From here on window_ points at nothing usable.
  void TearDown() override { app_.reset(); }

  // A photo is written in the background; what follows a capture waits for it.
  void settle_captures() { QTRY_VERIFY_WITH_TIMEOUT(!page_->saving_photos(), 10000); }

  // Searches the page's whole widget tree by object name and type. A miss records a failure with
  // the name and returns null; EXPECT is used because ASSERT can't stand in a function that
  // returns a value.
  template <class W>
  W* find(const char* name) const {
    auto* w = page_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  void pick(const char* menu, const QString& text) {
    auto* box = find<QComboBox>(menu);
    // findText gives -1 when no entry matches, and setting that index would silently clear the
    // choice, so the row is checked first.
    const int row = box->findText(text);
    ASSERT_GE(row, 0) << to_std(text);
    box->setCurrentIndex(row);
  }

  // Sends the shortcut to the window, as a user away from any text field would, and returns only
  // once the photo is written. Callers can check the queue straight afterwards.
  void press_c() {
    find<QPushButton>("capture_button")->setFocus();  // not a text field
    QTest::keyClick(window_, Qt::Key_C);
    settle_captures();
  }

  /// The queued items as stored documents.
  std::vector<Json> items() const {
    // Builds a new list on each call, so tests call items() again after an action rather than keep
    // an old result.
    std::vector<Json> docs;
    for (const auto& item : app_->services().queue().get_items()) docs.push_back(item.document());
    return docs;
  }
  ConfigHolder& config() const { return app_->services().config(); }

  // Declared first so that it is destroyed last: members go in reverse order, and the others may
  // still use the folder.
  testing::TempAppDir app_dir_;
  testing::FakeAiService ai_;
  FakeCamera camera_ = FakeCamera::with([](auto& s) { s.deliver = testing::clamp_to({1280, 720}); });
  Messages messages_;
  std::string class_id_;
  Rubric rubric_;
  std::string rubric_id_;
  // Filled only by the test that controls when name reads finish, and before it opens the window.
  PageNameReader page_names_;
  std::unique_ptr<Application> app_;
  PenrovaApp* window_ = nullptr;
  CameraPage* page_ = nullptr;
};

// The one test here that runs the queue for real, following a paper from the key press to its
// finished row.
TEST_F(CameraPageTest, CaptureKeyQueuesACopyOfTheRubricAndTheRowTurnsDoneThroughThePump) {
  open_window(true);
  QTRY_VERIFY(!find<QLabel>("viewfinder")->pixmap().isNull());  // the preview shows frames
  pick("class_menu", QStringLiteral("Grade 7 — 7.1"));
  EXPECT_EQ(find<QComboBox>("weight_menu")->currentText(), "Writing");
  EXPECT_EQ(find<QComboBox>("weight_menu")->count(), 2);
  pick("rubric_menu", QStringLiteral("Essay rubric"));
  find<QComboBox>("student_name")->setEditText(QStringLiteral("Ann Lee"));

  press_c();
  ASSERT_EQ(items().size(), 1u);
  // A copy taken right after the capture, so the checks below compare one fixed state although the
  // live queue may already be grading the item.
  const Json queued = items()[0];
  EXPECT_EQ(queued["rubric"]["name"], "Essay rubric");
  EXPECT_EQ(queued["rubric"]["criteria"], rubric_.document()["criteria"]);
  EXPECT_EQ(queued["student_name"], "Ann Lee");
  EXPECT_EQ(queued["class_id"], class_id_);
  EXPECT_EQ(queued["class_name"], "7.1");
  EXPECT_EQ(queued["weight_category"], "Writing");
  // The assignment field was left blank, so the rubric's name takes its place.
  EXPECT_EQ(queued["assignment_name"], "Essay rubric");
  const fs::path photo = utf8_to_path(queued["image_paths"][0].get<std::string>());
  EXPECT_TRUE(fs::exists(photo));
  EXPECT_EQ(photo.parent_path().filename(), "captures");
  EXPECT_EQ(page_->caption()->text(), "Added Ann Lee to the queue.");
  EXPECT_TRUE(find<QComboBox>("student_name")->currentText().isEmpty());
  EXPECT_TRUE(find<QPushButton>("undo_button")->isEnabled());

  // An edit to the rubric on disk does not reach the queued copy.
  Json edited_doc = rubric_.document();
  edited_doc["criteria"][0]["max_points"] = 99;
  Rubric edited = edited_doc;
  save_rubric(edited);
  EXPECT_EQ(items()[0]["rubric"]["criteria"][0]["max_points"], 10);

  // Nothing here calls redraw: the window's queue pump alone brings the row up to date.
  auto status = [&] {
    // The rows are fetched afresh on each try, as a redraw may replace them. Unless there is
    // exactly one row the result is an empty string, which lets the wait below go on instead of
    // reading a row that isn't there.
    const auto rows = page_->queue_list()->rows();
    return rows.size() == 1 ? rows[0]->findChild<QLabel*>("row_status")->text() : QString();
  };
  QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Done"), 20000);
  EXPECT_NE(page_->queue_list()->rows()[0]->findChild<QLabel*>("row_score"), nullptr);
  EXPECT_EQ(page_->queue_list()->summary()->text(), "0 pending · 0 grading · 1 done · 0 error");
}

TEST_F(CameraPageTest, RubricsSharingANameEachGradeAgainstTheirOwnRecord) {
  Rubric twin = Json{{"name", "Essay rubric"}, {"criteria", {{{"name", "Ideas"}, {"max_points", 4}}}}};
  // Saved before the window opens, so both rubrics are in the menu from the start.
  const std::string twin_id = save_rubric(twin);
  open_window(false);
  auto* menu = find<QComboBox>("rubric_menu");
  ASSERT_EQ(menu->count(), 2);
  EXPECT_EQ(menu->itemText(0), "Essay rubric");
  EXPECT_EQ(menu->itemText(1), "Essay rubric (2)");
  // Each label grades against its own record, whichever the listing put first.
  std::set<std::string> ids;
  for (int row = 0; row < 2; ++row) {
    menu->setCurrentIndex(row);
    const GradingTarget target = page_->get_grading_target();
    ASSERT_TRUE(target.rubric);
    // A set, because the listing order isn't fixed. If both labels led to the same rubric it would
    // hold one id instead of two.
    ids.insert(target.rubric->id());
  }
  EXPECT_EQ(ids, (std::set<std::string>{rubric_id_, twin_id}));

  // Answer-key mode swaps the menus and renames the multi-page option.
  find<QPushButton>("mode_answer_key")->click();
  EXPECT_EQ(find<QCheckBox>("option_multi_page")->text(), "Multi-page test — combine into ONE submission");
  EXPECT_TRUE(find<QComboBox>("answer_key_menu")->isVisibleTo(page_));
  EXPECT_FALSE(menu->isVisibleTo(page_));
  // No answer key is stored, so the capture must end in a warning box.
  press_c();
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].first, "No answer key");
  EXPECT_TRUE(items().empty());
}

TEST_F(CameraPageTest, TypingCInATextFieldTypesItAndNothingIsCaptured) {
  open_window(false);
  auto* entry = find<QLineEdit>("assignment_entry");
  entry->setFocus();
  // The key goes to the field itself, where it must count as text and not as the capture shortcut.
  QTest::keyClick(entry, Qt::Key_C);
  EXPECT_EQ(entry->text(), "c");
  EXPECT_TRUE(items().empty());
  // Away from the page the key does nothing either.
  window_->show_page("home");
  QTest::keyClick(window_, Qt::Key_C);
  EXPECT_TRUE(items().empty());
}

TEST_F(CameraPageTest, MissingTargetOrKeyWarnsAndQueuesNothing) {
  // Deleted before the window opens, so the menu starts with its placeholder instead of a rubric.
  delete_rubric(rubric_id_);
  open_window(false);
  EXPECT_EQ(find<QComboBox>("rubric_menu")->currentText(), "(no rubrics yet — create one in Rubrics tab)");
  press_c();
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].first, "No rubric");
  EXPECT_EQ(messages_.shown[0].second, "Create a rubric first in the Rubrics tab.");

  save_rubric(rubric_);
  config().update([](AppConfig& c) { c.set_provider_field("custom_api_key", ""); });
  // Leaving and re-entering gives the page the occasion to pick up the rubric saved above. The
  // next press must then get past the rubric and stop at the missing key.
  window_->show_page("home");
  window_->show_page("camera");
  press_c();
  // The recorder keeps earlier boxes, so the new one is the second, at index 1.
  ASSERT_EQ(messages_.shown.size(), 2u);
  EXPECT_EQ(messages_.shown[1].first, "No API key");
  EXPECT_EQ(messages_.shown[1].second, "Add your Other OpenAI-compatible service API key in Settings first.");
  EXPECT_TRUE(items().empty());
}

TEST_F(CameraPageTest, AMissingKeyIsSaidOnEnteringWithTheChosenServiceAndAWayToSettings) {
  AppConfig stored = load_config();
  stored.set_provider_field("custom_api_key", "");
  save_config(stored);
  open_window(false);
  // Said on arriving, before anything is captured or queued.
  auto* notice = find<QWidget>("api_key_notice");
  EXPECT_TRUE(notice->isVisible());
  const QString text = find<QLabel>("api_key_notice_text")->text();
  EXPECT_TRUE(text.contains(QStringLiteral("Other OpenAI-compatible service"))) << to_std(text);
  EXPECT_FALSE(text.contains(QStringLiteral("DeepSeek"))) << to_std(text);
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_TRUE(items().empty());
  find<QPushButton>("open_settings_button")->click();
  EXPECT_EQ(window_->current_page(), "settings");

  // Upload & Grade says the same on entering.
  window_->show_page("upload");
  QWidget* upload = window_->page("upload");
  auto* upload_notice = upload->findChild<QWidget*>(QStringLiteral("api_key_notice"));
  ASSERT_NE(upload_notice, nullptr);
  EXPECT_TRUE(upload_notice->isVisible());

  // With a key, neither page says it any more.
  config().update([](AppConfig& c) { c.set_provider_field("custom_api_key", "sk-test"); });
  // isVisible is true only for a widget really on screen, so each notice is checked while its own
  // page is the current one; otherwise a hidden page would pass for the wrong reason.
  window_->show_page("camera");
  EXPECT_FALSE(notice->isVisible());
  window_->show_page("upload");
  EXPECT_FALSE(upload_notice->isVisible());
}

TEST_F(CameraPageTest, ThreeCapturesThenFinishGiveOnePaperOfThreePages) {
  open_window(false);
  find<QCheckBox>("option_detect")->setChecked(false);
  find<QCheckBox>("option_multi_page")->setChecked(true);
  EXPECT_TRUE(find<QPushButton>("capture_button")->text().endsWith("Add page  (C)"));
  EXPECT_FALSE(find<QPushButton>("finish_button")->isEnabled());
  // In multi-page mode captures collect on the page's stack, so three presses leave the queue
  // empty until Finish is clicked.
  for (int i = 0; i < 3; ++i) press_c();
  EXPECT_TRUE(items().empty());
  EXPECT_EQ(find<QLabel>("multi_page_status")->text(), "3 pages captured — ready to grade");

  // Switching multi-page off now would strand the pages: it stays on, with a warning.
  find<QCheckBox>("option_multi_page")->setChecked(false);
  EXPECT_TRUE(find<QCheckBox>("option_multi_page")->isChecked());
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].first, "Pages in progress");

  find<QPushButton>("finish_button")->click();
  ASSERT_EQ(items().size(), 1u);
  EXPECT_EQ(items()[0]["image_paths"].size(), 3u);
  // No student name was entered, so both the caption and the row title fall back to "(no name)".
  EXPECT_EQ(page_->caption()->text(), "Added (no name)'s 3-page essay to the queue.");
  EXPECT_TRUE(page_->stack().empty());
  const auto rows = page_->queue_list()->rows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]->findChild<QLabel*>("row_title")->text(), "(no name)  ·  3 pages");
}

TEST_F(CameraPageTest, PageNameReadsJoinInCaptureOrderAndBlockFinishWhilePending) {
  // Each read waits for the test's go-ahead, so the second can finish first.
  struct Gate {
    // Guards both released and finished, which the readers and the test touch from different
    // threads.
    std::mutex m;
    std::condition_variable cv;
    std::map<std::string, PageNameOutcome> released;
    int finished = 0;
  };
  // Shared, because the app keeps the reader until TearDown, after this test's local variables are
  // gone.
  auto gate = std::make_shared<Gate>();
  page_names_ = [gate](const PageNameRequest& request) {
    std::unique_lock lock(gate->m);
    const std::string key = path_to_utf8(request.photo);
    // Blocks until this very photo has an outcome. The condition is checked under the lock, so a
    // release that came before the wait isn't missed.
    gate->cv.wait(lock, [&] { return gate->released.count(key) > 0; });
    ++gate->finished;
    return gate->released[key];
  };
  auto release = [&](const fs::path& photo, PageNameOutcome o) {
    {
      std::lock_guard lock(gate->m);
      gate->released[path_to_utf8(photo)] = std::move(o);
    }
    // Both readers wait on the same condition variable, each for its own photo. Waking just one
    // could pick the reader whose photo isn't released yet, and the other would sleep on.
    gate->cv.notify_all();
  };

  open_window(false);
  find<QCheckBox>("option_multi_page")->setChecked(true);
  press_c();
  press_c();
  auto* finish = find<QPushButton>("finish_button");
  auto* new_student = find<QPushButton>("new_student_button");
  auto* toggle = find<QCheckBox>("option_multi_page");
  EXPECT_FALSE(finish->isEnabled());
  EXPECT_FALSE(new_student->isEnabled());
  EXPECT_FALSE(toggle->isEnabled());

  // Directory listings come in no fixed order, so the paths are sorted. The test relies on file
  // names sorting in order of capture: photos[0] is page 1 and photos[1] is page 2.
  const auto photos = [&] {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(app_dir_.path() / "app" / "captures")) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }();
  ASSERT_EQ(photos.size(), 2u);
  release(photos[1], {"Ann Lee", "Ann Lee", std::nullopt, ""});
  QTRY_VERIFY([&] {
    std::lock_guard lock(gate->m);
    return gate->finished == 1;
  }());
  for (int i = 0; i < 3; ++i) page_->poll_name_reads();  // page 2's read is back, but page 1 comes first
  EXPECT_TRUE(page_->stack().empty());
  // Page 1 comes back without a name, so the stack must take "Ann Lee" from page 2 and not let the
  // blank result win.
  release(photos[0], {"", "", std::nullopt, ""});
  // Both pages join now: page 1 because its read is back, page 2 because nothing ahead of it is
  // pending any more.
  QTRY_COMPARE(page_->stack().size(), 2u);
  EXPECT_EQ(page_->stack().pages, photos);
  EXPECT_EQ(page_->stack().student_name, "Ann Lee");
  EXPECT_EQ(find<QComboBox>("student_name")->currentText(), "Ann Lee");
  EXPECT_TRUE(finish->isEnabled());
  EXPECT_TRUE(new_student->isEnabled());
  EXPECT_TRUE(toggle->isEnabled());
}

TEST_F(CameraPageTest, UndoLastCancelsTheItem) {
  open_window(false);
  pick("rubric_menu", QStringLiteral("Essay rubric"));
  auto* name = find<QComboBox>("student_name");
  name->setFocus();
  name->setEditText(QStringLiteral("Ben Wu"));
  // An editable combo box takes typing in its inner line edit, so the key is sent there. As
  // press_c isn't used, the test waits for the photo itself.
  QTest::keyClick(name->lineEdit(), Qt::Key_Return);  // Return in the name box captures too
  settle_captures();
  ASSERT_EQ(items().size(), 1u);
  EXPECT_EQ(items()[0]["student_name"], "Ben Wu");
  find<QPushButton>("undo_button")->click();
  EXPECT_TRUE(items().empty());
  EXPECT_EQ(page_->caption()->text(), "Last capture removed from the queue.");
  EXPECT_FALSE(find<QPushButton>("undo_button")->isEnabled());
  EXPECT_EQ(page_->queue_list()->rows().size(), 0);
}

TEST_F(CameraPageTest, SwitchingCamerasKeepsOnePreviewTimer) {
  // Replaces the default camera before the app takes its factory. Indices 0 and 1 can be opened,
  // so the menu gets two entries and each row equals its camera index.
  camera_ = FakeCamera::with([](auto& s) { s.openable_indices = {0, 1}; });
  open_window(false);
  auto* menu = find<QComboBox>("camera_menu");
  QTRY_COMPARE(menu->count(), 2);
  // Goes to the second camera, back, and there again, so the last choice is 1, the index expected
  // in the config at the end.
  for (int row : {1, 0, 1}) {
    menu->setCurrentIndex(row);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it by hand.
    emit menu->activated(row);
    QTRY_VERIFY_WITH_TIMEOUT(page_->stream() != nullptr, 10000);
    EXPECT_EQ(page_->stream()->camera_index(), row);
  }
  // One timer at opening plus a new one for each of the three switches would make four; the page
  // must keep using a single one.
  EXPECT_EQ(page_->findChildren<QTimer*>("preview_timer").size(), 1);
  EXPECT_EQ(config().read([](const AppConfig& c) { return c.camera_index(); }), 1);
}

TEST_F(CameraPageTest, ClosingTheWindowShutsThePageDown) {
  open_window(false);
  ASSERT_TRUE(page_->preview_timer()->isActive());
  // Closing leaves app_ in place, so the page can still be examined below.
  window_->close();
  EXPECT_FALSE(page_->preview_timer()->isActive());
  EXPECT_EQ(page_->stream(), nullptr);  // the camera is let go
  EXPECT_TRUE(camera_.log().releases >= 1);
}

TEST_F(CameraPageTest, NoCameraShowsTheErrorAndTheFormStillWorks) {
  camera_ = FakeCamera::with([](auto& s) { s.openable_indices = {}; });
  // open_window would wait for a stream that never comes, so the steps are done here without that
  // wait.
  make_app(false);
  window_->show();
  page_ = dynamic_cast<CameraPage*>(window_->page("camera"));
  window_->show_page("camera");
  auto* viewfinder = find<QLabel>("viewfinder");
  // The failed opening is reported only after the page is shown, so the text is polled rather than
  // read once.
  QTRY_COMPARE_WITH_TIMEOUT(
      viewfinder->text(),
      QStringLiteral("Camera error:\nCould not open camera index 0. Check that it's not in use by "
                     "another app, and try another camera in the menu beside Capture."),
      10000);
  EXPECT_EQ(page_->stream(), nullptr);
  pick("class_menu", QStringLiteral("Grade 7 — 7.1"));
  // Picking the class fills the name list from its roster even without a camera, and Ann Lee is
  // first there.
  EXPECT_EQ(find<QComboBox>("student_name")->itemText(0), "Ann Lee");
  find<QPushButton>("capture_button")->click();  // no stream: nothing happens
  EXPECT_TRUE(items().empty());
}

}  // namespace
}  // namespace penrova::ui

namespace penrova::ui {
namespace {

TEST_F(CameraPageTest, CaptureWithNoCameraSaysThereIsNone) {
  camera_ = FakeCamera::with([](auto& s) { s.openable_indices.clear(); });
  make_app(false);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  window_->activateWindow();
  page_ = dynamic_cast<CameraPage*>(window_->page("camera"));
  ASSERT_NE(page_, nullptr);
  window_->show_page("camera");
  // Waits for the opening attempt to end, not for a stream. A press during the attempt would test
  // a camera still starting instead of one that is absent.
  QTRY_VERIFY_WITH_TIMEOUT(!page_->camera_starting(), 10000);
  press_c();
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].first, "No camera");
  EXPECT_TRUE(items().empty());
}

}  // namespace
}  // namespace penrova::ui
