/*
 * Builds the grading page, fills its menus from stored records and runs the camera preview.
 * Showing the page rebuilds the class, rubric, answer key and name lists, then launches the camera
 * the first time. The launch is a start job that the preview timer polls; once it delivers a
 * stream, the same timer draws new frames into the viewfinder. Label lookups are rebuilt together
 * with their menus, so the text shown in a menu can be turned into a record id, and the record
 * itself is loaded only when needed.
 */
#include "penrova/pages/camera_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include "penrova/camera/camera_start.h"
#include "penrova/pages/queue_list.h"
#include "penrova/queue_manager/queue_manager.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "penrova/ui/app_window.h"
#include "penrova/ui/icons.h"
#include "penrova/ui/qt_convert.h"
#include "penrova/ui/theme.h"

namespace penrova::ui {

using namespace theme;

namespace {

// The function-local static is built on first use, and returning a reference lets the setter and
// start_camera share it. While it is empty, start_camera takes the OpenCV device.
CaptureDeviceFactory& device_factory_override() {
  static CaptureDeviceFactory factory;
  return factory;
}

// Signals are blocked so the clearing and refilling do not look like user choices; callers must
// therefore refresh dependent widgets themselves. A choice that is absent falls back to the first
// row: with values A and B and choice C, findText gives -1 and row 0 is selected.
void set_menu_values(QComboBox* menu, const std::vector<std::string>& values, const std::string& choice) {
  const QSignalBlocker block(menu);
  menu->clear();
  for (const std::string& v : values) menu->addItem(qstr(v));
  const int row = menu->findText(qstr(choice));
  menu->setCurrentIndex(row >= 0 ? row : 0);
}

}  // namespace

// Each closure keeps the bare parent pointer, so the prompts must not be used after that widget is
// gone.
PagePrompts PagePrompts::message_boxes(QWidget* parent) {
  PagePrompts p;
  p.warning = [parent](const QString& title, const QString& text) { QMessageBox::warning(parent, title, text); };
  p.info = [parent](const QString& title, const QString& text) { QMessageBox::information(parent, title, text); };
  p.error = [parent](const QString& title, const QString& text) { QMessageBox::critical(parent, title, text); };
  p.ask = [parent](const QString& title, const QString& text, bool with_cancel) {
    const auto buttons =
        with_cancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel : QMessageBox::Yes | QMessageBox::No;
    return QMessageBox::question(parent, title, text, buttons);
  };
  return p;
}

void CameraPage::set_capture_device_factory_for_tests(CaptureDeviceFactory factory) {
  device_factory_override() = std::move(factory);
}

CameraPage::CameraPage(QWidget* parent, PenrovaApp* app) : CameraPage(parent, app, "camera", true) {}

CameraPage::CameraPage(QWidget* parent, PenrovaApp* app, std::string page_key, bool camera_enabled)
    : Page(parent, app), page_key_(std::move(page_key)), camera_enabled_(camera_enabled) {
  setObjectName(qstr(page_key_ + "_page"));
  prompts_ = PagePrompts::message_boxes(this);
  build();
  app->queue_manager().add_listener([this] { redraw_queue(); });

  // Created idle: start_name_read starts it, and poll_name_reads stops it once no read is
  // outstanding.
  name_read_timer_ = new QTimer(this);
  name_read_timer_->setInterval(NAME_READ_POLL_MS);
  connect(name_read_timer_, &QTimer::timeout, this, &CameraPage::poll_name_reads);

  if (camera_enabled_) {
    // "c" anywhere in the window captures; a text field with the focus keeps
    // its own keys (handle_capture_key checks that too).
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_C), QKeySequence(Qt::SHIFT | Qt::Key_C)}) {
      // Qt treats C and Shift+C as different sequences, hence one shortcut for each. The context
      // is application-wide, so the key also fires while another page is showing, and
      // handle_capture_key has to compare the current page.
      auto* shortcut = new QShortcut(keys, app);
      shortcut->setContext(Qt::ApplicationShortcut);
      connect(shortcut, &QShortcut::activated, this, &CameraPage::handle_capture_key);
    }
  }
}

