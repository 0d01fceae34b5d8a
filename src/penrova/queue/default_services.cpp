/*
 * Connects the grading queue to the real grading, storage, report and backup functions by filling
 * the slots of a QueueServices. Each lambda hands its arguments straight on and keeps no state.
 * The queue's workers call through these slots, so another set of functions can take their place.
 */
#include "penrova/backup/backup.h"
#include "penrova/queue/queue_services.h"
#include "penrova/reports/student_work.h"
#include "penrova/storage/stores.h"

namespace penrova {

QueueServices default_queue_services() {
  QueueServices s;
  s.grade_images = [](const GradeImagesArgs& args) { return grade_images(args); };
  s.detect_and_match_name = [](const std::filesystem::path& page, const std::optional<std::string>& class_id,
                               const std::string& api_key, const std::string& model) {
    return detect_and_match_name(page, class_id, api_key, model);
  };
  // The entry goes through by reference, so changes made while saving reach the caller.
  s.save_history_entry = [](HistoryEntry& entry) { return save_history_entry(entry); };
  s.load_history_entry = [](const std::string& id) { return load_history_entry(id); };
  s.load_rubric = [](const std::string& id) { return load_rubric(id); };
  s.load_answer_key = [](const std::string& id) { return load_answer_key(id); };
  s.save_student_work_copy = [](const HistoryEntry& entry, const GradeScale& scale) {
    return save_student_work_copy(entry, scale);
  };
  s.save_capture_queue = [](const Json& items) { save_capture_queue(items); };
  s.run_backup = [](const std::string& dest_root, const BackupProgress& progress) {
    return run_backup(dest_root, progress);
  };
  return s;
}

}  // namespace penrova
