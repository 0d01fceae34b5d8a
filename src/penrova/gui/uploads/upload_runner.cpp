/*
 * Joins one page to a BatchUploader. Calls on the runner go straight to the uploader, which
 * reports back through the nested View; the View turns each report into a call on the page's
 * hooks, with the strings converted for Qt. A repeating timer drives the uploader's poll. The
 * uploader refers to the View for its whole life, so the View is built first and destroyed last.
 */
#include "penrova/gui/uploads/upload_runner.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>
#include <QTimer>

#include "penrova/documents/submission.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/grading/grading_form.h"
#include "penrova/shell/app_services.h"

namespace penrova::ui {

QString upload_file_filter() {
  QStringList filters;
  // Each type becomes one entry such as "Images (*.png)"; ";;" is the separator Qt's file dialogs
  // expect between entries.
  for (const auto& [label, patterns] : submission::FILE_PICKER_TYPES)
    filters << QStringLiteral("%1 (%2)").arg(qstr(label), qstr(patterns));
  return filters.join(QStringLiteral(";;"));
}

class UploadRunner::View : public UploadView {
 public:
  View(QWidget* page, UploadPageHooks hooks) : page_(page), hooks_(std::move(hooks)) {
    // The default prompt captures `this`, so a View must stay at the address it was built at; the
    // runner's unique_ptr sees to that.
    save_path_ = [this](const QString& title, const QString& proposed) -> std::optional<std::filesystem::path> {
      const QString chosen = QFileDialog::getSaveFileName(page_, title, QDir::home().filePath(proposed),
                                                          QStringLiteral("Excel workbook (*.xlsx)"));
      // Qt returns an empty string when the dialog is cancelled.
      if (chosen.isEmpty()) return std::nullopt;
      std::filesystem::path path = qstr_to_path(chosen);
      if (path.extension().empty()) path += ".xlsx";
      return path;
    };
  }

  GradingTarget grading_target() override { return hooks_.form->get_grading_target(); }
  CaptureForm form() override { return hooks_.form->read_form(); }
  void set_reading(bool reading) override {
    // The one hook tested before it is called. The form, the prompts and the other two callbacks
    // must be set, since calling an empty std::function throws.
    if (hooks_.set_reading) hooks_.set_reading(reading);
  }
  void set_caption(const std::string& text) override { hooks_.set_caption(qstr(text)); }
  void redraw_queue() override { hooks_.redraw_queue(); }
  void show_warning(const std::string& title, const std::string& text) override {
    hooks_.prompts->warning(qstr(title), qstr(text));
  }
  void show_information(const std::string& title, const std::string& text) override {
    hooks_.prompts->info(qstr(title), qstr(text));
  }
  void show_error(const std::string& title, const std::string& text) override {
    hooks_.prompts->error(qstr(title), qstr(text));
  }
  std::optional<std::filesystem::path> ask_save_path(const std::string& title, const std::string& proposed) override {
    return save_path_(qstr(title), qstr(proposed));
  }

  // Public so that the runner can swap it; ask_save_path() reads it afresh on each call, so a
  // replacement counts from the next prompt.
  SavePathPrompt save_path_;

 private:
  QWidget* page_;
  UploadPageHooks hooks_;
};

UploadRunner::UploadRunner(QWidget* page, PageContext& context, UploadPageHooks hooks)
    : QObject(page), view_(std::make_unique<View>(page, std::move(hooks))) {
  // The callback below captures this reference, so the services must outlive the uploader. It
  // takes a new configuration snapshot whenever it is called.
  AppServices& services = context.services;
  uploader_ = std::make_unique<BatchUploader>(
      default_upload_services(services.queue(), services.jobs(), [&services] { return services.config().snapshot(); }),
      *view_);
  // Parented to the runner, which deletes it, hence the plain pointer.
  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("upload_poll_timer"));
  timer_->setInterval(static_cast<int>(UPLOAD_POLL_INTERVAL.count()));
  // Always running: a batch's spreadsheet may start from the queue listener,
  // and an idle poll looks at two empty lists.
  connect(timer_, &QTimer::timeout, this, [this] { uploader_->poll(); });
  timer_->start();
}

// The uploader goes first: it still refers to the view.
UploadRunner::~UploadRunner() { uploader_.reset(); }

std::string UploadRunner::start_upload(const UploadRequest& request) { return uploader_->start_upload(request); }

void UploadRunner::export_queue() { uploader_->export_queue(); }

void UploadRunner::set_save_path_prompt(SavePathPrompt prompt) { view_->save_path_ = std::move(prompt); }

}  // namespace penrova::ui