// Harmless after an explicit shutdown: the job and stream are already empty, so nothing is stopped
// twice or waited for.
CameraPage::~CameraPage() { shutdown(); }

ThemeManager& CameraPage::theme() const { return app()->theme(); }

// ------------------------------------------------------------------ layout ---

void CameraPage::build() {
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(0);
  // Spare width is shared 3 to 2, so a 1000 pixel page gives about 600 to the left and 400 to the
  // right unless a minimum width forces otherwise.
  grid_->setColumnStretch(0, 3);
  grid_->setColumnStretch(1, 2);
  grid_->setRowStretch(0, 1);
  if (camera_enabled_) grid_->addWidget(build_left_panel(), 0, 0);
  grid_->addWidget(build_right_panel(), 0, 1);
}

// Works on an empty cell as well as a filled one. The old widget leaves the layout at once but is
// destroyed only back in the event loop, so events still in progress on it can finish.
void CameraPage::set_left_panel(QWidget* panel) {
  if (QLayoutItem* old = grid_->itemAtPosition(0, 0)) {
    if (QWidget* w = old->widget()) {
      grid_->removeWidget(w);
      w->deleteLater();
    }
  }
  grid_->addWidget(panel, 0, 0);
}

void CameraPage::set_caption(const QString& text) {
  if (caption_ != nullptr) caption_->setText(text);
}

void CameraPage::redraw_queue() {
  if (queue_list_ != nullptr) queue_list_->redraw();
}

// ------------------------------------------------------------ menu refresh ---

void CameraPage::on_show() {
  // Must come before the student names, which depend on the class selected here. It also refreshes
  // the weight menu.
  refresh_class_menu();
  refresh_rubric_menu();
  refresh_answer_key_menu();
  refresh_student_names();
  redraw_queue();
  // The flag is set at launch, not on success, so a camera that failed to open is not retried on
  // each showing; choosing one in the camera menu still starts it.
  if (camera_enabled_ && !stream_ && !camera_started_once_) start_camera();
}

void CameraPage::refresh_class_menu() {
  std::vector<ClassSummary> classes;
  std::vector<RecordSummary> levels;
  try {
    classes = list_classes();
    levels = list_grade_levels();
  } catch (const std::exception&) {
    // An unreadable folder lists as empty.
  }
  class_lookup_ = class_menu(classes, levels);
  std::vector<std::string> values{NO_CLASS_LABEL};
  for (const std::string& label : class_lookup_.labels()) values.push_back(label);
  // Read before set_menu_values clears the menu, or the previous choice would be lost.
  const std::string current = to_std(class_menu_->currentText());
  set_menu_values(class_menu_, values, keep_choice(values, current));
  // Called directly because the class menu was refilled with its signals blocked.
  refresh_weight_menu();
}

std::optional<std::string> CameraPage::selected_class_id() const {
  return class_lookup_.id_for(to_std(class_menu_->currentText()));
}

void CameraPage::refresh_weight_menu() {
  std::optional<ClassRecord> record;
  if (const auto id = selected_class_id()) {
    try {
      record = load_class(*id);
    } catch (const std::exception&) {
      record.reset();
    }
  }
  const std::vector<std::string> values = weight_menu_values(record);
  // The previous weight is not kept, and front() requires weight_menu_values to return at least
  // one entry even without a record.
  set_menu_values(weight_menu_, values, values.front());
}

void CameraPage::refresh_student_names() {
  std::vector<std::string> names;
  try {
    if (const auto id = selected_class_id()) {
      names = load_class(*id).students();
    } else {
      names = load_roster();
    }
  } catch (const std::exception&) {
    names.clear();
  }
  // Refilling an editable combo box overwrites its text: the first item added becomes current. The
  // typed name is saved here, the selection is cleared with -1, and the text is put back last.
  const QString typed = student_name_->currentText();
  const QSignalBlocker block(student_name_);
  student_name_->clear();
  for (const std::string& n : student_name_values(names)) student_name_->addItem(qstr(n));
  student_name_->setCurrentIndex(-1);
  student_name_->setEditText(typed);
}

