// Capture & Grade: the viewfinder with the capture controls on the left, the
// grading form and the live grading queue on the right. The Upload & Grade
// page is this page with the camera switched off (see the protected ctor).
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "penrova/camera/camera.h"
#include "penrova/capture/capture_texts.h"
#include "penrova/capture/menu_labels.h"
#include "penrova/capture/multi_page.h"
#include "penrova/ui/page.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QShortcut;
class QTimer;
class QVBoxLayout;

namespace penrova {
class CameraStartJob;
}

namespace penrova::ui {

class QueueList;
class ThemeManager;

/// The modal boxes the grading pages show; replaceable so tests can answer them.
struct PagePrompts {
  std::function<void(const QString& title, const QString& text)> warning;
  std::function<void(const QString& title, const QString& text)> info;
  std::function<void(const QString& title, const QString& text)> error;
  /// Yes / no (/ cancel when `with_cancel`); returns the button pressed.
  std::function<QMessageBox::StandardButton(const QString& title, const QString& text, bool with_cancel)> ask;

  /// Real message boxes over `parent`.
  static PagePrompts message_boxes(QWidget* parent);
};

class CameraPage : public Page {
  Q_OBJECT

 public:
  static constexpr int PREVIEW_W = 640;
  static constexpr int PREVIEW_H = 480;
  static constexpr int THUMB_W = 160;
  static constexpr int THUMB_H = 120;
  static constexpr const char* VIEWFINDER = "#0F1216";
  static constexpr int PREVIEW_MS = 66;
  static constexpr int NAME_READ_POLL_MS = 150;

  CameraPage(QWidget* parent, PenrovaApp* app);
  ~CameraPage() override;

  void on_show() override;

  /// Stops the preview timer and releases the camera (window close).
  void shutdown();

  // ---- the page's two class-level settings ----
  const std::string& page_key() const { return page_key_; }
  bool camera_enabled() const { return camera_enabled_; }

  /// Every path that queues work asks for its target here: exactly one record,
  /// or (nothing, nothing) after the "No rubric" / "No answer key" warning.
  GradingTarget get_grading_target();
  /// The class behind the class menu's choice; nothing for "No class (quick grade)".
  std::optional<std::string> selected_class_id() const;

  /// Lists the cameras and opens the configured one on a background thread;
  /// the preview timer picks up the outcome. Replaces a running preview timer.
  void start_camera();

  // ---- actions (also reached by the buttons and keys) ----
  void capture();
  void handle_capture_key();
  void finish_and_grade();
  void new_student();
  void undo_last();
  /// Redraws the queue list from the queue.
  void redraw_queue();
  /// One preview tick (the 66 ms timer calls this): shows the newest frame
  /// when one has arrived since the last tick and this page is showing.
  void preview_tick();
  /// Scales the newest frame to the viewfinder and shows it; false without a frame.
  bool show_latest_frame();
  /// One poll of the page-name reads (the 150 ms timer calls this).
  void poll_name_reads();

  void set_prompts(PagePrompts prompts) { prompts_ = std::move(prompts); }
  const MultiPageStack& stack() const { return stack_; }
  const std::optional<std::string>& last_queued_id() const { return last_queued_id_; }
  CameraStream* stream() const { return stream_.get(); }
  QTimer* preview_timer() const { return preview_timer_; }
  QueueList* queue_list() const { return queue_list_; }
  QLabel* caption() const { return caption_; }

  /// Test and screenshot hook: the capture device every camera page opens
  /// (nullptr: the real OpenCV device).
  static void set_capture_device_factory_for_tests(CaptureDeviceFactory factory);
  /// Test hook: what a multi-page photo's page-name read does (nullptr: the AI read).
  using NameReader =
      std::function<PageNameOutcome(const std::filesystem::path& photo, const std::optional<std::string>& class_id)>;
  static void set_name_reader_for_tests(NameReader reader);

 protected:
  /// The Upload & Grade page passes its own key and `camera_enabled` false:
  /// no viewfinder, no capture keys, no multi-page option, no keyboard hint.
  CameraPage(QWidget* parent, PenrovaApp* app, std::string page_key, bool camera_enabled);

