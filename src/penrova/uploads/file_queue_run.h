// The file queue and its unattended run: the list of files, which one runs,
// and what happens when its batch ends. It keeps the list in file_queue.json
// through `FileQueueServices` and starts its uploads through the same; the
// upload service owns it, and every call arrives on the UI thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "penrova/storage/config.h"
#include "penrova/storage/file_job.h"
#include "penrova/storage/paper_settings.h"
#include "penrova/storage/queue_item.h"
#include "penrova/uploads/upload_request.h"

namespace penrova {

/// The pause before the next file after one finished, and after one whose
/// target was gone.
inline constexpr std::chrono::milliseconds NEXT_JOB_DELAY{400};
inline constexpr std::chrono::milliseconds TARGET_ERROR_DELAY{50};

struct FileQueueServices {
  std::function<std::vector<FileJob>()> load;
  /// Throws on failure; the run carries on with the list in memory.
  std::function<void(const std::vector<FileJob>&)> save;
  /// The job's rubric or answer key from disk; throws or gives neither when gone.
  std::function<GradingTarget(const FileJobSettings& settings)> load_target;
  /// Returns the batch id; empty when nothing was started.
  std::function<std::string(const UploadRequest& request)> start_upload;
  std::function<void()> abort_uploads;
  /// Runs `then` once after `delay` on the UI thread.
  std::function<void(std::chrono::milliseconds delay, std::function<void()> then)> later;
  /// The folder spreadsheets go into (already usable).
  std::function<std::filesystem::path()> export_folder;
  /// A free spreadsheet path in `folder` for `base_name` (never an existing file).
  std::function<std::filesystem::path(const std::filesystem::path& folder, const std::string& base_name)>
      unique_export_path;
  /// Today's local date as YYYY-MM-DD.
  std::function<std::string()> today;
  std::function<std::string()> new_id;
  std::function<std::string()> now_iso;
  /// The list or the running job changed: redraw.
  std::function<void()> changed;
  std::function<void(const std::string& text)> set_caption;
};

/// The real list (file_queue.json), targets and folders, with the
/// configuration from `config`; the run's own steps are left empty.
FileQueueServices default_file_queue_services(std::function<AppConfig()> config);

/// The settings every paper of a job's file gets: the job's own, its name or
/// else the target's as the assignment, names read off the pages.
PaperSettings job_paper_settings(const FileJobSettings& settings, const GradingTarget& target);

/// The folder spreadsheets go into: `configured` when it is (or can be made)
/// a folder, else the application's exports folder.
std::filesystem::path usable_export_folder(const std::string& configured);

class FileQueueRun {
 public:
  explicit FileQueueRun(FileQueueServices services);
  /// Outstanding delayed steps and batch ends find the run gone and do nothing.
  ~FileQueueRun();
  FileQueueRun(const FileQueueRun&) = delete;
  FileQueueRun& operator=(const FileQueueRun&) = delete;

  /// Reads the list; a job that was running when the app closed waits again
  /// and carries on with its batch by itself after NEXT_JOB_DELAY (the run
  /// starts). Writes the list back.
  void load_jobs();

  const std::vector<FileJob>& jobs() const { return jobs_; }
  const std::optional<std::string>& running_id() const { return running_; }
  bool stopping() const { return stopping_; }
  bool can_start() const;
  bool is_running() const { return running_.has_value(); }

  /// One waiting job per path, appended.
  void add_jobs(const std::vector<std::filesystem::path>& paths, const FileJobSettings& settings);
  /// New settings for a job: it waits again with no note.
  void edit_job(const std::string& id, const FileJobSettings& settings);
  void remove_job(const std::string& id);
  void clear();

  /// Clears the stopping mark and runs the next waiting job (nothing while one runs).
  void start();
  /// Holds the run once the current file's queued papers have finished.
  void stop();
  void run_next();
  /// The end of a job's batch (its upload's on_finished).
  void job_finished(const std::string& id, const BatchSummary& summary);
  /// Papers of a finished job that had failed were graded again and added to
  /// its spreadsheet: its counts, status and note follow.
  void late_papers_graded(const std::string& id, int added, int still_failed);

  /// The running file's progress over the queue's items; nothing when none runs.
  std::optional<std::string> progress(const std::vector<QueueItem>& items) const;

  /// Where a job's spreadsheet would go now.
  std::filesystem::path export_path_for(const FileJob& job) const;

 private:
  FileJob* find(const std::string& id);
  void save();
  void later(std::chrono::milliseconds delay, void (FileQueueRun::*step)());

  FileQueueServices services_;
  std::vector<FileJob> jobs_;
  std::optional<std::string> running_;
  bool stopping_ = false;
  /// Shared with the delayed steps and batch ends, which check it first.
  std::shared_ptr<bool> alive_;
};

}  // namespace penrova
