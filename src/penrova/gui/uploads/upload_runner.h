// A page's uploads on the UI thread: the uploader, the page it reports to
// (form, caption, queue list, boxes, save dialog), and the timer that brings
// the readers' progress back every UPLOAD_POLL_INTERVAL.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "penrova/gui/design/page_context.h"
#include "penrova/uploads/batch_uploader.h"

class QTimer;

namespace penrova::ui {

class GradingForm;

/// Where an upload's effects land on the page that runs it.
struct UploadPageHooks {
  GradingForm* form = nullptr;
  const PagePrompts* prompts = nullptr;
  std::function<void(const QString&)> set_caption;
  std::function<void()> redraw_queue;
  /// The upload button's "Reading…" state; may be empty.
  std::function<void(bool reading)> set_reading;
};

/// The open-file dialog's filter: the file types an upload can read.
QString upload_file_filter();

/// The save dialog: the chosen path, or nullopt.
using SavePathPrompt =
    std::function<std::optional<std::filesystem::path>(const QString& title, const QString& proposed)>;

class UploadRunner : public QObject {
  Q_OBJECT

 public:
  /// `page` owns the runner; the save dialog opens over it.
  UploadRunner(QWidget* page, PageContext& context, UploadPageHooks hooks);
  ~UploadRunner() override;

  /// The batch id, or empty when nothing started.
  std::string start_upload(const UploadRequest& request);
  BatchUploader& uploader() { return *uploader_; }
  /// "Export to Excel".
  void export_queue();
  QTimer* poll_timer() const { return timer_; }

  /// Replaces the save dialog (tests answer it).
  void set_save_path_prompt(SavePathPrompt prompt);

 private:
  class View;

  std::unique_ptr<View> view_;
  std::unique_ptr<BatchUploader> uploader_;
  QTimer* timer_;
};

}  // namespace penrova::ui
