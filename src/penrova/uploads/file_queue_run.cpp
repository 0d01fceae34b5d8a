/*
 * Works through a saved list of files one at a time, turning the first waiting job into an upload
 * and moving on when that upload's batch ends. Control loops through run_next, which starts a
 * batch, and job_finished, which records the result and schedules run_next again after a short
 * delay. `running_` holds the id of the job in progress and blocks a second start, while
 * `stopping_` ends the loop at the next step. Jobs are looked up again by id after outside calls,
 * and changes to the list are saved as they happen, so a restart can pick up an interrupted job.
 */
#include "penrova/uploads/file_queue_run.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "penrova/capture/menu_labels.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/stores.h"
#include "penrova/uploads/file_queue_texts.h"

namespace penrova {

// The job's own target name takes precedence over the name of the loaded target. The label that
// stands for having no categories is turned into an empty string, so it never reaches a paper as a
// category.
PaperSettings job_paper_settings(const FileJobSettings& settings, const GradingTarget& target) {
  PaperSettings paper;
  paper.target = target;
  paper.class_id = settings.class_id;
  paper.assignment_name = settings.target_name.empty() ? target.name() : settings.target_name;
  paper.weight_category = settings.weight_category == NO_CATEGORIES_LABEL ? std::string() : settings.weight_category;
  paper.auto_detect = true;
  paper.handwritten_only = settings.handwritten_only;
  paper.corrections = settings.corrections;
  paper.skip_gradebook = settings.skip_gradebook;
  return paper;
}

std::filesystem::path usable_export_folder(const std::string& configured) {
  const std::string trimmed = text::trim(configured);
  if (!trimmed.empty()) {
    const std::filesystem::path folder = utf8_to_path(trimmed);
    std::error_code ec;
    // The error_code overloads make an unreachable or malformed location a plain false instead of
    // an exception. If `configured` names an ordinary file, neither test succeeds and the default
    // folder is used.
    if (std::filesystem::is_directory(folder, ec) || (std::filesystem::create_directories(folder, ec) && !ec))
      return folder;
  }
  return default_export_folder();
}

FileQueueRun::FileQueueRun(FileQueueServices services)
    : services_(std::move(services)), alive_(std::make_shared<bool>(true)) {}

// Callbacks hold a weak pointer to this flag and test it before touching `this`, so one that fires
// after destruction does nothing.
FileQueueRun::~FileQueueRun() { *alive_ = false; }

void FileQueueRun::load_jobs() {
  jobs_ = services_.load();
  running_.reset();
  bool interrupted = false;
  for (FileJob& job : jobs_) {
    // A job can be saved as running only because run_next writes the list before it starts the
    // upload, so finding one here means the previous session ended mid-batch.
    if (job.status() != FileJobStatus::running) continue;
    // Its batch id stays: the next run carries on with the papers not yet queued.
    job.set_status(FileJobStatus::waiting);
    job.set_note(INTERRUPTED_NOTE);
    interrupted = true;
  }
  save();
  // The note promises it carries on: it does, without waiting for Start grading.
  if (interrupted) later(NEXT_JOB_DELAY, &FileQueueRun::start);
}

bool FileQueueRun::can_start() const {
  return !running_ &&
         std::any_of(jobs_.begin(), jobs_.end(), [](const FileJob& j) { return j.status() == FileJobStatus::waiting; });
}

void FileQueueRun::add_jobs(const std::vector<std::filesystem::path>& paths, const FileJobSettings& settings) {
  for (const auto& path : paths)
    jobs_.push_back(FileJob::queued(services_.new_id(), path_to_utf8(path), path_to_utf8(path.filename()),
                                    services_.now_iso(), settings));
  save();
  services_.changed();
}

// An unknown id changes nothing in the list, though it is still saved and redrawn.
void FileQueueRun::edit_job(const std::string& id, const FileJobSettings& settings) {
  if (FileJob* job = find(id)) {
    job->set_settings(settings);
    job->set_status(FileJobStatus::waiting);
    job->set_note("");
    // Edited settings start a new batch rather than carry on an old one.
    job->set_batch_id("");
  }
  save();
  services_.changed();
}

void FileQueueRun::remove_job(const std::string& id) {
  std::erase_if(jobs_, [&id](const FileJob& j) { return j.id() == id; });
  save();
  services_.changed();
}

void FileQueueRun::clear() {
  if (running_) return;
  jobs_.clear();
  save();
  services_.changed();
}

// While a job runs this returns before `stopping_` is cleared, so pressing Start during a stop
// does not cancel the stop.
void FileQueueRun::start() {
  if (running_) return;
  stopping_ = false;
  run_next();
}

// The running job is not touched here: its batch still ends through job_finished, and the run_next
// scheduled there sees `stopping_` and goes no further. Waiting jobs stay waiting.
void FileQueueRun::stop() {
  stopping_ = true;
  services_.abort_uploads();
  services_.set_caption(STOPPING_CAPTION);
}

void FileQueueRun::run_next() {
  if (running_) return;  // a step scheduled before a Start that already took a job
  if (stopping_) {
    services_.changed();
    return;
  }
  auto next =
      std::find_if(jobs_.begin(), jobs_.end(), [](const FileJob& j) { return j.status() == FileJobStatus::waiting; });
  if (next == jobs_.end()) {
    services_.changed();
    if (auto caption = end_of_run_caption(jobs_, path_to_utf8(services_.export_folder())))
      services_.set_caption(*caption);
    return;
  }
  FileJob& job = *next;
  const FileJobSettings settings = job.settings();
  GradingTarget target;
  if (settings.rubric_id || settings.answer_key_id) {
    try {
      target = services_.load_target(settings);
    } catch (const std::exception&) {
      // An exception counts as a missing target, so one unreadable record ends this job and not
      // the whole run.
      target = {};
    }
  }
  if (!target.rubric && !target.answer_key) {
    // Leaving the waiting state is what lets the run advance, since the next search would
    // otherwise pick this same job again.
    job.set_status(FileJobStatus::error);
    job.set_note(TARGET_GONE_NOTE);
    save();
    services_.changed();
    later(TARGET_ERROR_DELAY, &FileQueueRun::run_next);
    return;
  }

  // Copied because the callbacks outlive this call, and because `job` refers into `jobs_`, where
  // adding or removing jobs can invalidate it.
  const std::string id = job.id();
  job.set_status(FileJobStatus::running);
  job.set_note("");
  running_ = id;
  // Saved before the upload starts, so load_jobs can recognise the job as interrupted if the
  // application closes during grading.
  save();
  services_.changed();
  services_.set_caption("Grading " + job.file_name() + "…");

  std::weak_ptr<bool> alive = alive_;
  UploadRequest request;
  request.paths = {utf8_to_path(job.path())};
  request.paper = job_paper_settings(settings, target);
  request.split_by_student = settings.split == FileJobSplit::split;
  // Zero unless the split is fixed, so a page count left in the settings has no effect on the
  // other modes.
  request.pages_per_student = settings.split == FileJobSplit::fixed ? settings.pages_per_student : 0;
  request.batch = BatchOptions{.unattended = true,
                               .auto_export_path = export_path_for(job),
                               .clear_when_done = true,
                               .on_finished =
                                   [this, alive, id](const BatchSummary& summary) {
                                     if (auto a = alive.lock(); a && *a) job_finished(id, summary);
                                   },
                               .on_late_papers =
                                   [this, alive, id](int added, int still_failed) {
                                     if (auto a = alive.lock(); a && *a) late_papers_graded(id, added, still_failed);
                                   }};
  // Still set when load_jobs returned an interrupted job to waiting; edit_job and job_finished
  // clear it so that those jobs begin a new batch.
  request.resume_batch_id = job.batch_id();
  request.origin = UploadOrigin::upload_page;

  const std::string batch = services_.start_upload(request);
  // Looked up again instead of using `job`, since the list may have changed during start_upload.
  // The id is saved at once so that an interrupted batch can be resumed.
  if (FileJob* started = find(id)) {
    if (!batch.empty()) {
      started->set_batch_id(batch);
      save();
    } else if (running_ == id) {
      // Nothing started (no target after all): the run must not wait for a batch end.
      job_finished(id, BatchSummary{});
    }
  }
}

// The run continues even if the job was removed from the list meanwhile. `running_` must be
// cleared before the next step fires, because run_next returns at once while it is set.
void FileQueueRun::job_finished(const std::string& id, const BatchSummary& summary) {
  if (FileJob* job = find(id)) {
    job->set_counts(summary.graded, summary.failed);
    job->set_export_path(path_to_utf8(summary.export_path));
    const JobOutcome outcome = job_outcome(*job, summary);
    job->set_status(outcome.status);
    job->set_note(outcome.note);
    // The batch is over; a later run of this file is a batch of its own.
    job->set_batch_id("");
  }
  if (running_ == id) running_.reset();
  save();
  services_.changed();
  later(NEXT_JOB_DELAY, &FileQueueRun::run_next);
}

// `added` is an increase but `still_failed` is the new total. A job with 8 graded and 3 failed
// that gets added = 2 and still_failed = 1 ends with 10 graded and 1 failed. `running_` is left
// alone, as another file may be grading by now.
void FileQueueRun::late_papers_graded(const std::string& id, int added, int still_failed) {
  FileJob* job = find(id);
  if (!job) return;
  BatchSummary summary;
  summary.graded = job->graded() + added;
  summary.failed = still_failed;
  job->set_counts(summary.graded, summary.failed);
  const JobOutcome outcome = job_outcome(*job, summary);
  job->set_status(outcome.status);
  job->set_note(outcome.note);
  save();
  services_.changed();
}

std::optional<std::string> FileQueueRun::progress(const std::vector<QueueItem>& items) const {
  if (!running_) return std::nullopt;
  const auto job = std::find_if(jobs_.begin(), jobs_.end(), [this](const FileJob& j) { return j.id() == *running_; });
  return progress_caption(job != jobs_.end() ? job->file_name() : "this file", items);
}

std::filesystem::path FileQueueRun::export_path_for(const FileJob& job) const {
  return services_.unique_export_path(services_.export_folder(), job_export_base_name(job, services_.today()));
}

FileJob* FileQueueRun::find(const std::string& id) {
  const auto it = std::find_if(jobs_.begin(), jobs_.end(), [&id](const FileJob& j) { return j.id() == id; });
  return it != jobs_.end() ? &*it : nullptr;
}

void FileQueueRun::save() {
  try {
    services_.save(jobs_);
  } catch (const std::exception&) {
    // The list in memory stays; the next change tries again.
  }
}

// `step` is a member function pointer, called only if the run still exists when the delay is over.
// Going through the timer also keeps run_next from calling itself directly when several jobs in a
// row have no target.
void FileQueueRun::later(std::chrono::milliseconds delay, void (FileQueueRun::*step)()) {
  std::weak_ptr<bool> alive = alive_;
  services_.later(delay, [this, alive, step] {
    if (auto a = alive.lock(); a && *a) (this->*step)();
  });
}

}  // namespace penrova
