// The summary a backup run hands back: how many files it copied, when, and
// which it could not copy. Its member names live here only.
#pragma once

#include <string>
#include <vector>

#include "penrova/foundation/json_io.h"

namespace penrova {

/// What a backup run did.
struct BackupResult {
  int files_copied = 0;
  std::string timestamp;
  /// Files that could not be copied, as paths inside the backup folder
  /// ("history/20250101_120000_ab12cd.json"), in the order met.
  std::vector<std::string> failed_files;

  /// The record run_backup returns; "failed_files" only when there are some,
  /// so a clean run's record is {"files_copied", "timestamp"} as it always was.
  Json to_json() const;
  static BackupResult from_json(const Json& record);
  /// The record's timestamp as it holds it, whatever its type; "" when it has none.
  static Json stored_timestamp(const Json& record);
};

}  // namespace penrova
