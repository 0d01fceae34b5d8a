// The grading pages (Capture & Grade, and Upload & Grade beside its file
// queue) in the window sizes they open at: nothing of the form or the queue
// leaves the window, error rows grow with their text, and a queue file that
// cannot be written shows as a warning on the list.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/capture/fake_camera.h"
#include "penrova/app/application.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/gui/capture/camera_page.h"
#include "penrova/gui/design/eliding_combo.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/grading/queue_list.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/queue/queue_services.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"

namespace penrova::ui {
namespace {

using testing::FakeCamera;

// The longest names the test records carry: they must not widen the form.
constexpr const char* LONG_CLASS = "Advanced Placement English Literature and Composition, Period 3";
constexpr const char* LONG_RUBRIC = "Persuasive essay rubric with evidence, counterargument and citation criteria";
constexpr const char* LONG_KEY = "End-of-unit chemistry test: stoichiometry, molar mass and gas laws (version B)";
constexpr const char* LONG_ERROR =
    "The AI service did not answer in time, three times in a row. Check the internet connection and the "
    "service's status page, then press Grade again; nothing was lost and the photo is still in the queue.";

PagePrompts silent_prompts() {
  PagePrompts p;
  p.warning = [](const QString&, const QString&) {};
  p.info = p.warning;
  p.error = p.warning;
  p.ask = [](const QString&, const QString&, bool) { return QMessageBox::Yes; };
  return p;
}

QueueItem row_item(const char* id, const char* name, QueueStatus status) {
  QueueItem item = QueueItem::pending(id, "");
  item.set_pages({"page.jpg"});
  item.set_student_name(name);
  item.set_class_name(LONG_CLASS);
  item.set_status(status);
  return item;
}

/// One row of every kind, with the long error text.
std::pair<std::vector<QueueItem>, std::map<QueueStatus, int>> every_kind_of_row() {
  QueueItem done = row_item("d1", "Maximilian Alexander Oyelaran-Whitfield", QueueStatus::done);
  GradingResult result;
  result.set_totals(17.5, 20);
  done.set_result(result);
  done.set_history_entry_id("20250301_101500_a1b2c3");
  QueueItem error = row_item("e1", "Ben Wu", QueueStatus::error);
  error.set_error(LONG_ERROR);
  QueueItem retry = row_item("p2", "", QueueStatus::pending);
  retry.set_retry(1, "");
  return {{done, error, row_item("g1", "Chen Mei", QueueStatus::grading), retry},
          {{QueueStatus::pending, 1}, {QueueStatus::grading, 1}, {QueueStatus::done, 1}, {QueueStatus::error, 1}}};
}

class CaptureWindow {
 public:
  CaptureWindow(QSize screen, ServiceOptions services = {}, QueueItemsSource rows = every_kind_of_row,
                const char* page_key = "camera") {
    services.start_queue = false;
    services.capture_devices = camera_.factory();
    app_ = std::make_unique<Application>(
        std::move(services),
        WindowOptions{.screen_size = screen, .prompts = silent_prompts(), .queue_items = std::move(rows)});
    window().show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window()));
    window().show_page(page_key);
    page_ = window().page(page_key);
    settle();
  }

  PenrovaApp& window() { return app_->window(); }
  CameraPage& page() { return dynamic_cast<CameraPage&>(*page_); }
  AppServices& services() { return app_->services(); }

  /// Lets the deferred fits and the redraws run.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      QTest::qWait(10);
    }
  }

  template <class W>
  W* find(const char* name) {
    auto* w = page_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

 private:
  FakeCamera camera_ = FakeCamera::with([](auto& s) { s.deliver = testing::clamp_to({1280, 720}); });
  std::unique_ptr<Application> app_;
  QWidget* page_ = nullptr;
};

class CaptureLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_dirs();
    ClassRecord cls(Json{{"name", LONG_CLASS}, {"students", {"Maximilian Alexander Oyelaran-Whitfield"}}});
    save_class(cls);
    Rubric rubric = Json{{"name", LONG_RUBRIC}, {"criteria", {{{"name", "Content"}, {"max_points", 10}}}}};
    save_rubric(rubric);
    AnswerKey key = Json{{"name", LONG_KEY}, {"questions", Json::array()}};
    save_answer_key(key);
  }

  testing::TempAppDir app_dir_;
};

