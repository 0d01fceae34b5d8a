#include "penrova/queue/queue_backups.h"

#include <exception>

namespace penrova {

QueueBackups::QueueBackups(BackupRunner::RunBackup run, GradeQueueManager::GetConfig get_config,
                           GradeQueueManager::UpdateConfig update_config)
    : get_config_(std::move(get_config)), update_config_(std::move(update_config)), runner_(std::move(run)) {}

void QueueBackups::after_paper(const std::function<bool()>& drained, QueueWorkers::GateHold& hold) {
  if (!BackupRunner::auto_backup_folder(get_config_())) return;
  // One backup once the queue has drained, not one per paper.
  if (!drained()) return;
  if (!runner_.begin_auto()) return;
  struct EndAuto {
    BackupRunner& b;
    ~EndAuto() { b.end_auto(); }
  } end_auto{runner_};
  try {
    backup_and_record(&hold, {});
  } catch (const QueueClosed&) {
    throw;
  } catch (const std::exception&) {
    // An automatic backup that fails is not the teacher's concern right now;
    // "Backup now" in Settings reports the reason.
  }
}

Json QueueBackups::run_now(const BackupProgress& progress) { return backup_and_record(nullptr, progress); }

Json QueueBackups::backup_and_record(QueueWorkers::GateHold* hold, const BackupProgress& progress) {
  const std::string folder = BackupRunner::backup_folder(get_config_());
  auto run = [&] { return runner_.run(folder, progress); };
  Json summary = hold ? hold->outside(run) : run();
  if (update_config_) {
    try {
      update_config_([&](AppConfig& config) { BackupRunner::record(config, summary); });
    } catch (const std::exception&) {
      // The backup itself succeeded; a configuration that cannot be saved
      // only loses the "last backup" line, which the next save restores.
    }
  }
  return summary;
}

}  // namespace penrova
