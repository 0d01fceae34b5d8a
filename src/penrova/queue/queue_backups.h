// The backups the queue starts: "Backup now" from Settings, and the automatic
// one a worker starts once the queue has drained. Either stamps the
// configuration's `last_backup`. Only the files of this folder include it.
#pragma once

#include <functional>
#include <string>

#include "penrova/backup/backup_runner.h"
#include "penrova/foundation/json_io.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/queue/queue_workers.h"

namespace penrova {

class QueueBackups {
 public:
  QueueBackups(BackupRunner::RunBackup run, GradeQueueManager::GetConfig get_config,
               GradeQueueManager::UpdateConfig update_config);

  /// Tried by a worker after every id it takes: when the automatic backup is
  /// on and `drained` says nothing is pending or grading, runs one backup
  /// (outside the gate), unless one is already under way; papers queued
  /// faster than they are graded thus give one backup, after the last. A
  /// failing backup is swallowed.
  void after_paper(const std::function<bool()>& drained, QueueWorkers::GateHold& hold);

  /// Runs the backup now; returns {files_copied, timestamp}. Throws
  /// BackupError unchanged. A second run waits for one already in progress.
  Json run_now(const BackupProgress& progress);

 private:
  Json backup_and_record(QueueWorkers::GateHold* hold, const BackupProgress& progress);

  GradeQueueManager::GetConfig get_config_;
  GradeQueueManager::UpdateConfig update_config_;
  BackupRunner runner_;
};

}  // namespace penrova
