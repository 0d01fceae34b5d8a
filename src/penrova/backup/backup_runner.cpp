/*
 * Guards an injected backup function with two separate mutexes: one is held for a whole run, the
 * other only while the automatic-backup flag is read or changed. Each successful begin_auto needs
 * a matching end_auto, or later claims keep returning false.
 */
#include "penrova/backup/backup_runner.h"

#include "penrova/backup/data_folder_lock.h"

namespace penrova {

std::string BackupRunner::backup_folder(const AppConfig& config) { return config.backup_folder(); }

std::optional<std::string> BackupRunner::auto_backup_folder(const AppConfig& config) {
  if (!config.auto_backup_enabled()) return std::nullopt;
  std::string folder = backup_folder(config);
  if (folder.empty()) return std::nullopt;
  return folder;
}

void BackupRunner::record(AppConfig& config, const Json& summary) {
  config.set_last_backup(BackupResult::stored_timestamp(summary));
}

bool BackupRunner::begin_auto() {
  std::lock_guard lock(flag_mutex_);
  if (auto_running_) return false;
  auto_running_ = true;
  return true;
}

void BackupRunner::end_auto() {
  std::lock_guard lock(flag_mutex_);
  auto_running_ = false;
}

Json BackupRunner::run(const std::string& folder, const BackupProgress& progress) {
  // Taken before the folder lock, so a backup waiting its turn does not hold the folders
  // meanwhile.
  std::lock_guard lock(run_mutex_);
  // After any team sync under way, and keeping the next one out until done.
  std::lock_guard folders(data_folder_lock());
  return run_(folder, progress);
}

}  // namespace penrova
