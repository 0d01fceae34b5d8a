/*
 * Gives the capture page a drawn document camera and an invented queue, and registers the states
 * that show them. Two flags join the parts: the device factory and the queue source read them each
 * time they are called, while the states switch them and then start the camera or redraw the list.
 * The paper camera stays chosen once a state has asked for it, but leave() turns the sample rows
 * off again, so the live queue returns.
 */
#include "tools/camera_screenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "penrova/app/app_window.h"
#include "penrova/gui/capture/camera_page.h"
#include "penrova/gui/design/qt_convert.h"
#include "tools/screenshot_states.h"

namespace penrova::ui {

namespace {

// Switched by the states below; the tool is single-threaded apart from the
// camera reader, which only ever reads the factory it was given.
bool g_paper_camera = false;
// Changing this alone alters nothing on screen: redraw_queue() has to follow, as it does in the
// states and in leave().
bool g_sample_rows = false;

/// A still "document camera": a page of ruled paper with a few lines of
/// writing on a dark desk, delivered at whatever mode is asked for.
class PaperOnDesk final : public CaptureDevice {
 public:
  // Ignores both arguments and succeeds; from here until release(), read() delivers frames.
  bool open(int, int) override { return open_ = true; }
  bool is_opened() const override { return open_; }
  // Accepts every property but stores only the width and the height, the two values that shape the
  // picture.
  bool set(int prop, double value) override {
    if (prop == cv::CAP_PROP_FRAME_WIDTH) width_ = static_cast<int>(value);
    if (prop == cv::CAP_PROP_FRAME_HEIGHT) height_ = static_cast<int>(value);
    return true;
  }
  double get(int prop) const override { return prop == cv::CAP_PROP_FRAME_WIDTH ? width_ : height_; }
  // Draws the whole picture again on each call, with the paper placed in proportion to the frame.
  // Colours are in OpenCV's blue, green, red order, so (214, 190, 170) is a pale blue rule.
  bool read(cv::Mat& frame) override {
    if (!open_) return false;
    // Each side is capped on its own: a request for 3840 x 2160 yields a 1920 x 1080 frame.
    const int w = std::min(width_, 1920), h = std::min(height_, 1080);
    frame.create(h, w, CV_8UC3);
    frame.setTo(cv::Scalar(38, 44, 52));
    // Whole-number percentages: at 1920 x 1080 the paper starts at (537, 64) and is 844 wide and
    // 950 high.
    const cv::Rect paper(w * 28 / 100, h * 6 / 100, w * 44 / 100, h * 88 / 100);
    cv::rectangle(frame, paper, cv::Scalar(236, 242, 245), cv::FILLED);
    for (int y = paper.y + paper.height / 8; y < paper.br().y - 10; y += paper.height / 18) {
      cv::line(frame, {paper.x + 12, y}, {paper.br().x - 12, y}, cv::Scalar(214, 190, 170), 1, cv::LINE_AA);
    }
    // Text sizes and offsets are written for a height of 1080 and shrink with the frame; at 540
    // the factor is 0.5.
    const double s = h / 1080.0;
    cv::putText(frame, "Name: Ann Lee   Class 7.1", {paper.x + 30, paper.y + int(70 * s)},
                cv::FONT_HERSHEY_SCRIPT_SIMPLEX, 1.1 * s, cv::Scalar(120, 60, 30), 2, cv::LINE_AA);
    const char* lines[] = {"My summer holiday", "Last summer I went to the", "seaside with my family. We",
                           "swimmed every day and ate", "ice cream on the beach."};
    int y = paper.y + int(170 * s);
    for (const char* line : lines) {
      cv::putText(frame, line, {paper.x + 30, y}, cv::FONT_HERSHEY_SCRIPT_SIMPLEX, 1.2 * s, cv::Scalar(110, 50, 20), 2,
                  cv::LINE_AA);
      y += paper.height / 9;
    }
    QThread::msleep(30);  // about the pace of a real camera
    return true;
  }
  void release() override { open_ = false; }

