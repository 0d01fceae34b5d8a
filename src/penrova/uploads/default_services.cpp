#include <system_error>

#include "penrova/grading/name_match.h"
#include "penrova/reports/excel_export.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "penrova/uploads/upload_services.h"

namespace penrova {

UploadServices default_upload_services(GradeQueueManager& queue, JobRunner& jobs, std::function<AppConfig()> config) {
  UploadServices s;
  s.load_submission = [](const std::filesystem::path& path, const SubmissionProgress& progress) {
    return load_submission(path, progress);
  };
  s.detect_and_match_name = [](const std::filesystem::path& page, const std::optional<std::string>& class_id,
                               const std::string& api_key, const std::string& model) {
    return detect_and_match_name(page, class_id, api_key, model);
  };
  s.enqueue = [&queue](const EnqueueArgs& args) { return queue.enqueue(args); };
  s.get_items = [&queue] { return queue.get_items(); };
  s.concurrency = [&queue] { return queue.concurrency(); };
  s.remove_file = [](const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  };
  s.remove_many = [&queue](const std::vector<std::string>& ids) { queue.remove_many(ids); };
  s.load_class_name = [](const std::string& class_id) { return load_class(class_id).name(); };
  s.load_history_entry = [](const std::string& id) { return load_history_entry(id); };
  s.export_results_xlsx = [](const std::vector<HistoryEntry>& entries, const std::filesystem::path& out_path,
                             const GradeScale& grade_scale) {
    return export_results_xlsx(entries, out_path, grade_scale);
  };
  s.api_key = [config] { return active_api_key(config()); };
  s.model = [config] { return active_model(config()); };
  s.grade_scale = [config] { return config().grade_scale(); };
  s.jobs = &jobs;
  return s;
}

}  // namespace penrova
