// What an upload needs from the page that runs it: the form it reads when no
// override is given, and the places its messages and questions go. Every call
// arrives on the UI thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "penrova/capture/capture_texts.h"

namespace penrova {

class UploadView {
 public:
  virtual ~UploadView() = default;

  /// The page's grading target; (nothing, nothing) once its warning has been shown.
  virtual GradingTarget grading_target() = 0;
  /// The form's current values.
  virtual CaptureForm form() = 0;

  /// True while a file is being read: the page shows "Reading…" on its upload button.
  virtual void set_reading(bool reading) { (void)reading; }
  virtual void set_caption(const std::string& text) = 0;
  virtual void redraw_queue() = 0;

  virtual void show_warning(const std::string& title, const std::string& text) = 0;
  virtual void show_information(const std::string& title, const std::string& text) = 0;
  virtual void show_error(const std::string& title, const std::string& text) = 0;
  /// The save dialog for a spreadsheet, proposing `proposed_name`; nullopt when none was chosen.
  virtual std::optional<std::filesystem::path> ask_save_path(const std::string& title,
                                                             const std::string& proposed_name) = 0;
};

}  // namespace penrova
