/*
 * Joins one page to the upload service. Uploads, exports and batch queries go out under the page's
 * origin, and the service answers through the listener set up in the constructor, whose events
 * draw() turns into hook calls, message boxes or the save dialog. A finished export and a question
 * need a reply, which draw() gives before it returns.
 */
#include "penrova/gui/uploads/page_uploads.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

#include "penrova/documents/submission.h"
#include "penrova/gui/design/file_dialogs.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/shell/app_services.h"
#include "penrova/uploads/upload_service.h"

namespace penrova::ui {

QString upload_file_filter() {
  QStringList filters;
  // Each type becomes one entry, so "PDF" with "*.pdf" gives "PDF (*.pdf)"; ";;" is Qt's separator
  // between entries.
  for (const auto& [label, patterns] : submission::FILE_PICKER_TYPES)
    filters << QStringLiteral("%1 (%2)").arg(qstr(label), qstr(patterns));
  return filters.join(QStringLiteral(";;"));
}

PageUploads::PageUploads(QWidget* page, PageContext& context, UploadOrigin origin, PageUploadHooks hooks)
    : QObject(page), page_(page), service_(context.services.uploads()), origin_(origin), hooks_(std::move(hooks)) {
  save_path_ = [this](const QString& title, const QString& proposed) -> std::optional<std::filesystem::path> {
    const QString chosen = pick_save_file(page_, "save_sheet", title, proposed,
                                          QStringLiteral("Excel workbook (*.xlsx)"), QStringLiteral("xlsx"));
    if (chosen.isEmpty()) return std::nullopt;
    return qstr_to_path(chosen);
  };
  // Registered last, so that no event can reach draw() before save_path_ is set.
  listener_ = service_.add_listener(origin_, [this](const UploadEvent& event) { draw(event); });
}

// The listener holds a bare `this`, so it must not outlive the object.
PageUploads::~PageUploads() { service_.remove_listener(listener_); }

std::string PageUploads::start_upload(UploadRequest request) {
  // Replaces any origin the caller set; the listener is registered under this same one.
  request.origin = origin_;
  return service_.start_upload(request);
}

void PageUploads::export_queue() { service_.export_queue(origin_); }

std::vector<std::string> PageUploads::open_batches() const { return service_.open_batches(origin_); }

void PageUploads::draw(const UploadEvent& event) {
  switch (event.kind) {
    case UploadEvent::Kind::caption: hooks_.set_caption(qstr(event.text)); break;
    case UploadEvent::Kind::reading:
      if (hooks_.set_reading) hooks_.set_reading(event.reading);
      break;
    case UploadEvent::Kind::notice:
      if (event.notice == UploadEvent::Notice::warning)
        hooks_.prompts->warning(qstr(event.title), qstr(event.text));
      else if (event.notice == UploadEvent::Notice::error)
        hooks_.prompts->error(qstr(event.title), qstr(event.text));
      else
        hooks_.prompts->info(qstr(event.title), qstr(event.text));
      break;
    case UploadEvent::Kind::export_ready:
      // A cancelled save dialog is passed on as nullopt, so the service hears of that too.
      service_.save_export(event.export_id, save_path_(qstr(event.title), qstr(event.text)));
      break;
    case UploadEvent::Kind::jobs_changed:
      if (hooks_.jobs_changed) hooks_.jobs_changed();
      break;
    case UploadEvent::Kind::question:
      // Any answer other than Yes is sent as false.
      service_.answer_question(event.batch_id,
                               hooks_.prompts->ask(qstr(event.title), qstr(event.text), false) == QMessageBox::Yes);
      break;
  }
}

}  // namespace penrova::ui
