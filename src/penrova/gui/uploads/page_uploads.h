// A page's side of the upload service: it starts the page's uploads and
// draws what the service tells about them (caption, reading state, boxes, the
// save dialog for a spreadsheet). It listens for as long as the page lives.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "penrova/gui/design/page_context.h"
#include "penrova/uploads/upload_request.h"

namespace penrova {
class UploadService;
struct UploadEvent;
}  // namespace penrova

namespace penrova::ui {

/// Where an upload's events land on the page that runs it.
struct PageUploadHooks {
  const PagePrompts* prompts = nullptr;
  std::function<void(const QString&)> set_caption;
  /// The upload button's "Reading…" state; may be empty.
  std::function<void(bool reading)> set_reading;
  /// The file queue's list changed; may be empty.
  std::function<void()> jobs_changed;
};

/// The open-file dialog's filter: the file types an upload can read.
QString upload_file_filter();

/// The save dialog: the chosen path, or nullopt.
using SavePathPrompt =
    std::function<std::optional<std::filesystem::path>(const QString& title, const QString& proposed)>;

class PageUploads : public QObject {
  Q_OBJECT

 public:
  /// `page` owns this; the save dialog opens over it.
  PageUploads(QWidget* page, PageContext& context, UploadOrigin origin, PageUploadHooks hooks);
  ~PageUploads() override;

  /// The batch id, or empty when nothing started.
  std::string start_upload(UploadRequest request);
  /// "Export to Excel".
  void export_queue();
  /// The page's batches not yet completed.
  std::vector<std::string> open_batches() const;

  /// Replaces the save dialog (tests answer it).
  void set_save_path_prompt(SavePathPrompt prompt) { save_path_ = std::move(prompt); }

 private:
  void draw(const UploadEvent& event);

  QWidget* page_;
  UploadService& service_;
  UploadOrigin origin_;
  PageUploadHooks hooks_;
  SavePathPrompt save_path_;
  std::uint64_t listener_ = 0;
};

}  // namespace penrova::ui