struct WindowCase {
  const char* name;
  QSize screen;
  bool reset_zoom;  // Ctrl+0 after opening
  QSize window;
};

// Each default window the two reference screens open, and the smaller one at
// full scale, in both grading modes.
TEST_F(CaptureLayoutTest, TheFormAndTheQueueHeaderFitTheDefaultWindowsWithoutSidewaysScrolling) {
  const WindowCase cases[] = {
      {"1366x768 at 0.71", QSize(1366, 768), false, QSize(1180, 691)},
      {"1366x768 after Ctrl+0", QSize(1366, 768), true, QSize(1180, 691)},
      {"1920x1080 at 1.0", QSize(1920, 1080), false, QSize(1180, 800)},
  };
  // Upload & Grade has the same right-hand panel, without the multi-page box.
  for (const bool upload : {false, true}) {
    for (const WindowCase& c : cases) {
      for (const bool answer_key : {false, true}) {
        SCOPED_TRACE(std::string(upload ? "upload, " : "camera, ") + c.name +
                     (answer_key ? ", answer-key mode" : ", rubric mode"));
        CaptureWindow w(c.screen, {}, every_kind_of_row, upload ? "upload" : "camera");
        EXPECT_EQ(w.window().size(), c.window);
        if (c.reset_zoom) {
          QTest::keyClick(&w.window(), Qt::Key_0, Qt::ControlModifier);
          EXPECT_DOUBLE_EQ(w.window().ui_scale(), 1.0);
        }
        if (answer_key) {
          w.find<QPushButton>("mode_answer_key")->click();
          // With the multi-page box and its two buttons showing too.
          if (!upload) w.find<QCheckBox>("option_multi_page")->setChecked(true);
        }
        w.settle();

        auto* scroll = w.find<QScrollArea>("grade_scroll");
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        // The form is no wider than what shows of it, margins included.
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
        EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
        // What shows of the form: the scroll area's viewport, inside the window.
        const QRect window_rect = w.window().rect();
        const QRect viewport(scroll->viewport()->mapTo(&w.window(), QPoint(0, 0)), scroll->viewport()->size());
        EXPECT_TRUE(window_rect.contains(viewport)) << viewport.x() << "+" << viewport.width();
        // ...and inside its card, with the scroll bar beside it, not cut off by the card's edge.
        auto* card = w.find<QWidget>("grade_card");
        const QRect card_rect(card->mapTo(&w.window(), QPoint(0, 0)), card->size());
        EXPECT_TRUE(card_rect.contains(viewport)) << viewport.right() << " vs card " << card_rect.right();
        const QScrollBar* bar = scroll->verticalScrollBar();
        if (bar->isVisible()) {
          EXPECT_TRUE(card_rect.contains(QRect(bar->mapTo(&w.window(), QPoint(0, 0)), bar->size())));
        }

        QList<QWidget*> controls;
        for (auto* b : scroll->widget()->findChildren<QAbstractButton*>()) controls.push_back(b);
        for (auto* m : scroll->widget()->findChildren<QComboBox*>()) controls.push_back(m);
        int checked = 0;
        for (QWidget* control : controls) {
          if (!control->isVisibleTo(&w.window())) continue;
          ++checked;
          const QRect r(control->mapTo(&w.window(), QPoint(0, 0)), control->size());
          EXPECT_GE(r.left(), viewport.left()) << to_std(control->objectName());
          EXPECT_LE(r.right(), viewport.right()) << to_std(control->objectName()) << " ends at " << r.right();
          EXPECT_GT(r.width(), 0) << to_std(control->objectName());
        }
        // The form's own buttons, the queue header's and the rows'.
        EXPECT_GE(checked, upload ? 15 : answer_key ? 18 : 16);
        if (answer_key && !upload) {
          EXPECT_TRUE(w.find<QWidget>("finish_button")->isVisibleTo(&w.window()));
        }
        if (upload) {
          // The file queue's controls stay inside their card, within the window.
          auto* queue_card = w.find<QWidget>("file_queue_card");
          const QRect queue_rect(queue_card->mapTo(&w.window(), QPoint(0, 0)), queue_card->size());
          EXPECT_TRUE(window_rect.contains(queue_rect));
          for (auto* b : queue_card->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(&w.window())) continue;
            const QRect r(b->mapTo(&w.window(), QPoint(0, 0)), b->size());
            EXPECT_TRUE(queue_rect.contains(r)) << to_std(b->objectName());
            EXPECT_GE(r.width(), b->minimumSizeHint().width()) << to_std(b->objectName());
          }
        }
        // A long choice is cut to the box, not the box to the choice.
        auto* menu = w.find<ElidingComboBox>(answer_key ? "answer_key_menu" : "rubric_menu");
        EXPECT_EQ(menu->currentText(), answer_key ? LONG_KEY : LONG_RUBRIC);
        EXPECT_LT(menu->fontMetrics().horizontalAdvance(menu->shown_text()), menu->width());
        EXPECT_EQ(menu->toolTip(), menu->shown_text() != menu->currentText() ? menu->currentText() : QString());
      }
    }
  }
}

