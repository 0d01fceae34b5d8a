/*
 * Fills two tables of callbacks with their working implementations, so the upload code and the
 * file queue run can reach storage, the grading queue and the clock through plain function
 * objects. One builder forwards to a queue and a job runner that its caller owns; the other wraps
 * the saved file list, the targets on disk and the export folder. Settings are read through a
 * `config` callback at the moment of use and not stored when the tables are built.
 */
#include <system_error>

#include "penrova/documents/page_count.h"
#include "penrova/foundation/clock.h"
#include "penrova/foundation/ids.h"
#include "penrova/grading/name_match.h"
#include "penrova/reports/excel_export.h"
#include "penrova/storage/config.h"
#include "penrova/storage/open_upload.h"
#include "penrova/storage/stores.h"
#include "penrova/uploads/file_queue_run.h"
#include "penrova/uploads/upload_services.h"

namespace penrova {

// The lambdas hold `queue` by reference and the result keeps a pointer to `jobs`, so both must
// outlive the returned services and every copy of them.
UploadServices default_upload_services(GradeQueueManager& queue, JobRunner& jobs, std::function<AppConfig()> config) {
  UploadServices s;
  s.load_submission = [](const std::filesystem::path& path, const SubmissionProgress& progress) {
    return load_submission(path, progress);
  };
  s.load_submission_pages = [](const std::filesystem::path& path, const SubmissionProgress& progress,
                               const SubmissionPageWritten& page_written) {
    return load_submission(path, progress, page_written);
  };
  s.count_pages = [](const std::filesystem::path& path) { return submission::count_source_pages(path); };
  s.detect_and_match_name = [](const std::filesystem::path& page, const std::optional<std::string>& class_id,
                               const std::string& api_key, const std::string& model) {
    return detect_and_match_name(page, class_id, api_key, model);
  };
  s.enqueue = [&queue](const EnqueueArgs& args) { return queue.enqueue(args); };
  s.get_items = [&queue] { return queue.get_items(); };
  s.concurrency = [&queue] { return queue.concurrency(); };
  s.queue_revision = [&queue] { return queue.revision(); };
  s.wait_queue_change = [&queue](std::uint64_t seen, std::chrono::milliseconds most) {
    queue.wait_for_change(seen, most);
  };
  s.wake_queue_waiters = [&queue] { queue.wake_waiting(); };
  // The error_code overload keeps a failed removal from throwing, so a file that is already gone
  // or still locked is passed over silently.
  s.remove_file = [](const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  };
  s.add_queue_listener = [&queue](std::function<void()> listener) { return queue.add_listener(std::move(listener)); };
  s.remove_queue_listener = [&queue](std::uint64_t id) { queue.remove_listener(id); };
  s.remove_many = [&queue](const std::vector<std::string>& ids) { queue.remove_many(ids); };
  s.load_class_name = [](const std::string& class_id) { return load_class(class_id).name(); };
  s.load_history_entry = [](const std::string& id) { return load_history_entry(id); };
  s.export_results_xlsx = [](const std::vector<HistoryEntry>& entries, const std::filesystem::path& out_path,
                             const GradeScale& grade_scale) {
    return export_results_xlsx(entries, out_path, grade_scale);
  };
  // Each of these three lambdas owns a copy of `config` and calls it again on every use, so a
  // changed key, model or scale takes effect at the next call.
  s.api_key = [config] { return active_api_key(config()); };
  s.model = [config] { return active_model(config()); };
  s.grade_scale = [config] { return config().grade_scale(); };
  s.load_open_uploads = [] { return load_open_uploads(); };
  s.save_open_uploads = [](const std::vector<OpenUpload>& uploads) { save_open_uploads(uploads); };
  s.jobs = &jobs;
  return s;
}

// start_upload, abort_uploads, later, changed and set_caption are not set here. The caller must
// assign them before a FileQueueRun uses the table, because calling an empty std::function throws.
FileQueueServices default_file_queue_services(std::function<AppConfig()> config) {
  FileQueueServices q;
  q.load = [] { return load_file_queue(); };
  q.save = [](const std::vector<FileJob>& jobs) { save_file_queue(jobs); };
  // An answer key wins when both ids are set. With neither id the target comes back empty, which
  // run_next treats the same as one that is gone; a load that throws is caught there too.
  q.load_target = [](const FileJobSettings& settings) {
    GradingTarget target;
    if (settings.answer_key_id)
      target.answer_key = load_answer_key(*settings.answer_key_id);
    else if (settings.rubric_id)
      target.rubric = load_rubric(*settings.rubric_id);
    return target;
  };
  q.export_folder = [config] { return usable_export_folder(config().export_folder()); };
  q.unique_export_path = [](const std::filesystem::path& folder, const std::string& base) {
    try {
      return unique_export_path(folder, base);
    } catch (const std::exception&) {
      return unique_export_path(default_export_folder(), base);  // an unusable folder: the default one
    }
  };
  // The first ten characters of an ISO timestamp are its YYYY-MM-DD part.
  q.today = [] { return clock::iso_local(clock::now()).substr(0, 10); };
  q.new_id = [] { return new_record_id(); };
  q.now_iso = [] { return clock::iso_local(clock::now()); };
  return q;
}

}  // namespace penrova