 private:
  bool open_ = false;
  int width_ = 1920;
  int height_ = 1080;
};

// The page paths are placeholders: 3 pages means three copies of "page.jpg", so only their number
// tells rows apart.
QueueItem row_item(const char* id, const char* name, const char* cls, int pages, QueueStatus status) {
  QueueItem item = QueueItem::pending(id, "");
  item.set_pages(std::vector<std::string>(static_cast<std::size_t>(pages), "page.jpg"));
  item.set_student_name(name);
  item.set_class_name(cls);
  item.set_auto_detect_name(true);
  item.set_status(status);
  return item;
}

// The counts at the end are written by hand and must match the rows: p1 and p2 are pending, and
// g1, d1 and e1 have one status each. Change both together when adding a row.
std::pair<std::vector<QueueItem>, std::map<QueueStatus, int>> sample_queue() {
  QueueItem done = row_item("d1", "Ann Lee", "7.1", 2, QueueStatus::done);
  GradingResult result;
  result.set_totals(17.5, 20);
  done.set_result(result);
  done.set_history_entry_id("20250301_101500_a1b2c3");
  QueueItem error = row_item("e1", "Ben Wu", "7.1", 1, QueueStatus::error);
  error.set_error("The AI service did not answer in time. Try again in a minute.");
  QueueItem retry = row_item("p2", "", "", 1, QueueStatus::pending);
  retry.set_retry(1, "");
  // Queue order is oldest first; the list shows newest first.
  std::vector<QueueItem> items = {done, error, row_item("g1", "Chen Mei", "7.1", 1, QueueStatus::grading), retry,
                                  row_item("p1", "David Park", "", 3, QueueStatus::pending)};
  return {items,
          {{QueueStatus::pending, 2}, {QueueStatus::grading, 1}, {QueueStatus::done, 1}, {QueueStatus::error, 1}}};
}

CameraPage* camera_page(PenrovaApp& window) { return dynamic_cast<CameraPage*>(window.page("camera")); }

// Waits until the page has really shown a frame, or five seconds have passed, so that the
// viewfinder is not photographed empty.
void show_fake_camera(PenrovaApp& window) {
  CameraPage* page = camera_page(window);
  if (page == nullptr) return;
  // Must come before start_camera(), since the factory picks the device by this flag. A page that
  // already has a stream keeps the device it has.
  g_paper_camera = true;
  if (page->stream() == nullptr) page->start_camera();
  QElapsedTimer clock;
  clock.start();
  auto* viewfinder = page->findChild<QLabel*>(QStringLiteral("viewfinder"));
  while (clock.elapsed() < 5000) {
    // Each round asks for a new frame, then lets Qt handle its events; the short sleep leaves time
    // for the camera reader's thread.
    page->preview_tick();
    if (page->stream() != nullptr && page->show_latest_frame()) break;
    QApplication::processEvents();
    QThread::msleep(10);
  }
  (void)viewfinder;
}

// Clears the flag before redrawing, so that the redraw already takes the live items. The camera is
// left running.
void leave(PenrovaApp& window) {
  g_sample_rows = false;
  if (CameraPage* page = camera_page(window)) {
    page->redraw_queue();
    page->caption()->setText(qstr(NO_PHOTOS_CAPTION));
    if (auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("grade_scroll")))
      scroll->verticalScrollBar()->setValue(0);
  }
}

}  // namespace

// The flag is read when the factory runs, not when it is handed out, so a state can still change
// the device after the window is built.
CaptureDeviceFactory screenshot_camera_devices() {
  return []() -> std::unique_ptr<CaptureDevice> {
    if (g_paper_camera) return std::make_unique<PaperOnDesk>();
    return make_opencv_device();
  };
}

// `live` is asked again on every call, so the manager may appear or go away later; a null one
// gives an empty list and no counts.
QueueItemsSource screenshot_queue_items(std::function<GradeQueueManager*()> live) {
  return [live = std::move(live)]() -> std::pair<std::vector<QueueItem>, std::map<QueueStatus, int>> {
    if (g_sample_rows) return sample_queue();
    GradeQueueManager* queue = live();
    if (queue == nullptr) return {};
    return {queue->get_items(), queue->counts()};
  };
}

void register_camera_screenshot_states() {
  register_screenshot_state({"camera", "live",
                             [](PenrovaApp& window) {
                               show_fake_camera(window);
                               g_sample_rows = true;
                               if (CameraPage* page = camera_page(window)) {
                                 page->redraw_queue();
                                 page->caption()->setText(QStringLiteral("Added David Park to the queue."));
                                 // The rows sit below the form: scroll them into the picture.
                                 if (auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("grade_scroll"))) {
                                   // The scroll bar's maximum follows the size of the content, and
                                   // the rows are only just added. Layout, size and pending events
                                   // are therefore settled first; otherwise the maximum could
                                   // still be the old one and the rows stay out of the picture.
                                   scroll->widget()->layout()->activate();
                                   scroll->widget()->resize(
                                       scroll->widget()->sizeHint().expandedTo(QSize(scroll->viewport()->width(), 0)));
                                   QApplication::processEvents();
                                   scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                                 }
                               }
                             },
                             leave});
  // The same rows with the form in answer-key mode.
  register_screenshot_state({"camera", "answer_key",
                             [](PenrovaApp& window) {
                               CameraPage* page = camera_page(window);
                               if (page == nullptr) return;
                               // Clicking the button runs the page's own handler, as a user's
                               // click would. Leaving clicks the rubric button before the shared
                               // cleanup.
                               page->findChild<QPushButton*>(QStringLiteral("mode_answer_key"))->click();
                               g_sample_rows = true;
                               page->redraw_queue();
                             },
                             [](PenrovaApp& window) {
                               if (CameraPage* page = camera_page(window)) {
                                 page->findChild<QPushButton*>(QStringLiteral("mode_rubric"))->click();
                               }
                               leave(window);
                             }});
  register_screenshot_state({"camera", "multi_page",
                             [](PenrovaApp& window) {
                               // This state never turns the sample rows on, so leaving it only has
                               // to untick the box.
                               show_fake_camera(window);
                               CameraPage* page = camera_page(window);
                               if (page == nullptr) return;
                               page->findChild<QCheckBox*>(QStringLiteral("option_multi_page"))->setChecked(true);
                             },
                             [](PenrovaApp& window) {
                               if (CameraPage* page = camera_page(window)) {
                                 page->findChild<QCheckBox*>(QStringLiteral("option_multi_page"))->setChecked(false);
                               }
                             }});
}

}  // namespace penrova::ui
