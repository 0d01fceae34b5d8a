// Photo capture, multi-page papers and "Undo last" of the Capture & Grade page.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"
#include "penrova/name_match/name_match.h"
#include "penrova/pages/camera_page.h"
#include "penrova/pages/queue_list.h"
#include "penrova/queue_manager/queue_manager.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "penrova/ui/app_window.h"
#include "penrova/ui/icons.h"
#include "penrova/ui/qt_convert.h"
#include "penrova/ui/theme.h"

namespace penrova::ui {

namespace {

CameraPage::NameReader& name_reader_override() {
  static CameraPage::NameReader reader;
  return reader;
}

// The name as read is kept even without a match, while the resolved name and class are filled in
// only for a match.
PageNameOutcome outcome_of(const IdentityMatch& match) {
  PageNameOutcome o;
  o.raw_name = match.raw_name;
  if (match.matched) {
    o.resolved_name = match.name;
    o.class_id = match.class_id;
    o.class_name = match.class_name;
  }
  return o;
}

// With no focused widget the pointer is null, each cast yields null and the answer is false.
bool is_text_field(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) != nullptr || qobject_cast<const QTextEdit*>(w) != nullptr ||
         qobject_cast<const QPlainTextEdit*>(w) != nullptr || qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

}  // namespace

void CameraPage::set_name_reader_for_tests(NameReader reader) { name_reader_override() = std::move(reader); }

void CameraPage::handle_capture_key() {
  if (!camera_enabled_ || app()->current_page() != page_key_) return;
  // A "c" typed into the name or assignment box is a letter, not a capture.
  if (is_text_field(QApplication::focusWidget())) return;
  capture();
}

bool CameraPage::check_api_key() {
  // One snapshot serves both the key test and the warning, so the provider named is the one whose
  // key was tested. A key of only spaces counts as missing.
  const AppConfig config = app()->config().snapshot();
  if (!text::trim(active_api_key(config)).empty()) return true;
  prompts_.warning(QStringLiteral("No API key"), qstr(no_api_key_message(active_provider(config).label)));
  return false;
}

std::string CameraPage::typed_name() const {
  const std::string name = text::trim(to_std(student_name_->currentText()));
  // The menu's hint values are not names, even when picked from the list.
  if (name == NAME_PLACEHOLDER || name == NO_ROSTER_LABEL) return {};
  return name;
}

// If the class cannot be loaded, its id stays in the form and only the name is left empty.
CaptureForm CameraPage::read_form() const {
  CaptureForm form;
  form.typed_name = typed_name();
  form.class_id = selected_class_id();
  if (form.class_id) {
    try {
      const ClassRecord record = load_class(*form.class_id);
      form.class_name = record.name();
    } catch (const std::exception&) {
      form.class_name.clear();
    }
  }
  form.assignment_name = to_std(assignment_entry_->text());
  form.weight_value = to_std(weight_menu_->currentText());
  form.auto_detect = option_detect_->isChecked();
  form.handwriting_only = option_handwriting_->isChecked();
  form.excel_only = option_excel_->isChecked();
  return form;
}

void CameraPage::clear_name_box() {
  student_name_->setEditText(QString());
  student_name_->setFocus();
}

void CameraPage::show_thumbnail(const std::filesystem::path& photo) {
  QImage image(path_to_qstr(photo));
  // The previous thumbnail stays in place when the photo cannot be read.
  if (image.isNull()) return;  // a missing thumbnail is no reason to stop
  const QSize box = thumbnail_->size();
  // Scaling keeps the proportions: in a 160 by 120 box, a 1920 by 1080 photo becomes 160 by 90.
  thumbnail_->setPixmap(QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void CameraPage::capture() {
  if (!camera_enabled_ || !stream_) return;
  // Target and key are checked before the shutter, so a refusal leaves no photo behind. In
  // multi-page mode this target is only a check; finish_and_grade asks for it again when the paper
  // is queued.
  GradingTarget target = get_grading_target();
  if (!target.rubric && !target.answer_key) return;
  if (!check_api_key()) return;

  std::filesystem::path photo;
  try {
    photo = stream_->capture_still(new_capture_path(".jpg"));
  } catch (const std::exception& e) {
    prompts_.error(QStringLiteral("Capture failed"), qstr(e.what()));
    return;
  }
  show_thumbnail(photo);

  if (option_multi_page_->isChecked()) {
    const std::string typed = typed_name();
    if (option_detect_->isChecked() && !name_set_by_hand(stack_, typed)) {
      start_name_read(photo);
    } else {
      // Pages that need no read still go through name_reads_, so they wait their turn behind
      // earlier pages whose read is not back.
      name_reads_.add_without_read(photo);
    }
    // Polled at once so a page with nothing ahead of it joins the stack now, not at a later timer
    // tick.
    poll_name_reads();
    return;
  }
  enqueue_paper(std::move(target), {photo}, false);
  clear_name_box();
  redraw_queue();
}

void CameraPage::enqueue_paper(GradingTarget target, std::vector<std::filesystem::path> pages, bool multi_page) {
  const CaptureForm form = read_form();
  // Counted before pages is moved away, because the caption needs it afterwards.
  const std::size_t n = pages.size();
  // The class detected for the stack is read here, so the stack must not be cleared before this
  // call.
  const EnqueueArgs args = paper_args(form, target, std::move(pages), stack_.class_id, stack_.class_name);
  const std::string id = app()->queue_manager().enqueue(args);
  // Only the newest id is remembered, so undo reaches one paper and not those before it.
  last_queued_id_ = id;
  const std::string who = caption_who(args.student_name, form.auto_detect);
  set_caption(qstr(multi_page ? added_multi_page_caption(who, n) : added_caption(who)));
  if (undo_button_) undo_button_->setEnabled(true);
}

// ------------------------------------------------------------- multi-page ---

void CameraPage::start_name_read(const std::filesystem::path& photo) {
  set_caption(QStringLiteral("Detecting student name…"));
  const AppConfig config = app()->config().snapshot();
  const std::string key = active_api_key(config);
  const std::string model = active_model(config);
  const std::optional<std::string> class_id = selected_class_id();
  NameReader reader = name_reader_override();
  // The closure holds copies and touches no widget or page member. Class, key and model are thus
  // fixed when the photo is taken, and later menu or settings changes do not affect this read.
  name_reads_.start_read(photo, [photo, class_id, key, model, reader]() -> PageNameOutcome {
    if (reader) return reader(photo, class_id);
    return outcome_of(detect_and_match_name(photo, class_id, key, model));
  });
  // Follows start_read, so the buttons see the read as busy.
  update_stack_actions();
  name_read_timer_->start();
}

void CameraPage::poll_name_reads() {
  // Handled strictly in capture order, so pages join the stack in the order
  // they were photographed even when a later read comes back first.
  for (const PageNameReads::Ready& ready : name_reads_.take_ready()) handle_stack_photo(ready);
  if (!name_reads_.busy()) name_read_timer_->stop();
  update_stack_actions();
}

void CameraPage::handle_stack_photo(const PageNameReads::Ready& ready) {
  // A page that was queued without a read simply joins the current paper.
  if (!ready.outcome) {
    add_to_stack(ready.photo);
    return;
  }
  const PageNameOutcome& outcome = *ready.outcome;
  // Decided before finish_and_grade, which on success clears the stack this comparison needs.
  const bool new_student = is_new_student(stack_, outcome);
  if (new_student) finish_and_grade();
  const AppliedOutcome applied = apply_page_name_outcome(stack_, ready.photo, outcome, new_student);
  // Comes after finish_and_grade, which empties the name box when it queues the earlier paper; set
  // sooner, the new name would be wiped.
  if (applied.name_for_box) student_name_->setEditText(qstr(*applied.name_for_box));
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
  // While a page-name read is out, these would let its page join another paper.
  const bool reading = name_reads_.busy();
  if (finish_button_) finish_button_->setEnabled(!stack_.empty() && !reading);
  if (new_student_button_) new_student_button_->setEnabled(!reading);
  // The option is locked only while ticked and a read is out; otherwise it stays free to change.
  if (option_multi_page_ && camera_enabled_)
    option_multi_page_->setEnabled(!(reading && option_multi_page_->isChecked()));
}

void CameraPage::on_multi_page_toggled(bool on) {
  if (!multi_page_box_) return;
  if (on) {
    multi_page_box_->show();
    capture_button_->setText(icons::with_label(icons::CAMERA, qstr(ADD_PAGE_BUTTON_TEXT)));
    update_multi_page_status();
    return;
  }
  if (!stack_.empty() || name_reads_.busy()) {
    // Putting the tick back would re-enter this handler, so signals are blocked for the moment.
    const QSignalBlocker block(option_multi_page_);
    option_multi_page_->setChecked(true);
    // The count includes pages not yet stacked: 2 on the stack and 1 waiting are reported as 3.
    prompts_.warning(QStringLiteral("Pages in progress"),
                     qstr(pages_in_progress_warning(stack_.size() + name_reads_.waiting())));
    return;
  }
  multi_page_box_->hide();
  capture_button_->setText(icons::with_label(icons::CAMERA, qstr(CAPTURE_BUTTON_TEXT)));
  // No pages are left here, but a detected class may be. enqueue_paper passes it along for single
  // photos too, so it is dropped before they start.
  stack_.clear_identity();
  update_stack_actions();
}

// Each refusal returns before the stack is cleared, so the pages stay and can be finished once the
// rubric, answer key or API key is in place.
void CameraPage::finish_and_grade() {
  if (stack_.empty()) return;
  GradingTarget target = get_grading_target();
  if (!target.rubric && !target.answer_key) return;
  if (!check_api_key()) return;
  // The pages are passed as a copy, and the stack is cleared only after the paper is queued.
  enqueue_paper(std::move(target), stack_.pages, true);
  stack_.clear();
  update_multi_page_status();
  clear_name_box();
  redraw_queue();
}

void CameraPage::new_student() {
  // A pending read also blocks this, since its page would arrive after the stack was graded or
  // discarded and land in the next paper.
  if (stack_.empty() || name_reads_.busy()) return;
  const std::size_t n = stack_.size();
  const auto answer = prompts_.ask(QStringLiteral("New student"), qstr(new_student_question(n)), true);
  if (answer == QMessageBox::Yes) {
    finish_and_grade();
  } else if (answer == QMessageBox::No) {
    stack_.clear();
    update_multi_page_status();
    set_caption(QStringLiteral("Discarded the in-progress pages."));
  } else {
    // Cancelling keeps both the pages and the typed name.
    return;
  }
  clear_name_box();
}

void CameraPage::undo_last() {
  if (!last_queued_id_) return;
  // Cancelled, not only removed: a paper already being graded must not reach
  // History, the gradebook or the folders after the teacher was told it went.
  app()->queue_manager().cancel(*last_queued_id_);
  // With the id gone, a second undo does nothing until another paper is queued.
  last_queued_id_.reset();
  set_caption(QStringLiteral("Last capture removed from the queue."));
  if (undo_button_) undo_button_->setEnabled(false);
  redraw_queue();
}

}  // namespace penrova::ui
