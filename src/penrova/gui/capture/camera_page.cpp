#include "penrova/gui/capture/camera_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QShortcut>
#include <QTimer>

#include "penrova/capture/camera_start.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/grading/grade_panel.h"
#include "penrova/gui/grading/grading_form.h"
#include "penrova/gui/grading/queue_list.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"

namespace penrova::ui {

using namespace theme;

CameraPage::CameraPage(QWidget* parent, PageContext& context)
    : Page(parent, context), prompts_(context.prompts_for(this)), name_reads_(context.services.jobs()) {
  setObjectName(QStringLiteral("camera_page"));
  poller_ = new JobPoller(this);
  build();
  build_uploads();

  // "c" anywhere in the window captures while this page shows; a text field
  // with the focus keeps its own keys (handle_capture_key checks that too).
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_C), QKeySequence(Qt::SHIFT | Qt::Key_C)}) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::ApplicationShortcut);
    connect(shortcut, &QShortcut::activated, this, &CameraPage::handle_capture_key);
  }
}

CameraPage::~CameraPage() { shutdown(); }

// ------------------------------------------------------------------ layout ---

void CameraPage::build() {
  QWidget* left = build_left_panel();
  build_right_panel();
  grid_ = GradePanel::page_grid(this, left, grade_panel_);
}

void CameraPage::set_caption(const QString& text) {
  if (caption_ != nullptr) caption_->setText(text);
}

void CameraPage::redraw_queue() {
  if (queue_list_ != nullptr) queue_list_->redraw();
}

void CameraPage::on_show() {
  form_->refresh();
  grade_panel_->show_key_notice();
  redraw_queue();
  if (!stream_ && !camera_started_once_) start_camera();
}

GradingTarget CameraPage::get_grading_target() { return form_->get_grading_target(); }

std::optional<std::string> CameraPage::selected_class_id() const { return form_->selected_class_id(); }

// ------------------------------------------------------------------ camera ---

void CameraPage::start_camera() {
  camera_started_once_ = true;
  if (start_job_) start_job_->abandon();
  const int configured = services().config().read([](const AppConfig& c) { return c.camera_index(); });
  std::shared_ptr<CameraStartJob> job =
      CameraStartJob::launch(services().jobs(), configured, services().capture_devices());
  start_job_ = job;
  poller_->watch<CameraStartResult>(job->job(), [this, job](Outcome<CameraStartResult> out) {
    on_camera_started(job, out.ok() ? &out.value() : nullptr);
  });
  viewfinder_->setPixmap(QPixmap());
  viewfinder_->setMargin(theme().px(SPACE_5));  // text keeps off the edges; frames fill it
  viewfinder_->setText(QStringLiteral("Starting camera…"));
  // One preview timer at a time: starting again replaces the running one.
  delete preview_timer_;
  preview_timer_ = new QTimer(this);
  preview_timer_->setObjectName(QStringLiteral("preview_timer"));
  preview_timer_->setInterval(PREVIEW_MS);
  connect(preview_timer_, &QTimer::timeout, this, &CameraPage::preview_tick);
  preview_timer_->start();
}

void CameraPage::on_camera_started(const std::shared_ptr<CameraStartJob>& job, CameraStartResult* result) {
  if (job != start_job_) {
    // A start this page has since let go of (another camera was chosen).
    if (result && result->stream) result->stream->stop();
    return;
  }
  start_job_.reset();
  if (!result) return;
  {
    const QSignalBlocker block(camera_menu_);
    camera_menu_->clear();
    for (int index : result->indices) camera_menu_->addItem(QString::number(index));
    camera_menu_->setCurrentIndex(std::max(0, camera_menu_->findText(QString::number(result->index))));
  }
  if (result->stream) {
    stream_ = std::move(result->stream);
    shown_serial_ = 0;
    viewfinder_->setMargin(0);
    viewfinder_->setText(QString());
  } else {
    viewfinder_->setText(QStringLiteral("Camera error:\n") + qstr(result->error));
    if (preview_timer_) preview_timer_->stop();
  }
}

void CameraPage::preview_tick() {
  if (!stream_ || context().navigation.current() != "camera") return;
  // Only a new frame is worth converting; the reader may be slower than the timer.
  const std::uint64_t serial = stream_->frame_serial();
  if (serial == shown_serial_) return;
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
    stream_->stop();
    stream_.reset();
  }
}

void CameraPage::on_camera_chosen(int menu_row) {
  bool ok = false;
  const int index = camera_menu_->itemText(menu_row).toInt(&ok);
  if (!ok) return;
  stop_camera();
  services().config().update([index](AppConfig& c) { c.set_camera_index(index); });
  try {
    services().save_config();
  } catch (const std::exception& e) {
    prompts_.error(QStringLiteral("Could not save settings"), qstr(e.what()));
  }
  start_camera();
}

void CameraPage::shutdown() {
  if (preview_timer_) preview_timer_->stop();
  // A camera still being opened is let go here; the close waits for the
  // job itself (AppServices::shut_down), so the driver is never torn down
  // in the middle of a call.
  stop_camera();
}

}  // namespace penrova::ui