TEST_F(CaptureLayoutTest, AnErrorRowGrowsWithItsWrappedMessage) {
  for (const QSize screen : {QSize(1366, 768), QSize(1920, 1080)}) {
    CaptureWindow w(screen);
    QWidget* error_row = nullptr;
    for (QWidget* row : w.page().queue_list()->rows()) {
      if (row->property("item_id").toString() == "e1") error_row = row;
    }
    ASSERT_NE(error_row, nullptr);
    auto* message = error_row->findChild<QLabel*>(QStringLiteral("row_error"));
    ASSERT_NE(message, nullptr);
    const int line = message->fontMetrics().lineSpacing();
    // At these widths the message takes at least three lines, and all of them show.
    EXPECT_GE(message->heightForWidth(message->width()), 3 * line);
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    EXPECT_TRUE(error_row->rect().contains(message->geometry())) << message->geometry().bottom();
    for (auto* b : error_row->findChildren<QPushButton*>()) {
      EXPECT_GE(b->geometry().top(), message->geometry().bottom()) << to_std(b->objectName());
      EXPECT_TRUE(error_row->rect().contains(b->geometry())) << to_std(b->objectName());
    }
  }
}

TEST_F(CaptureLayoutTest, AQueueFileThatCannotBeWrittenShowsAWarningOnTheListUntilAWriteSucceeds) {
  struct Disk {
    std::mutex mutex;
    std::optional<std::string> failure;
  };
  auto disk = std::make_shared<Disk>();
  auto set_failure = [disk](std::optional<std::string> failure) {
    std::lock_guard lock(disk->mutex);
    disk->failure = std::move(failure);
  };
  ServiceOptions options;
  options.queue_services = [disk](QueueServices& s) {
    s.save_capture_queue = [disk, real = s.save_capture_queue](const Json& items) {
      {
        std::lock_guard lock(disk->mutex);
        if (disk->failure) throw FileError(*disk->failure);
      }
      real(items);
    };
  };
  // The live queue, so the list sees the manager's revision move.
  CaptureWindow w(QSize(1920, 1080), options, QueueItemsSource{});
  QLabel* warning = w.page().queue_list()->save_warning();
  EXPECT_FALSE(warning->isVisible());

  GradeQueueManager& queue = w.services().queue();
  Rubric rubric = Json{{"name", "R"}, {"criteria", {{{"name", "C"}, {"max_points", 1}}}}};
  set_failure("No space left on device");
  const std::string id = queue.enqueue({.image_paths = {"/tmp/a.png"}, .settings = {.target = {.rubric = rubric}}});
  ASSERT_TRUE(queue.save_problem().has_value());
  QTRY_VERIFY(warning->isVisible());
  EXPECT_TRUE(
      warning->text().startsWith("Can't save the grading queue: No space left on device. Papers finished since"))
      << to_std(warning->text());
  EXPECT_TRUE(warning->text().endsWith("will be checked again after a restart.")) << to_std(warning->text());

  set_failure(std::nullopt);
  queue.remove(id);
  ASSERT_FALSE(queue.save_problem().has_value());
  QTRY_VERIFY(!warning->isVisible());
}

}  // namespace
}  // namespace penrova::ui
