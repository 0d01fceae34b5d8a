// What the teacher reads while a backup runs and when it ends.
#pragma once

#include <string>

#include "penrova/backup/backup.h"

namespace penrova {

/// Shown from the start until the files to back up are counted.
inline constexpr const char* BACKUP_STARTING_CAPTION = "Looking for new and changed files\u2026";

/// "Copied 120 of 3,400 files": files dealt with so far of all of them.
std::string backup_progress_caption(int done, int total);

/// At most this many failed files are named in the end message.
inline constexpr int BACKUP_FAILURES_NAMED = 5;

struct BackupEndMessage {
  std::string title;
  std::string text;
  bool complete = true;  // false: shown as a warning
};

/// "Backup complete" with "Copied {n} new/changed file(s)." when every file
/// was copied; otherwise "Backup incomplete" with "Backup finished, but 3
/// files could not be copied: …" naming up to five of them, then the count
/// of those that were.
BackupEndMessage backup_end_message(const BackupResult& result);

}  // namespace penrova
