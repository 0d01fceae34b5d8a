// Runs the backups the grading queue starts: "Backup now" from Settings and
// the automatic one after the queue has drained. Two backups never write the
// same destination at once, and only one automatic backup is under way.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "penrova/backup/backup.h"
#include "penrova/foundation/json_io.h"
#include "penrova/storage/config.h"

namespace penrova {

class BackupRunner {
 public:
  /// Returns {files_copied, timestamp}; throws BackupError (run_backup, or a
  /// replacement in tests).
  using RunBackup = std::function<Json(const std::string& dest_root, const BackupProgress& progress)>;

  explicit BackupRunner(RunBackup run) : run_(std::move(run)) {}

  /// The chosen backup folder ("" when none).
  static std::string backup_folder(const AppConfig& config);
  /// Where an automatic backup goes now: nullopt unless it is switched on
  /// and a folder is chosen.
  static std::optional<std::string> auto_backup_folder(const AppConfig& config);
  /// Records a finished backup's time as the configuration's `last_backup`.
  static void record(AppConfig& config, const Json& summary);

  /// Claims the automatic backup; false when one is already under way.
  bool begin_auto();
  void end_auto();

  /// Runs one backup into `folder`, after any other in progress. Throws BackupError.
  Json run(const std::string& folder, const BackupProgress& progress = {});

 private:
  RunBackup run_;
  std::mutex run_mutex_;
  std::mutex flag_mutex_;
  bool auto_running_ = false;
};

}  // namespace penrova
