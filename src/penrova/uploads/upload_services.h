// The calls an upload makes to the rest of the system, gathered so tests can
// replace them: reading a file into pages, reading a page's name, the grading
// queue, the stores and the spreadsheet writer.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "penrova/documents/submission.h"
#include "penrova/grading/name_match.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/storage/grade_scale.h"
#include "penrova/storage/history_entry.h"
#include "penrova/storage/open_upload.h"

namespace penrova {

class JobRunner;

struct UploadServices {
  // ---- background side (the reader thread) ----
  /// Throws DocumentImportError (any other exception counts the same).
  /// `progress` is told as pages are written, on the reader's thread.
  std::function<Submission(const std::filesystem::path& path, const SubmissionProgress& progress)> load_submission;
  /// The same, also telling `page_written` of each page in order as soon as it
  /// is written, so fixed runs of pages are queued while later pages are
  /// still being drawn. Empty: load_submission, and the pages once it ends.
  std::function<Submission(const std::filesystem::path& path, const SubmissionProgress& progress,
                           const SubmissionPageWritten& page_written)>
      load_submission_pages;
  /// The pages a file would make, counted before it is read (nullopt: cannot
  /// tell). Empty: never counted.
  std::function<std::optional<int>(const std::filesystem::path& path)> count_pages;
  std::function<IdentityMatch(const std::filesystem::path& page, const std::optional<std::string>& class_id,
                              const std::string& api_key, const std::string& model)>
      detect_and_match_name;
  std::function<std::string(const EnqueueArgs& args)> enqueue;
  std::function<std::vector<QueueItem>()> get_items;
  std::function<int()> concurrency;
  /// Deletes a page file written for a paper that is not queued after all.
  std::function<void(const std::filesystem::path& path)> remove_file;
  /// The queue's revision, and a wait for it to move past a revision (or
  /// for wake_queue_waiters), at most a given time. With both, a reader
  /// waiting for a free slot is woken by the change that frees it.
  std::function<std::uint64_t()> queue_revision;
  std::function<void(std::uint64_t seen, std::chrono::milliseconds most)> wait_queue_change;
  /// Ends those waits at once (a batch cancelled). May be empty.
  std::function<void()> wake_queue_waiters;
  /// Pause between looks for a free slot when the queue cannot be waited on;
  /// else the longest wait for a change (a raised concurrency frees a slot
  /// without one).
  std::chrono::milliseconds slot_wait{250};
  std::chrono::milliseconds slot_wait_longest{2000};

  // ---- UI side ----
  /// Registers a listener for the queue's changes (run on the UI thread by
  /// the window's pump); its id removes it again. Either may be empty.
  std::function<std::uint64_t(std::function<void()> listener)> add_queue_listener;
  std::function<void(std::uint64_t id)> remove_queue_listener;
  std::function<void(const std::vector<std::string>& item_ids)> remove_many;
  /// The class's name from its record; throws when it cannot be loaded.
  std::function<std::string(const std::string& class_id)> load_class_name;
  /// nullopt when the entry is missing or unreadable.
  std::function<std::optional<HistoryEntry>(const std::string& id)> load_history_entry;
  /// Throws with a message for the teacher when the file cannot be written.
  std::function<std::filesystem::path(const std::vector<HistoryEntry>& entries, const std::filesystem::path& out_path,
                                      const GradeScale& grade_scale)>
      export_results_xlsx;
  /// The active service's API key and model, and the configured grade scale
  /// (an empty list when none is set).
  std::function<std::string()> api_key;
  std::function<std::string()> model;
  std::function<GradeScale()> grade_scale;
  /// Capture & Grade uploads not yet wholly queued (capture_uploads.json),
  /// so they carry on after a restart; both empty: they don't. The save
  /// throws when the list cannot be written; either may be called from a
  /// reader's thread (one at a time).
  std::function<std::vector<OpenUpload>()> load_open_uploads;
  std::function<void(const std::vector<OpenUpload>&)> save_open_uploads;

  /// Where the reader threads run (required).
  JobRunner* jobs = nullptr;
};

/// The real calls: the submission reader, the AI name read, `queue`, the
/// stores and the spreadsheet writer, with the configuration from `config`.
UploadServices default_upload_services(GradeQueueManager& queue, JobRunner& jobs, std::function<AppConfig()> config);

}  // namespace penrova
