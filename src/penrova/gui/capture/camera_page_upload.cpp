// Uploaded files on the Capture & Grade page: the "Upload file" button, its
// dialog, and the uploads it starts.
#include <QFileDialog>
#include <QPushButton>
#include <QStringList>

#include "penrova/gui/capture/camera_page.h"
#include "penrova/gui/design/file_dialogs.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/grading/grading_form.h"
#include "penrova/gui/grading/queue_list.h"
#include "penrova/gui/uploads/page_uploads.h"
#include "penrova/gui/uploads/upload_dialog.h"
#include "penrova/shell/app_services.h"
#include "penrova/uploads/upload_dialog_choice.h"
#include "penrova/uploads/upload_service.h"

namespace penrova::ui {

// uploads_ is made here, and the accepted handler in open_upload_dialog uses it without a null
// check, so this must run before an upload dialog can be accepted. The hooks hold the bare page
// pointer and the address of prompts_, so both must last as long as uploads_ can call them.
void CameraPage::build_uploads() {
  uploads_ = new PageUploads(this, context(), UploadOrigin::capture_page,
                             PageUploadHooks{.prompts = &prompts_,
                                             .set_caption = [this](const QString& text) { set_caption(text); },
                                             .set_reading = [this](bool reading) { show_reading(reading); },
                                             .jobs_changed = {}});
  // An upload from this page cut short by the last close carries on now that the page listens.
  context().services.uploads().resume_open_uploads();
}

void CameraPage::show_reading(bool reading) {
  upload_button_->setEnabled(!reading);
  upload_button_->setText(reading ? QStringLiteral("Reading…")
                                  : icons::with_label(icons::DOCUMENT, QStringLiteral("Upload file")));
}

// The target and the key are checked before the file picker, so nobody chooses files for work that
// could not start. Either a rubric or an answer key is enough, and a cancelled picker gives an
// empty list, which also ends here.
void CameraPage::upload_file() {
  const GradingTarget target = get_grading_target();
  if (!target.rubric && !target.answer_key) return;
  if (!check_api_key()) return;
  const QStringList chosen =
      pick_open_files(this, "upload_files", QStringLiteral("Choose the work to grade"), upload_file_filter());
  if (chosen.isEmpty()) return;
  std::vector<std::filesystem::path> paths;
  for (const QString& file : chosen) paths.push_back(qstr_to_path(file));
  open_upload_dialog(std::move(paths));
}

// Returns null when there is nothing to grade against. Otherwise the dialog deletes itself on
// closing, so the returned pointer must not be used after that.
UploadDialog* CameraPage::open_upload_dialog(std::vector<std::filesystem::path> paths) {
  const GradingTarget target = get_grading_target();
  if (!target.rubric && !target.answer_key) return nullptr;
  const MenuLookup& classes = form_->refreshed_classes();
  auto* dialog = new UploadDialog(window(), std::move(paths), qstr(target.name()), classes, form_->class_label(),
                                  form_->read_form().auto_detect);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Qt leaves the delete-on-close to the event loop, so the dialog is still alive while this
  // handler reads its request.
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    // The settings are the form's as it is now, with the dialog's class and corrections.
    const GradingTarget chosen = get_grading_target();
    // The form's target may have gone since the dialog opened; then no upload starts.
    if (chosen.empty()) return;
    UploadRequest request = dialog->request();
    complete_from_form(request, form_->read_form(), chosen);
    uploads_->start_upload(std::move(request));
  });
  dialog->open();
  return dialog;
}

}  // namespace penrova::ui
