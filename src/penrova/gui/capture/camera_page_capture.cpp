// Photo capture, multi-page papers and "Undo last" of the Capture & Grade page.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"
#include "penrova/gui/capture/camera_page.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/grading/grading_form.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"

namespace penrova::ui {

namespace {

bool is_text_field(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) != nullptr || qobject_cast<const QTextEdit*>(w) != nullptr ||
         qobject_cast<const QPlainTextEdit*>(w) != nullptr || qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

QImage image_of(const cv::Mat& rgb) {
  if (rgb.empty()) return {};
  return QImage(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step), QImage::Format_RGB888).copy();
}

}  // namespace

void CameraPage::handle_capture_key() {
  if (context().navigation.current() != "camera") return;
  // A "c" typed into the name or assignment box is a letter, not a capture.
  if (is_text_field(QApplication::focusWidget())) return;
  capture();
}

bool CameraPage::check_api_key() {
  const AppConfig config = services().config().snapshot();
  if (!text::trim(active_api_key(config)).empty()) return true;
  prompts_.warning(QStringLiteral("No API key"), qstr(no_api_key_message(active_provider(config).label)));
  return false;
}

void CameraPage::show_thumbnail(const QImage& image) {
  if (image.isNull()) return;  // a missing thumbnail is no reason to stop
  thumbnail_->setPixmap(QPixmap::fromImage(image));
}

void CameraPage::capture() {
  if (!stream_) {
    // Still starting: the capture waits for it. No camera at all: say so.
    if (start_job_) return;
    prompts_.info(QStringLiteral("No camera"),
                  QStringLiteral("No camera is working on this computer, so there is nothing to capture. Connect "
                                 "one and choose it in the camera menu, or use Upload file to grade scans."));
    return;
  }
  GradingTarget target = get_grading_target();
  if (!target.rubric && !target.answer_key) return;
  if (!check_api_key()) return;

  cv::Mat frame;
  try {
    frame = stream_->still_frame();
  } catch (const std::exception& e) {
    prompts_.error(QStringLiteral("Capture failed"), qstr(e.what()));
    return;
  }
  const bool multi_page = form_->multi_page_option()->isChecked();
  if (multi_page) {
    add_page_photo(std::move(frame));
    return;
  }
  // What the teacher chose when the photo was taken is what gets queued,
  // whatever they change while it is written. The job queues the paper
  // itself, so a window closing in the meantime cannot lose it.
  const CaptureForm form = form_->read_form();
  EnqueueArgs args = paper_args(form, target, {}, stack_.class_id, stack_.class_name);
  GradeQueueManager& queue = services().queue();
  auto queued = std::make_shared<std::string>();
  JobHandle<SavedPhoto> write = write_photo(std::move(frame), [&queue, args, queued](const SavedPhoto& saved) mutable {
    args.image_paths = {saved.path};
    *queued = queue.enqueue(args);
  });
  poller_->watch<SavedPhoto>(
      write,
      [this, form, queued, who = caption_who(args.settings.student_name, form.auto_detect)](Outcome<SavedPhoto> out) {
        --photos_saving_;
        update_stack_actions();
        if (!out.ok()) {
          prompts_.error(QStringLiteral("Capture failed"), qstr(out.failure().message));
          return;
        }
        show_thumbnail(image_of(out.value().thumbnail));
        queued_paper(*queued, qstr(added_caption(who)));
        // The box is left alone if the teacher has already typed the next name.
        if (form_->typed_name() == form.typed_name) form_->clear_name_box();
        redraw_queue();
      });
}

JobHandle<SavedPhoto> CameraPage::write_photo(cv::Mat frame, std::function<void(const SavedPhoto&)> then) {
  const QSize box = thumbnail_->size();
  ++photos_saving_;
  update_stack_actions();
  // Each write waits for the one before, so the photos come back in the
  // order they were taken: papers are queued, and pages join the stack, in that order.
  JobHandle<SavedPhoto> previous = last_write_;
  last_write_ = services().jobs().submit(
      [frame = std::move(frame), path = new_capture_path(".jpg"), box, previous, then](JobContext& context) {
        while (previous && !previous.wait(std::chrono::seconds(1))) context.check_cancelled();
        SavedPhoto saved{save_still(frame, path), thumbnail_rgb(frame, cv::Size(box.width(), box.height()))};
        if (then) then(saved);
        return saved;
      });
  return last_write_;
}

void CameraPage::add_page_photo(cv::Mat frame) {
  const std::string typed = form_->typed_name();
  const bool read_name = form_->detect_option()->isChecked() && !name_set_by_hand(stack_, typed);
  poller_->watch<SavedPhoto>(write_photo(std::move(frame)), [this, read_name](Outcome<SavedPhoto> out) {
    --photos_saving_;
    if (!out.ok()) {
      update_stack_actions();
      prompts_.error(QStringLiteral("Capture failed"), qstr(out.failure().message));
      return;
    }
    show_thumbnail(image_of(out.value().thumbnail));
    if (read_name) {
      start_name_read(out.value().path);
    } else {
      name_reads_.add_without_read(out.value().path);
    }
    poll_name_reads();
  });
}

