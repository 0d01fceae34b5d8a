// The History page's test fixture: the real window on the offscreen
// platform over a temporary data folder, a local fake AI service, recorded
// boxes, and helpers that save entries and page images.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "core/capture/fake_camera.h"
#include "fakes/lib/fake_ai_service.h"
#include "gui/support/recorded_prompts.h"
#include "penrova/app/application.h"
#include "penrova/gui/design/eliding_label.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/history/history_list_model.h"
#include "penrova/gui/history/history_page.h"
#include "penrova/gui/history/page_viewer.h"
#include "penrova/history/detail_view.h"
#include "penrova/history/history_texts.h"
#include "penrova/history/viewer_zoom.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"

namespace penrova::ui {

namespace hv = history_view;

// Drives the real window's history page against a fake AI service, keeping the Qt event loop
// running while background work finishes. SetUp stores the configuration and one rubric, and tests
// then save entries and page images under a temporary application folder. open() builds the
// application from that state, so it comes before any helper that reads page_. select() and
// show_history() end in settle(), so checks after them see a page that is no longer busy.
inline constexpr int WAIT_MS = 10000;

/// Runs the event loop until `done` holds; false when WAIT_MS pass first.
/// (QTRY_* report to QtTest, which a GoogleTest run never reads.)
template <class Done>
bool wait_for(Done done) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the clock, so one that already holds returns true without
  // running an event. Between tests qWait() processes events, which lets results queued for this
  // thread arrive.
  while (!done()) {
    if (timer.elapsed() > WAIT_MS) return false;
    QTest::qWait(5);
  }
  return true;
}

class HistoryPageTest : public ::testing::Test {
 protected:
  // Runs before a test can call open(), so the application starts with the fake service
  // configured. The handler builds each completion from the request it receives, and rubric_id_ is
  // kept for save_entry() to link its entries to.
  void SetUp() override {
    ai_.set_handler(
        [](const testing::RecordedRequest& r) { return testing::FakeReply::completion(testing::plausible_answer(r)); });
    ensure_dirs();
    AppConfig config = load_config();
    testing::use_fake_service(config, ai_.base_url());
    save_config(config);
    Rubric rubric =
        Json{{"name", "Essay rubric"},
             {"criteria", {{{"name", "Content"}, {"max_points", 10}}, {{"name", "Grammar"}, {"max_points", 5}}}}};
    rubric_id_ = save_rubric(rubric);
  }

  // Destroys the application while save_to_ and the proposed_ strings still exist, since the save
  // chooser installed by open() writes to them through `this`.
  void TearDown() override { app_.reset(); }

  // A failed ASSERT here leaves only open(), not the calling test, and page_ may then still be
  // null.
  void open(bool start_queue = false, QSize screen = QSize(1920, 1080), QueueItemsSource rows = {}) {
    app_ = std::make_unique<Application>(
        ServiceOptions{.start_queue = start_queue, .capture_devices = camera_.factory()},
        WindowOptions{.screen_size = screen, .prompts = messages_.prompts(), .queue_items = std::move(rows)});
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    page_ = dynamic_cast<HistoryPage*>(window().page("history"));
    ASSERT_NE(page_, nullptr);
    // real_save_dialogs_ is read only here, so a test sets it before open(). The chooser returns
    // an empty path while save_to_ is empty. Otherwise it joins the two: "/tmp/out" and "a.pdf"
    // give "/tmp/out/a.pdf".
    if (!real_save_dialogs_)
      page_->set_save_chooser([this](const QString&, const QString& proposed, const QString& filter) {
        proposed_name_ = proposed;
        proposed_filter_ = filter;
        return save_to_.empty() ? QString() : path_to_qstr(save_to_ / to_std(proposed).c_str());
      });
    show_history();
  }

  void show_history() {
    window().show_page("history");
    settle();
  }

  /// Waits for the background reads the page started.
  void settle() {
    ASSERT_TRUE(wait_for([&] { return !page_->busy(); }));
  }

  PenrovaApp& window() { return app_->window(); }

  /// A page image of `size`, written under the application folder.
  std::string page_image(const std::string& name, QSize size = QSize(400, 560), QColor color = Qt::white) {
    // The image format follows the suffix of `name`, so it needs one Qt can write, such as ".png".
    // A failed save is recorded but the path is still returned.
    const std::filesystem::path path = app_dir_.path() / "pages" / name;
    std::filesystem::create_directories(path.parent_path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    EXPECT_TRUE(image.save(path_to_qstr(path)));
    return path_to_utf8(path);
  }

  std::string save_entry(const std::string& student, Json result, std::vector<std::string> pages = {},
                         Json previous = Json::array(), const std::string& id = "") {
    HistoryEntry entry = HistoryEntry::graded_paper();
    entry.set_id(id);
    entry.set_student_name(student);
    entry.set_rubric_name("Essay rubric");
    entry.set_rubric_id(rubric_id_);
    entry.set_pages(pages);
    entry.set_result(GradingResult(std::move(result)));
    entry.set_timestamp("2025-10-13T09:00:00");
    if (!previous.empty()) {
      // An entry regraded before: its earlier results are carried the way a regrade carries them.
      for (const Json& earlier : previous) {
        // The copy keeps the student, rubric and pages, so an earlier result differs only in score
        // and time. A regrade count of 0 gives 2025-10-01 and 1 gives 2025-10-02, both before the
        // entry's own 2025-10-13. The fixed zero leaves room for one digit.
        HistoryEntry replaced = entry;
        replaced.set_result(GradingResult(earlier));
        replaced.set_timestamp("2025-10-0" + std::to_string(entry.regraded_count() + 1) + "T08:30:00");
        entry.carry_results_of(replaced);
      }
    }
    return save_history_entry(entry);
  }

  static Json result(double awarded, double possible, const char* feedback = "Clear ideas.") {
    // Both totals repeat the single criterion's numbers: result(8, 10) scores Content 8 of 10 and
    // the paper 8 of 10.
    return Json{
        {"criteria_scores",
         {{{"name", "Content"}, {"points_awarded", awarded}, {"max_points", possible}, {"feedback", feedback}}}},
        {"total_awarded", awarded},
        {"total_possible", possible},
        {"overall_feedback", "Keep going."},
        {"flags", "Page 2 is faint."},
        {"transcription", "I goed to the park."}};
  }

  template <class W>
  W* find(const char* name) const {
    // A missing widget is recorded as a failure and returned as null. text_of() and header_text()
    // use the result unchecked, so their names must exist.
    auto* w = page_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString text_of(const char* label) const { return find<QLabel>(label)->text(); }
  QString header_text() const { return find<ElidingLabel>("history_detail_header")->full_text(); }
  QString row_text(int row) const { return page_->model()->index(row).data().toString(); }

  void select(const std::string& id) {
    page_->select_entry_by_id(id);
    settle();
    ASSERT_NE(page_->selected(), nullptr);
    ASSERT_EQ(page_->selected()->id(), id);
  }

  testing::TempAppDir app_dir_;
  testing::FakeAiService ai_;
  testing::FakeCamera camera_ = testing::FakeCamera::with([](auto& s) { s.deliver = testing::clamp_to({640, 480}); });
  RecordedPrompts messages_;
  std::unique_ptr<Application> app_;
  HistoryPage* page_ = nullptr;
  std::string rubric_id_;
  std::filesystem::path save_to_;
  bool real_save_dialogs_ = false;  // the page's own save dialogs, not the recorded chooser
  QString proposed_name_, proposed_filter_;
};

}  // namespace penrova::ui