  /// Puts `panel` into the grid's left cell (the Upload & Grade page's file
  /// queue); with the camera enabled the cell holds the viewfinder card.
  void set_left_panel(QWidget* panel);
  QWidget* build_right_panel();
  /// Writes a progress message into the page's status line.
  void set_caption(const QString& text);
  /// The label that serves as the status line when the camera panel is absent.
  void set_status_label(QLabel* label) { caption_ = label; }
  ThemeManager& theme() const;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  /// Fits the viewfinder (4:3, at most PREVIEW_W x PREVIEW_H) into the card's
  /// spare space, and puts the upload and undo buttons on a second row when
  /// the card is too narrow for one.
  void fit_left_panel();
  /// Keeps the right column at least as wide as the form needs, so nothing
  /// of it is cut off in a small window.
  void fit_right_panel();
  void build();
  QWidget* build_left_panel();
  void build_form(QWidget* parent, QVBoxLayout* column);
  void build_options(QWidget* parent, QVBoxLayout* column);
  void build_multi_page_box(QWidget* parent, QVBoxLayout* column);
  void build_queue_header(QWidget* parent, QVBoxLayout* column);

  void refresh_class_menu();
  void refresh_weight_menu();
  void refresh_student_names();
  void refresh_rubric_menu();
  void refresh_answer_key_menu();
  void set_mode_answer_key(bool answer_key);

  void stop_camera();
  void on_camera_chosen(int menu_row);
  void take_camera_start_result();

  bool check_api_key();
  CaptureForm read_form() const;
  std::string typed_name() const;
  void enqueue_paper(GradingTarget target, std::vector<std::filesystem::path> pages, bool multi_page);
  void clear_name_box();
  void show_thumbnail(const std::filesystem::path& photo);
  void add_to_stack(const std::filesystem::path& photo, const std::string& prefix = {});
  void handle_stack_photo(const PageNameReads::Ready& ready);
  void start_name_read(const std::filesystem::path& photo);
  void on_multi_page_toggled(bool on);
  void update_multi_page_status();
  void update_stack_actions();

  std::string page_key_;
  bool camera_enabled_;
  PagePrompts prompts_;

  // camera
  std::shared_ptr<CameraStream> stream_;
  std::shared_ptr<CameraStartJob> start_job_;
  std::uint64_t shown_serial_ = 0;
  QTimer* preview_timer_ = nullptr;
  bool camera_started_once_ = false;
  bool filling_camera_menu_ = false;

  // capture state
  std::optional<std::string> last_queued_id_;
  MultiPageStack stack_;
  PageNameReads name_reads_;
  QTimer* name_read_timer_ = nullptr;

  // lookups rebuilt by the menu refreshes
  MenuLookup class_lookup_;
  MenuLookup rubric_lookup_;
  MenuLookup answer_key_lookup_;

  // left panel
  QGridLayout* grid_ = nullptr;
  QWidget* capture_card_ = nullptr;
  QLabel* capture_title_ = nullptr;
  QGridLayout* controls_ = nullptr;
  bool narrow_controls_ = false;
  QScrollArea* grade_scroll_ = nullptr;
  QWidget* viewfinder_slot_ = nullptr;
  QLabel* viewfinder_ = nullptr;
  QComboBox* camera_menu_ = nullptr;
  QPushButton* capture_button_ = nullptr;
  QPushButton* upload_button_ = nullptr;
  QPushButton* undo_button_ = nullptr;
  QLabel* thumbnail_ = nullptr;
  QLabel* caption_ = nullptr;

  // form
  QComboBox* class_menu_ = nullptr;
  QLineEdit* assignment_entry_ = nullptr;
  QComboBox* weight_menu_ = nullptr;
  QPushButton* mode_rubric_ = nullptr;
  QPushButton* mode_answer_key_ = nullptr;
  QWidget* rubric_row_ = nullptr;
  QWidget* answer_key_row_ = nullptr;
  QComboBox* rubric_menu_ = nullptr;
  QComboBox* answer_key_menu_ = nullptr;
  QComboBox* student_name_ = nullptr;
  QCheckBox* option_detect_ = nullptr;
  QCheckBox* option_handwriting_ = nullptr;
  QCheckBox* option_multi_page_ = nullptr;
  QCheckBox* option_excel_ = nullptr;
  QFrame* multi_page_box_ = nullptr;
  QLabel* multi_page_status_ = nullptr;
  QPushButton* finish_button_ = nullptr;
  QPushButton* new_student_button_ = nullptr;
  QueueList* queue_list_ = nullptr;
};

}  // namespace penrova::ui