void CameraPage::enqueue_paper(GradingTarget target, std::vector<std::filesystem::path> pages,
                               const CaptureForm& form) {
  const std::size_t n = pages.size();
  const EnqueueArgs args = paper_args(form, target, std::move(pages), stack_.class_id, stack_.class_name);
  const std::string who = caption_who(args.settings.student_name, form.auto_detect);
  queued_paper(services().queue().enqueue(args), qstr(added_multi_page_caption(who, n)));
}

void CameraPage::queued_paper(const std::string& item_id, const QString& caption) {
  last_queued_id_ = item_id;
  set_caption(caption);
  if (undo_button_) undo_button_->setEnabled(true);
}

// ------------------------------------------------------------- multi-page ---

void CameraPage::start_name_read(const std::filesystem::path& photo) {
  set_caption(QStringLiteral("Detecting student name…"));
  const AppConfig config = services().config().snapshot();
  const PageNameRequest request{photo, selected_class_id(), active_api_key(config), active_model(config)};
  const PageNameReader reader = services().page_names();
  const JobHandle<Done> job = name_reads_.start_read(photo, [request, reader] { return reader(request); });
  poller_->watch<Done>(job, [this](Outcome<Done>) { poll_name_reads(); });
  update_stack_actions();
}

void CameraPage::poll_name_reads() {
  // Handled strictly in capture order, so pages join the stack in the order
  // they were photographed even when a later read comes back first.
  for (const PageNameReads::Ready& ready : name_reads_.take_ready()) handle_stack_photo(ready);
  update_stack_actions();
}

void CameraPage::handle_stack_photo(const PageNameReads::Ready& ready) {
  if (!ready.outcome) {
    add_to_stack(ready.photo);
    return;
  }
  const PageNameOutcome& outcome = *ready.outcome;
  const bool new_student = is_new_student(stack_, outcome);
  if (new_student) finish_and_grade();
  const AppliedOutcome applied = apply_page_name_outcome(stack_, ready.photo, outcome, new_student);
  if (applied.name_for_box) form_->set_name(*applied.name_for_box);
  update_multi_page_status();
  set_caption(qstr(page_captured_caption(applied.caption_prefix, stack_.size())));
}

void CameraPage::add_to_stack(const std::filesystem::path& photo, const std::string& prefix) {
  stack_.pages.push_back(photo);
  update_multi_page_status();
  set_caption(qstr(page_captured_caption(prefix, stack_.size())));
}

void CameraPage::update_multi_page_status() {
  if (multi_page_status_) multi_page_status_->setText(qstr(multi_page_status(stack_.size())));
  update_stack_actions();
}

void CameraPage::update_stack_actions() {
  // While a page is being written or its name read, these would let it join another paper.
  const bool busy = name_reads_.busy() || photos_saving_ > 0;
  QCheckBox* multi_page = form_->multi_page_option();
  if (finish_button_) finish_button_->setEnabled(!stack_.empty() && !busy);
  if (new_student_button_) new_student_button_->setEnabled(!busy);
  multi_page->setEnabled(!(busy && multi_page->isChecked()));
}

void CameraPage::on_multi_page_toggled(bool on) {
  if (!multi_page_box_) return;
  QCheckBox* option = form_->multi_page_option();
  if (on) {
    multi_page_box_->show();
    capture_button_->setText(icons::with_label(icons::CAMERA, qstr(ADD_PAGE_BUTTON_TEXT)));
    update_multi_page_status();
    return;
  }
  if (!stack_.empty() || name_reads_.busy() || photos_saving_ > 0) {
    const QSignalBlocker block(option);
    option->setChecked(true);
    prompts_.warning(QStringLiteral("Pages in progress"),
                     qstr(pages_in_progress_warning(stack_.size() + name_reads_.waiting() +
                                                    static_cast<std::size_t>(photos_saving_))));
    return;
  }
  multi_page_box_->hide();
  capture_button_->setText(icons::with_label(icons::CAMERA, qstr(CAPTURE_BUTTON_TEXT)));
  stack_.clear_identity();
  update_stack_actions();
}

void CameraPage::finish_and_grade() {
  if (stack_.empty()) return;
  GradingTarget target = get_grading_target();
  if (!target.rubric && !target.answer_key) return;
  if (!check_api_key()) return;
  enqueue_paper(std::move(target), stack_.pages, form_->read_form());
  stack_.clear();
  update_multi_page_status();
  form_->clear_name_box();
  redraw_queue();
}

void CameraPage::new_student() {
  if (stack_.empty() || name_reads_.busy() || photos_saving_ > 0) return;
  const std::size_t n = stack_.size();
  const auto answer = prompts_.ask(QStringLiteral("New student"), qstr(new_student_question(n)), true);
  if (answer == QMessageBox::Yes) {
    finish_and_grade();
  } else if (answer == QMessageBox::No) {
    stack_.clear();
    update_multi_page_status();
    set_caption(QStringLiteral("Discarded the in-progress pages."));
  } else {
    return;
  }
  form_->clear_name_box();
}

void CameraPage::undo_last() {
  if (!last_queued_id_) return;
  // Cancelled, not only removed: a paper already being graded must not reach
  // History, the gradebook or the folders after the teacher was told it went.
  services().queue().cancel(*last_queued_id_);
  last_queued_id_.reset();
  set_caption(QStringLiteral("Last capture removed from the queue."));
  if (undo_button_) undo_button_->setEnabled(false);
  redraw_queue();
}

}  // namespace penrova::ui
