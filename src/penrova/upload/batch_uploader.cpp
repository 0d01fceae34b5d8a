/*
 * Takes uploads from request to finished batch. start_upload registers a batch, freezes its
 * settings into a plan and submits the reading as a job; poll picks up the reader's outcome,
 * end_reading stores the count and problems, and look_for_finished_batches completes a batch once
 * none of its queued papers is unfinished. Completion writes or offers the spreadsheet, may clear
 * done papers and calls on_finished. The page has to keep calling poll, since a finished reading
 * is noticed nowhere else. The registry is shared with the reading jobs, which ask it whether to
 * stop.
 */
#include "penrova/upload/batch_uploader.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "penrova/capture/menu_labels.h"
#include "penrova/foundation/clock.h"
#include "penrova/foundation/ids.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"
#include "penrova/jobs/job_runner.h"
#include "penrova/upload/batch_results.h"
#include "penrova/upload/upload_batch.h"
#include "penrova/upload/upload_reader.h"
#include "penrova/upload/upload_texts.h"

namespace penrova {

// Held by a shared_ptr so that reading jobs can watch it through a weak_ptr and notice when the
// uploader is gone.
struct BatchUploader::State {
  BatchRegistry registry;
  struct Reading {
    std::shared_ptr<UploadBatch> batch;
    std::shared_ptr<ReaderOutcome> outcome;
  };
  std::vector<Reading> readings;  // UI thread only
};

BatchUploader::BatchUploader(UploadServices services, UploadView& view)
    : services_(std::move(services)), view_(view), state_(std::make_shared<State>()) {}

// Jobs may outlive the uploader; marking the batches aborted makes their readers' next check
// return true.
BatchUploader::~BatchUploader() { state_->registry.abort_all(); }

namespace {

std::string weight_or_none(const std::string& value) { return value == NO_CATEGORIES_LABEL ? std::string() : value; }

}  // namespace

std::string BatchUploader::start_upload(const UploadRequest& request) {
  const UploadOverrides overrides = request.overrides.value_or(UploadOverrides{});
  GradingTarget target;
  // One override is enough to replace the whole target: with only a rubric given, the answer key
  // stays empty and the page's own choice is not asked for.
  if (overrides.rubric || overrides.answer_key) {
    target.rubric = overrides.rubric;
    target.answer_key = overrides.answer_key;
  } else {
    target = view_.grading_target();
  }
  // Nothing to grade against: the empty id tells the caller that no batch was started, and neither
  // the registry nor the caption has been touched.
  if (!target.rubric && !target.answer_key) return {};

  auto batch = std::make_shared<UploadBatch>();
  batch->id = request.resume_batch_id.empty() ? random_hex(8) : request.resume_batch_id;
  batch->export_requested = request.export_requested;
  batch->unattended = overrides.unattended;
  batch->auto_export_path = overrides.auto_export_path;
  batch->clear_when_done = overrides.clear_when_done;
  batch->on_finished = overrides.on_finished;
  state_->registry.add(batch);

  view_.set_reading(true);
  view_.set_caption(READING_CAPTION);

  const CaptureForm form = view_.form();
  ReadPlan plan;
  plan.batch_id = batch->id;
  plan.paths = request.paths;
  plan.split_by_student = request.split_by_student;
  plan.pages_per_student = request.pages_per_student;
  plan.api_key = services_.api_key();
  plan.model = services_.model();
  plan.class_id = request.class_id;
  if (request.class_id) {
    try {
      plan.class_name = services_.load_class_name(*request.class_id);
    } catch (const std::exception&) {
      plan.class_name.clear();  // a class since deleted: its id still goes with the papers
    }
  }
  plan.student_name = overrides.student_name.value_or(text::trim(form.typed_name));
  plan.auto_detect = overrides.auto_detect.value_or(form.auto_detect);

  EnqueueArgs& paper = plan.paper;
  if (target.rubric) paper.rubric = target.rubric->document();
  if (target.answer_key) paper.answer_key = target.answer_key->document();
  // An empty name falls through here: the override comes first, then the trimmed form text, then
  // the target's name.
  paper.assignment_name = overrides.assignment_name.value_or("");
  if (paper.assignment_name.empty()) paper.assignment_name = text::trim(form.assignment_name);
  if (paper.assignment_name.empty()) paper.assignment_name = target.name();
  paper.weight_category = weight_or_none(overrides.weight_category.value_or(form.weight_value));
  paper.handwritten_only = overrides.handwritten_only.value_or(form.handwriting_only);
  paper.skip_gradebook = overrides.skip_gradebook.value_or(form.excel_only);
  paper.corrections = request.corrections;

  // A resumed upload passes on the positions already queued: papers found at 0, 1 and 3 put those
  // three numbers into the plan.
  if (!request.resume_batch_id.empty()) {
    for (const QueueItem& item : batch_items(services_.get_items(), batch->id))
      if (std::optional<int> position = item.batch_position()) plan.already_queued.insert(*position);
  }

  auto outcome = std::make_shared<ReaderOutcome>();
  state_->readings.push_back({batch, outcome});
  std::weak_ptr<State> weak = state_;
  services_.jobs->submit([plan = std::move(plan), services = services_, weak, outcome](JobContext& job) {
    const std::function<bool()> aborted = [&] {
      if (job.cancelled()) return true;
      auto state = weak.lock();
      return !state || state->registry.aborted(plan.batch_id);
    };
    read_upload(plan, services, aborted, *outcome);
  });
  return batch->id;
}

void BatchUploader::poll() {
  // Handled one at a time: ending a reading may start another upload.
  for (std::size_t i = 0; i < state_->readings.size();) {
    // Copied, because the entry is erased before end_reading uses it, and a callback may append to
    // the vector.
    State::Reading reading = state_->readings[i];
    if (!reading.outcome->finished()) {
      const int queued = reading.outcome->queued();
      if (queued > 0) view_.set_caption(grading_so_far_caption(static_cast<std::size_t>(queued)));
      ++i;
      continue;
    }
    // The index stays put after an erase: with B finished in A, B, C, C moves to index 1 and is
    // looked at next. Erasing first also lets end_reading's is_reading() leave this reading out.
    state_->readings.erase(state_->readings.begin() + static_cast<std::ptrdiff_t>(i));
    end_reading(reading.batch, *reading.outcome);
  }
}

void BatchUploader::end_reading(const std::shared_ptr<UploadBatch>& batch, const ReaderOutcome& outcome) {
  view_.set_reading(is_reading());
  const int queued = outcome.queued();
  const std::vector<std::string> problems = outcome.problems();
  // Compares pointers and not just ids, so a batch that was dropped or replaced in the registry is
  // left unchanged.
  const bool registered = state_->registry.find(batch->id) == batch;
  if (registered) {
    batch->scanning = false;
    batch->expected = queued;
    batch->problems = problems;
  }
  if (!problems.empty() && !batch->unattended)
    view_.show_warning(UNREADABLE_FILES_TITLE, unreadable_files_text(problems, static_cast<std::size_t>(queued)));
  // look_for_finished_batches skips batches that expect 0 papers, so an upload that queued nothing
  // must end here, on_finished included, or whoever waits would not hear of it.
  if (queued == 0) {
    state_->registry.forget(batch->id);
    view_.set_caption(NOTHING_READ_CAPTION);
    if (batch->on_finished) {
      BatchSummary summary;
      summary.problems = problems;
      batch->on_finished(summary);
    }
    return;
  }
  view_.set_caption(finished_reading_caption(static_cast<std::size_t>(queued)));
  view_.redraw_queue();
  look_for_finished_batches();
}

void BatchUploader::look_for_finished_batches() {
  const std::vector<QueueItem> all_items = services_.get_items();
  for (const std::shared_ptr<UploadBatch>& batch : state_->registry.all()) {
    if (batch->done || batch->expected == 0) continue;
    // Papers the teacher removed simply are not there: a batch emptied
    // altogether still completes (with nothing), so whoever waits on it
    // hears that it ended.
    std::vector<QueueItem> items = batch_items(all_items, batch->id);
    if (batch->scanning) continue;
    const bool unfinished =
        std::any_of(items.begin(), items.end(), [](const QueueItem& i) { return i.is_unfinished(); });
    if (unfinished) continue;
    // Marked and dropped before complete, whose on_finished callback may come back into the
    // uploader, so that the batch does not complete twice.
    batch->done = true;
    state_->registry.forget(batch->id);
    complete(*batch, items);
  }
}

// An automatic path takes precedence over the save dialog; only that branch puts entries, class
// name and export path into the summary.
void BatchUploader::complete(UploadBatch& batch, const std::vector<QueueItem>& items) {
  BatchSummary summary;
  if (!batch.auto_export_path.empty()) {
    summary.entries = history_entries_of(items, services_.load_history_entry);
    if (!summary.entries.empty()) {
      try {
        summary.export_path =
            services_.export_results_xlsx(summary.entries, batch.auto_export_path, services_.grade_scale());
      } catch (const std::exception& e) {
        // Added before the summary copies the problems below, so a failed sheet is reported with
        // the unreadable files and the batch still ends.
        batch.problems.push_back(spreadsheet_problem(e.what()));
      }
    }
    summary.class_name = dominant_class_name(summary.entries);
  } else if (batch.export_requested) {
    export_through_dialog(items);
  }
  summary.queued = static_cast<int>(items.size());
  summary.graded = count_status(items, QueueStatus::done);
  summary.failed = count_status(items, QueueStatus::error);
  summary.problems = batch.problems;
  // Only now: the spreadsheet was built from these items' History entry ids.
  if (batch.clear_when_done) {
    std::vector<std::string> done_ids;
    for (const QueueItem& item : items)
      if (item.status() == QueueStatus::done) done_ids.push_back(item.id());
    if (!done_ids.empty()) services_.remove_many(done_ids);
    view_.redraw_queue();
  }
  if (batch.on_finished) batch.on_finished(summary);
}

void BatchUploader::abort_all() { state_->registry.abort_all(); }

bool BatchUploader::is_reading() const { return !state_->readings.empty(); }

std::vector<std::string> BatchUploader::open_batches() const {
  std::vector<std::string> ids;
  for (const auto& batch : state_->registry.all()) ids.push_back(batch->id);
  return ids;
}

void BatchUploader::export_queue() {
  const std::vector<QueueItem> items = exportable_items(services_.get_items());
  if (items.empty()) {
    view_.show_information(NOTHING_TO_EXPORT_TITLE, NOTHING_FINISHED_TEXT);
    return;
  }
  export_through_dialog(items);
}

void BatchUploader::export_through_dialog(const std::vector<QueueItem>& items) {
  const std::vector<HistoryEntry> entries = history_entries_of(items, services_.load_history_entry);
  if (entries.empty()) {
    view_.show_warning(NOTHING_TO_EXPORT_TITLE, NONE_GRADED_TEXT);
    return;
  }
  const std::optional<std::filesystem::path> path =
      view_.ask_save_path(SAVE_RESULTS_TITLE, proposed_results_name(clock::to_local(clock::now())));
  if (!path) return;
  std::filesystem::path written;
  try {
    written = services_.export_results_xlsx(entries, *path, services_.grade_scale());
  } catch (const std::exception& e) {
    view_.show_error(SAVE_FAILED_TITLE, e.what());
    return;
  }
  view_.show_information(RESULTS_SAVED_TITLE, results_saved_text(entries.size(), path_to_utf8(written)));
}

}  // namespace penrova
