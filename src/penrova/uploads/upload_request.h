// What starting an upload takes and what a finished batch hands back. The
// upload dialog fills an UploadRequest without overrides (the page's form
// supplies the rest); the file queue passes every override and no dialogs.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "penrova/storage/answer_key.h"
#include "penrova/storage/history_entry.h"
#include "penrova/storage/rubric.h"

namespace penrova {

/// What a batch came to when it ended.
struct BatchSummary {
  int queued = 0;  // the batch's papers still in the queue at completion
  int graded = 0;  // of those, done
  int failed = 0;  // of those, in error
  std::vector<std::string> problems;
  std::filesystem::path export_path;  // the spreadsheet written, or empty
  /// The class most graded papers were filed under; empty without an auto export path.
  std::string class_name;
  /// The graded papers' entries in queue order; only found with an auto export path.
  std::vector<HistoryEntry> entries;
};

using BatchFinished = std::function<void(const BatchSummary&)>;

/// Settings given instead of the page's live form; an empty optional means
/// "take the form's".
struct UploadOverrides {
  std::optional<Rubric> rubric{};
  std::optional<AnswerKey> answer_key{};
  std::optional<std::string> assignment_name{};
  std::optional<std::string> weight_category{};
  std::optional<std::string> student_name{};
  std::optional<bool> auto_detect{};
  std::optional<bool> handwritten_only{};
  std::optional<bool> skip_gradebook{};
  /// No boxes at all: problems go into the summary.
  bool unattended = false;
  /// Where the batch's spreadsheet goes, already chosen (no save dialog).
  std::filesystem::path auto_export_path{};
  /// Remove the batch's finished papers from the queue once it completes.
  bool clear_when_done = false;
  /// Called on the UI thread when the batch ends, whatever became of it.
  BatchFinished on_finished{};
};

/// Designed for designated initialisers: start_upload({.paths = {p}, .split_by_student = true}).
struct UploadRequest {
  std::vector<std::filesystem::path> paths{};
  /// Start a new paper wherever a page carries a student's name.
  bool split_by_student = false;
  /// Ask for a spreadsheet through the save dialog when the batch completes.
  bool export_requested = false;
  /// The class the papers are from; none: each paper's class is read off its page.
  std::optional<std::string> class_id{};
  bool corrections = true;
  /// More than 0: every this many pages is one student.
  int pages_per_student = 0;
  std::optional<UploadOverrides> overrides{};
  /// The id of a batch cut short (a restart): the batch keeps it, and papers
  /// the queue already holds for it are not queued again.
  std::string resume_batch_id{};
};

}  // namespace penrova