void CameraPage::refresh_rubric_menu() {
  std::vector<RecordSummary> records;
  try {
    records = list_rubrics();
  } catch (const std::exception&) {
  }
  rubric_lookup_ = record_menu(records);
  std::vector<std::string> values = rubric_lookup_.labels();
  // The placeholder goes into the menu but not into the lookup, so get_grading_target finds no id
  // for it and warns.
  if (values.empty()) values.emplace_back(NO_RUBRICS_LABEL);
  set_menu_values(rubric_menu_, values, keep_choice(values, to_std(rubric_menu_->currentText())));
}

void CameraPage::refresh_answer_key_menu() {
  std::vector<RecordSummary> records;
  try {
    records = list_answer_keys();
  } catch (const std::exception&) {
  }
  answer_key_lookup_ = record_menu(records);
  std::vector<std::string> values = answer_key_lookup_.labels();
  if (values.empty()) values.emplace_back(NO_ANSWER_KEYS_LABEL);
  set_menu_values(answer_key_menu_, values, keep_choice(values, to_std(answer_key_menu_->currentText())));
}

void CameraPage::set_mode_answer_key(bool answer_key) {
  rubric_row_->setVisible(!answer_key);
  answer_key_row_->setVisible(answer_key);
  option_multi_page_->setText(qstr(answer_key ? MULTI_PAGE_TEST_TEXT : MULTI_PAGE_ESSAY_TEXT));
}

// An empty target means the user has already been told why, so callers simply return. That covers
// both a menu without a real record and a record that fails to load.
GradingTarget CameraPage::get_grading_target() {
  const bool answer_key_mode = mode_answer_key_->isChecked();
  QComboBox* menu = answer_key_mode ? answer_key_menu_ : rubric_menu_;
  const MenuLookup& lookup = answer_key_mode ? answer_key_lookup_ : rubric_lookup_;
  const std::optional<std::string> id = lookup.id_for(to_std(menu->currentText()));
  if (!id) {
    if (answer_key_mode) {
      prompts_.warning(QStringLiteral("No answer key"),
                       QStringLiteral("Create an answer key first in the Answer Keys tab."));
    } else {
      prompts_.warning(QStringLiteral("No rubric"), QStringLiteral("Create a rubric first in the Rubrics tab."));
    }
    return {};
  }
  // Read from disk every time, so an edit saved in the editor applies to the next paper.
  try {
    if (answer_key_mode) return GradingTarget{std::nullopt, load_answer_key(*id)};
    return GradingTarget{load_rubric(*id), std::nullopt};
  } catch (const std::exception& e) {
    prompts_.error(answer_key_mode ? QStringLiteral("No answer key") : QStringLiteral("No rubric"), qstr(e.what()));
    return {};
  }
}

// ------------------------------------------------------------------ camera ---

void CameraPage::start_camera() {
  if (!camera_enabled_) return;
  camera_started_once_ = true;
  // The earlier job is given up before its pointer is replaced, so its outcome is never picked up
  // by this page.
  if (start_job_) start_job_->abandon();
  const int configured = app()->config().read([](const AppConfig& c) { return c.camera_index(); });
  CaptureDeviceFactory factory = device_factory_override() ? device_factory_override() : make_opencv_device;
  start_job_ = CameraStartJob::launch(configured, std::move(factory));
  viewfinder_->setPixmap(QPixmap());
  viewfinder_->setMargin(theme().px(SPACE_5));  // text keeps off the edges; frames fill it
  viewfinder_->setText(QStringLiteral("Starting camera…"));
  // One preview timer at a time: starting again replaces the running one.
  delete preview_timer_;
  preview_timer_ = new QTimer(this);
  preview_timer_->setObjectName(QStringLiteral("preview_timer"));
  preview_timer_->setInterval(PREVIEW_MS);
  connect(preview_timer_, &QTimer::timeout, this, &CameraPage::preview_tick);
  // Started before any stream exists because its ticks also collect the start job's result. At 66
  // ms that is about 15 ticks a second.
  preview_timer_->start();
}

