// The incremental local backup of the teacher's data folders into a folder
// of their choosing (usually one a cloud-drive client uploads by itself).
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "penrova/foundation/failure.h"
#include "penrova/foundation/json_io.h"
#include "penrova/storage/backup_summary.h"

namespace penrova {

/// The folders of the application directory that are backed up (and synced),
/// in order. config.json, with the API keys, is deliberately not among them.
inline constexpr std::array<const char*, 5> BACKED_UP_DIRS = {"rubrics", "grade_levels", "classes", "history",
                                                              "student_work"};

/// The folder created inside the chosen backup folder.
inline constexpr const char* BACKUP_FOLDER_NAME = "Penrova Backup";

/// A backup failure; what() is the teacher's message.
class BackupError : public Failure {
 public:
  explicit BackupError(const std::string& message) : Failure(FailureKind::file, message) {}
};

/// Told after the files to back up are counted (done 0) and after each file
/// is dealt with: copied, already up to date, or failed. Runs on the thread
/// that runs the backup.
using BackupProgress = std::function<void(int done, int total)>;

/// Copies every file of `source`'s tree that is new or changed (by size, or by
/// a destination older than the source) into `destination`, keeping
/// modification times and permission bits. A file that cannot be copied is
/// skipped and not counted. Returns the number of files copied.
int copy_tree_incremental(const std::filesystem::path& source, const std::filesystem::path& destination);

/// Backs the BACKED_UP_DIRS up into dest_root / "Penrova Backup". A file that
/// cannot be copied does not stop the run; it is listed in the result.
/// Returns BackupResult::to_json(). Throws BackupError when there is no
/// folder to back up into.
Json run_backup(const std::string& dest_root, const BackupProgress& progress = {});

}  // namespace penrova
