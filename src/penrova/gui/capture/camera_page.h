// Capture & Grade: the viewfinder with the capture controls on the left, the
// grading form and the live grading queue on the right.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penrova/capture/camera.h"
#include "penrova/capture/capture_texts.h"
#include "penrova/capture/multi_page.h"
#include "penrova/gui/design/page.h"

class QComboBox;
class QFrame;
class QImage;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace penrova {
class CameraStartJob;
struct CameraStartResult;
}  // namespace penrova

namespace penrova::ui {

/// A photo written in the background, and its thumbnail made from the frame.
struct SavedPhoto {
  std::filesystem::path path;
  cv::Mat thumbnail;  // RGB
};

class GradePanel;
class GradingForm;
class JobPoller;
class UploadDialog;
class PageUploads;
class Card;
class QueueList;

class CameraPage : public Page {
  Q_OBJECT

 public:
  static constexpr int PREVIEW_W = 640;
  static constexpr int PREVIEW_H = 480;
  static constexpr int THUMB_W = 160;
  static constexpr int THUMB_H = 120;
  static constexpr const char* VIEWFINDER = "#0F1216";
  static constexpr int PREVIEW_MS = 66;

  CameraPage(QWidget* parent, PageContext& context);
  ~CameraPage() override;

  void on_show() override;
  /// Stops the preview timer, lets go of the camera and cancels the page's
  /// background jobs (window close).
  void shutdown() override;

  /// Every path that queues work asks for its target here: exactly one record,
  /// or (nothing, nothing) after the "No rubric" / "No answer key" warning.
  GradingTarget get_grading_target();
  /// The class behind the class menu's choice; nothing for "No class (quick grade)".
  std::optional<std::string> selected_class_id() const;

  /// Lists the cameras and opens the configured one in the background; the
  /// outcome arrives through the page's job poller. Replaces a running preview timer.
  void start_camera();

  // ---- actions (also reached by the buttons and keys) ----
  void capture();
  void handle_capture_key();
  void finish_and_grade();
  void new_student();
  void undo_last();
  /// "Upload file": the target and key checks, the open-files dialog, then the upload dialog.
  void upload_file();
  /// The upload dialog for `paths`, shown without waiting; "Grade these" starts the upload.
  UploadDialog* open_upload_dialog(std::vector<std::filesystem::path> paths);
  /// Redraws the queue list from the queue.
  void redraw_queue();
  /// One preview tick (the 66 ms timer calls this): shows the newest frame
  /// when one has arrived since the last tick and this page is showing.
  void preview_tick();
  /// Scales the newest frame to the viewfinder and shows it; false without a frame.
  bool show_latest_frame();
  /// Hands the page-name reads whose turn has come to the stack (called as
  /// each read's job ends).
  void poll_name_reads();

  const MultiPageStack& stack() const { return stack_; }
  const std::optional<std::string>& last_queued_id() const { return last_queued_id_; }
  CameraStream* stream() const { return stream_.get(); }
  QTimer* preview_timer() const { return preview_timer_; }
  QueueList* queue_list() const { return queue_list_; }
  /// Whether the camera is still being opened.
  bool camera_starting() const { return start_job_ != nullptr; }
  PageUploads* uploads() const { return uploads_; }
  QLabel* caption() const { return caption_; }
  JobPoller* jobs() const { return poller_; }
  /// True while a captured photo is still being written.
  bool saving_photos() const { return photos_saving_ > 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  /// Fits the viewfinder (4:3, at most PREVIEW_W x PREVIEW_H) into the card's
  /// spare space, and puts the upload and undo buttons on a second row when
  /// the card is too narrow for one.
  void fit_left_panel();
  void build();
  QWidget* build_left_panel();
  QWidget* build_right_panel();
  void build_multi_page_box(QWidget* parent, QVBoxLayout* column);
  void set_caption(const QString& text);
  void build_uploads();
  void show_reading(bool reading);

  void stop_camera();
  void on_camera_chosen(int menu_row);
  void on_camera_started(const std::shared_ptr<CameraStartJob>& job, CameraStartResult* result);

  bool check_api_key();
  /// Queues the multi-page paper `pages`.
  void enqueue_paper(GradingTarget target, std::vector<std::filesystem::path> pages, const CaptureForm& form);
  /// What follows a paper joining the queue: the caption, and "Undo last" for it.
  void queued_paper(const std::string& item_id, const QString& caption);
  void show_thumbnail(const QImage& image);
  /// Encodes and writes `frame` as a new capture in the background, then runs
  /// `then` there too (may be empty).
  JobHandle<SavedPhoto> write_photo(cv::Mat frame, std::function<void(const SavedPhoto&)> then = {});
  void add_page_photo(cv::Mat frame);
  void add_to_stack(const std::filesystem::path& photo, const std::string& prefix = {});
  void handle_stack_photo(const PageNameReads::Ready& ready);
  void start_name_read(const std::filesystem::path& photo);
  void on_multi_page_toggled(bool on);
  void update_multi_page_status();
  void update_stack_actions();

  PagePrompts prompts_;
  JobPoller* poller_ = nullptr;

  // camera
  std::shared_ptr<CameraStream> stream_;
  std::shared_ptr<CameraStartJob> start_job_;
  std::uint64_t shown_serial_ = 0;
  QTimer* preview_timer_ = nullptr;
  bool camera_started_once_ = false;

  // capture state
  std::optional<std::string> last_queued_id_;
  MultiPageStack stack_;
  PageNameReads name_reads_;
  int photos_saving_ = 0;  // captured, still being written in the background
  JobHandle<SavedPhoto> last_write_;

  // left panel
  QGridLayout* grid_ = nullptr;
  QWidget* capture_card_ = nullptr;
  QLabel* capture_title_ = nullptr;
  QGridLayout* controls_ = nullptr;
  bool narrow_controls_ = false;
  QWidget* viewfinder_slot_ = nullptr;
  QLabel* viewfinder_ = nullptr;
  QComboBox* camera_menu_ = nullptr;
  QPushButton* capture_button_ = nullptr;
  QPushButton* upload_button_ = nullptr;
  QPushButton* undo_button_ = nullptr;
  QLabel* thumbnail_ = nullptr;
  QLabel* caption_ = nullptr;

  // right panel
  GradePanel* grade_panel_ = nullptr;
  GradingForm* form_ = nullptr;
  QFrame* multi_page_box_ = nullptr;
  QLabel* multi_page_status_ = nullptr;
  QPushButton* finish_button_ = nullptr;
  QPushButton* new_student_button_ = nullptr;
  QueueList* queue_list_ = nullptr;
  PageUploads* uploads_ = nullptr;
};

}  // namespace penrova::ui
