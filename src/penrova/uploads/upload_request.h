// What starting an upload takes and what a finished batch hands back. The
// upload dialog's request gets the rest of its settings from the page's form
// (complete_from_form); the file queue's comes whole from its file job.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "penrova/storage/history_entry.h"
#include "penrova/storage/paper_settings.h"

namespace penrova {

/// What a batch came to when it ended.
struct BatchSummary {
  int queued = 0;             // the batch's papers still in the queue at completion
  int graded = 0;             // of those, done
  int failed = 0;             // of those, in error
  int unfiled = 0;            // of the graded, those whose report did not reach the student's folder
  std::string first_failure;  // the first failed paper's message, "" when none failed
  std::vector<std::string> problems;
  std::filesystem::path export_path;  // the spreadsheet written, or empty
  /// The class most graded papers were filed under; empty without an auto export path.
  std::string class_name;
  /// The graded papers' entries in queue order; only found with an auto export path.
  std::vector<HistoryEntry> entries;
};

using BatchFinished = std::function<void(const BatchSummary&)>;

/// Which page an upload came from: its captions and boxes go there, and that
/// page's "Cancel queue" stops it.
enum class UploadOrigin { capture_page, upload_page };

/// How an unattended batch (the file queue's) ends.
struct BatchOptions {
  /// No boxes at all: problems go into the summary.
  bool unattended = false;
  /// Where the batch's spreadsheet goes, already chosen (no save dialog).
  std::filesystem::path auto_export_path{};
  /// Remove the batch's finished papers from the queue once it completes.
  bool clear_when_done = false;
  /// Called on the UI thread when the batch ends, whatever became of it.
  BatchFinished on_finished{};
  /// With an auto export path: papers that had failed when the batch ended
  /// and were graded later are added to its spreadsheet (rewritten whole),
  /// and this hears how many were added and how many still fail.
  std::function<void(int added, int still_failed)> on_late_papers{};
};

/// Designed for designated initialisers: start_upload({.paths = {p}, .split_by_student = true}).
struct UploadRequest {
  std::vector<std::filesystem::path> paths{};
  /// Every paper's settings, settled by whoever asks (the page's form with
  /// the dialog's class and corrections, or a file job). No class: each
  /// paper's class is read off its page; a class's name is loaded from its
  /// record when the upload starts.
  PaperSettings paper{};
  /// Start a new paper wherever a page carries a student's name.
  bool split_by_student = false;
  /// Ask for a spreadsheet through the save dialog when the batch completes.
  bool export_requested = false;
  /// More than 0: every this many pages is one student.
  int pages_per_student = 0;
  BatchOptions batch{};
  /// The id of a batch cut short (a restart): the batch keeps it, and papers
  /// the queue already holds for it are not queued again.
  std::string resume_batch_id{};
  UploadOrigin origin = UploadOrigin::capture_page;
};

}  // namespace penrova
