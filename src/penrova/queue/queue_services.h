// The calls the grading queue makes to the rest of the system, gathered so a
// test or benchmark can replace one of them (a failing filing step, a backup
// that counts its runs), shorten the retry back-off without sleeping, or fix
// the item ids and the clock.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "penrova/foundation/clock.h"
#include "penrova/foundation/ids.h"
#include "penrova/foundation/json_io.h"
#include "penrova/grading/grading.h"
#include "penrova/grading/name_match.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/reports/student_work.h"
#include "penrova/storage/history_entry.h"

namespace penrova {

struct QueueServices {
  std::function<GradingResult(const GradeImagesArgs&)> grade_images;
  std::function<IdentityMatch(const std::filesystem::path& page, const std::optional<std::string>& class_id,
                              const std::string& api_key, const std::string& model)>
      detect_and_match_name;
  /// Stores the entry (assigning its id when empty) and returns the id.
  std::function<std::string(HistoryEntry& entry)> save_history_entry;
  std::function<std::optional<HistoryEntry>(const std::string& id)> load_history_entry;
  /// Told the id of each entry just stored, so the history index reads that
  /// entry rather than listing the folder. May be empty.
  std::function<void(const std::string& id)> entry_saved;
  std::function<Rubric(const std::string& id)> load_rubric;
  std::function<AnswerKey(const std::string& id)> load_answer_key;
  std::function<FiledCopy(const HistoryEntry& entry, const GradeScale& grade_scale)> save_student_work_copy;
  /// Writes capture_queue.json; throws FileError.
  std::function<void(const Json& items)> save_capture_queue;
  /// Returns {files_copied, timestamp}; throws BackupError.
  std::function<Json(const std::string& dest_root, const BackupProgress& progress)> run_backup;
  /// Waits after the first and the second failed attempt.
  std::array<std::chrono::milliseconds, 2> retry_backoff = {std::chrono::seconds(RETRY_BACKOFF_SECONDS[0]),
                                                            std::chrono::seconds(RETRY_BACKOFF_SECONDS[1])};
  /// Queue item ids: 8 lower-case hexadecimal digits, unique in the queue.
  std::function<std::string()> new_item_id = new_record_id;
  /// The time of `created_at`, of a graded paper's timestamp and of the first
  /// failed write of the queue file.
  std::function<clock::TimePoint()> now = clock::now;
  /// History entry ids (local date-time, an underscore, 6 hex digits).
  std::function<std::string()> new_entry_id = new_history_id;
};

/// Builds a new pending item (id and `created_at` from the services) without queueing it.
QueueItem make_queue_item(const EnqueueArgs& args, const QueueServices& services);

/// The real calls: the AI engine, the record stores, the work folders, the backup.
QueueServices default_queue_services();

}  // namespace penrova
