/*
 * Words the progress and the outcome of a backup from its counts alone, without touching any file.
 */
#include "penrova/backup/backup_messages.h"

#include <algorithm>
#include <vector>

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"

namespace penrova {

std::string backup_progress_caption(int done, int total) {
  // The plural follows total, not done: "Copied 0 of 1 file", but "Copied 1 of 2 files".
  return "Copied " + format_thousands(done) + " of " + format_thousands(total) + (total == 1 ? " file" : " files");
}

BackupEndMessage backup_end_message(const BackupResult& result) {
  const std::string copied = "Copied " + std::to_string(result.files_copied) + " new/changed file(s).";
  if (result.failed_files.empty()) return {"Backup complete", copied, true};

  const auto failed = static_cast<long long>(result.failed_files.size());
  // The smaller of the two counts keeps the range below inside the list: 3 failures name all 3,
  // while 8 name 5 and add "and 3 more".
  const auto named = std::min<long long>(failed, BACKUP_FAILURES_NAMED);
  std::string names =
      text::join(std::vector<std::string>(result.failed_files.begin(), result.failed_files.begin() + named), ", ");
  if (failed > named) names += " and " + format_thousands(failed - named) + " more";
  const std::string count = format_thousands(failed) + (failed == 1 ? " file" : " files");
  return {"Backup incomplete", "Backup finished, but " + count + " could not be copied: " + names + ". " + copied,
          false};
}

}  // namespace penrova