void CameraPage::take_camera_start_result() {
  if (!start_job_) return;
  std::optional<CameraStartResult> result = start_job_->take_result();
  // Not finished yet; the next tick asks again.
  if (!result) return;
  start_job_.reset();
  {
    const QSignalBlocker block(camera_menu_);
    camera_menu_->clear();
    for (int index : result->indices) camera_menu_->addItem(QString::number(index));
    // The menu row is not the camera index: with cameras 0 and 2, index 2 is row 1. An index
    // missing from the list gives -1, which max turns into row 0.
    camera_menu_->setCurrentIndex(std::max(0, camera_menu_->findText(QString::number(result->index))));
  }
  if (result->stream) {
    stream_ = std::move(result->stream);
    // Forgets the previous stream's serial, which could equal one of the new stream's and make
    // preview_tick skip that frame.
    shown_serial_ = 0;
    viewfinder_->setMargin(0);
    viewfinder_->setText(QString());
  } else {
    viewfinder_->setText(QStringLiteral("Camera error:\n") + qstr(result->error));
    if (preview_timer_) preview_timer_->stop();
  }
}

void CameraPage::preview_tick() {
  // Runs ahead of the page check so a start can complete while another page is showing.
  take_camera_start_result();
  if (!stream_ || app()->current_page() != page_key_) return;
  // Only a new frame is worth converting; the reader may be slower than the timer.
  const std::uint64_t serial = stream_->frame_serial();
  if (serial == shown_serial_) return;
  // Records the serial read before the fetch, and only on success. A frame arriving in between is
  // at worst drawn twice, and a failed conversion is tried again although the serial has not
  // moved.
  if (show_latest_frame()) shown_serial_ = serial;
}

bool CameraPage::show_latest_frame() {
  if (!stream_) return false;
  const QSize size = viewfinder_->size();
  std::optional<cv::Mat> rgb;
  try {
    rgb = stream_->get_latest_preview_rgb(cv::Size(size.width(), size.height()));
  } catch (const std::exception&) {
    return false;  // an odd frame from the driver: the next tick tries again
  }
  if (!rgb) return false;
  // The image borrows rgb's memory, and the row step must be passed: Qt otherwise assumes rows
  // padded to 4 bytes, so a 639 pixel row of 1917 bytes would be read as 1920 and the picture
  // would slant.
  const QImage image(rgb->data, rgb->cols, rgb->rows, static_cast<qsizetype>(rgb->step), QImage::Format_RGB888);
  viewfinder_->setPixmap(QPixmap::fromImage(image));  // fromImage copies before rgb goes away
  return true;
}

void CameraPage::stop_camera() {
  if (start_job_) {
    start_job_->abandon();
    start_job_.reset();
  }
  if (stream_) {
    // Stopped explicitly, since another holder of the shared pointer could keep the stream alive
    // past the reset.
    stream_->stop();
    stream_.reset();
  }
}

void CameraPage::on_camera_chosen(int menu_row) {
  bool ok = false;
  const int index = camera_menu_->itemText(menu_row).toInt(&ok);
  // Rejects text that is not a number, including the empty text of a row that does not exist.
  if (!ok) return;
  stop_camera();
  // Must precede start_camera, which reads the index from the configuration. If saving fails, the
  // chosen camera still starts from the value in memory.
  app()->config().update([index](AppConfig& c) { c.set_camera_index(index); });
  try {
    app()->save_config();
  } catch (const std::exception& e) {
    prompts_.error(QStringLiteral("Could not save settings"), qstr(e.what()));
  }
  start_camera();
}

void CameraPage::shutdown() {
  if (preview_timer_) preview_timer_->stop();
  // A camera still being opened must be done with the driver before the
  // process exits, or the driver is torn down under it; a healthy open takes
  // well under a second, and a driver that hangs is not waited on past 3 s.
  const std::shared_ptr<CameraStartJob> pending = start_job_;
  // Clears start_job_, which is why the job was copied first: the wait below still needs it.
  stop_camera();
  if (pending) pending->wait_finished(std::chrono::seconds(3));
}

}  // namespace penrova::ui
