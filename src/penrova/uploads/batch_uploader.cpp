/*
 * Runs uploads and spreadsheet exports with the slow work in jobs. start_upload registers a batch
 * and submits its reading; reading, entry lookup and sheet writing happen in the background, while
 * poll, which the page must call repeatedly, collects their results and updates the view. A batch
 * passes through end_reading, look_for_finished_batches, complete and finish_completion, where its
 * summary goes to on_finished. Exports made through the dialog take two jobs with the save
 * question between them. The readings and writes lists belong to the UI thread; the registry is
 * also asked by the reading jobs.
 */
#include "penrova/uploads/batch_uploader.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "penrova/capture/menu_labels.h"
#include "penrova/foundation/clock.h"
#include "penrova/foundation/ids.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"
#include "penrova/jobs/job_runner.h"
#include "penrova/uploads/batch_results.h"
#include "penrova/uploads/upload_batch.h"
#include "penrova/uploads/upload_reader.h"
#include "penrova/uploads/upload_texts.h"

namespace penrova {

// The uploader owns it through a shared_ptr; reading jobs keep a weak_ptr, so they can tell when
// it is gone.
struct BatchUploader::State {
  BatchRegistry registry;
  struct Reading {
    std::shared_ptr<UploadBatch> batch;
    std::shared_ptr<ReaderOutcome> outcome;
  };
  std::vector<Reading> readings;  // UI thread only

  /// A spreadsheet being written in the background, and what follows on the UI thread.
  struct SheetWrite {
    std::vector<HistoryEntry> entries;
    std::filesystem::path written;  // empty when nothing was written
    std::string error;              // why it could not be written
  };
  struct PendingWrite {
    JobHandle<SheetWrite> job;
    // Run by poll with the job's result, after the entry has left the list.
    std::function<void(SheetWrite)> then;
  };
  std::vector<PendingWrite> writes;  // UI thread only
};

namespace {

using SheetWrite = BatchUploader::State::SheetWrite;

/// Writes `entries` to `path` (off the UI thread); a failure becomes its message.
SheetWrite write_sheet(const UploadServices& services, std::vector<HistoryEntry> entries,
                       const std::filesystem::path& path, const GradeScale& scale) {
  SheetWrite out;
  out.entries = std::move(entries);
  // Nothing to write is no failure: written and error both stay empty, and callers go by the error
  // text alone.
  if (out.entries.empty()) return out;
  try {
    out.written = services.export_results_xlsx(out.entries, path, scale);
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

// The menu shows a label for having no categories; papers carry an empty string instead.
std::string weight_or_none(const std::string& value) { return value == NO_CATEGORIES_LABEL ? std::string() : value; }

/// What the reader of one upload needs: the request, with each setting taken
/// from the overrides when given, else from the page's form.
ReadPlan make_plan(const UploadRequest& request, const UploadOverrides& overrides, const GradingTarget& target,
                   const CaptureForm& form, const UploadServices& services) {
  // batch_id and already_queued are left for start_upload, which knows the batch.
  ReadPlan plan;
  plan.paths = request.paths;
  plan.split_by_student = request.split_by_student;
  plan.pages_per_student = request.pages_per_student;
  plan.api_key = services.api_key();
  plan.model = services.model();
  plan.class_id = request.class_id;
  if (request.class_id) {
    try {
      plan.class_name = services.load_class_name(*request.class_id);
    } catch (const std::exception&) {
      plan.class_name.clear();  // a class since deleted: its id still goes with the papers
    }
  }
  // An override that is present wins even when it is empty or false; value_or falls back only on
  // an absent one.
  plan.student_name = overrides.student_name.value_or(text::trim(form.typed_name));
  plan.auto_detect = overrides.auto_detect.value_or(form.auto_detect);

  EnqueueArgs& paper = plan.paper;
  if (target.rubric) paper.rubric = target.rubric->document();
  if (target.answer_key) paper.answer_key = target.answer_key->document();
  // The assignment name is the exception: an empty override, or one left out, gives way to the
  // trimmed form text, and an empty form to the target's name.
  paper.assignment_name = overrides.assignment_name.value_or("");
  if (paper.assignment_name.empty()) paper.assignment_name = text::trim(form.assignment_name);
  if (paper.assignment_name.empty()) paper.assignment_name = target.name();
  paper.weight_category = weight_or_none(overrides.weight_category.value_or(form.weight_value));
  paper.handwritten_only = overrides.handwritten_only.value_or(form.handwriting_only);
  paper.skip_gradebook = overrides.skip_gradebook.value_or(form.excel_only);
  paper.corrections = request.corrections;
  return plan;
}

}  // namespace

BatchUploader::BatchUploader(UploadServices services, UploadView& view)
    : services_(std::move(services)), view_(view), state_(std::make_shared<State>()) {}

BatchUploader::~BatchUploader() { state_->registry.abort_all(); }

std::string BatchUploader::start_upload(const UploadRequest& request) {
  const UploadOverrides overrides = request.overrides.value_or(UploadOverrides{});
  GradingTarget target;
  if (overrides.rubric || overrides.answer_key) {
    target.rubric = overrides.rubric;
    target.answer_key = overrides.answer_key;
  } else {
    target = view_.grading_target();
  }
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

  ReadPlan plan = make_plan(request, overrides, target, view_.form(), services_);
  plan.batch_id = batch->id;
  if (!request.resume_batch_id.empty()) {
    // Positions of papers still in the queue go into the plan; with 0 and 2 queued, already_queued
    // holds those two numbers.
    for (const QueueItem& item : batch_items(services_.get_items(), batch->id))
      if (std::optional<int> position = item.batch_position()) plan.already_queued.insert(*position);
  }

  auto outcome = std::make_shared<ReaderOutcome>();
  state_->readings.push_back({batch, outcome});
  std::weak_ptr<State> weak = state_;
  services_.jobs->submit([plan = std::move(plan), services = services_, weak, outcome](JobContext& job) {
    // Three things stop a reading: a cancelled job, an uploader that is gone, and a batch aborted
    // in the registry.
    const std::function<bool()> aborted = [&] {
      if (job.cancelled()) return true;
      auto state = weak.lock();
      return !state || state->registry.aborted(plan.batch_id);
    };
    read_upload(plan, services, aborted, *outcome);
  });
  return batch->id;
}

// Sheets are handled before readings. Callbacks can add to either list, so both loops test the
// size anew each round and step forward only past unfinished entries.
void BatchUploader::poll() {
  for (std::size_t i = 0; i < state_->writes.size();) {
    if (!state_->writes[i].job.finished()) {
      ++i;
      continue;
    }
    // Moved out and erased before the callback runs: save_through_dialog pushes another write,
    // which could reallocate the vector under a reference.
    State::PendingWrite write = std::move(state_->writes[i]);
    state_->writes.erase(state_->writes.begin() + static_cast<std::ptrdiff_t>(i));
    std::optional<Outcome<SheetWrite>> outcome = write.job.take_outcome();
    SheetWrite result;
    // A job without a usable value still reaches its callback, with the failure as the error text,
    // so a batch waiting on its sheet completes.
    if (outcome && outcome->ok())
      result = std::move(outcome->value());
    else
      result.error = outcome ? outcome->failure().message : "Cancelled.";
    write.then(std::move(result));
  }
  // Handled one at a time: ending a reading may start another upload.
  for (std::size_t i = 0; i < state_->readings.size();) {
    State::Reading reading = state_->readings[i];
    if (!reading.outcome->finished()) {
      const int queued = reading.outcome->queued();
      // A long PDF takes a while to read before its first paper is queued.
      const auto pages = reading.outcome->page_progress();
      // Page progress has priority over the paper count: at 3 of 40 pages the caption names the
      // file, and once done equals total the count takes over if a paper is queued.
      if (pages && pages->done < pages->total)
        view_.set_caption(reading_pages_caption(pages->file_name, pages->done, pages->total));
      else if (queued > 0)
        view_.set_caption(grading_so_far_caption(static_cast<std::size_t>(queued)));
      ++i;
      continue;
    }
    // Erased first because end_reading asks is_reading(), which would otherwise still count this
    // reading.
    state_->readings.erase(state_->readings.begin() + static_cast<std::ptrdiff_t>(i));
    end_reading(reading.batch, *reading.outcome);
  }
}

void BatchUploader::end_reading(const std::shared_ptr<UploadBatch>& batch, const ReaderOutcome& outcome) {
  view_.set_reading(is_reading());
  const int queued = outcome.queued();
  const std::vector<std::string> problems = outcome.problems();
  const bool registered = state_->registry.find(batch->id) == batch;
  if (registered) {
    batch->scanning = false;
    batch->expected = queued;
    batch->problems = problems;
  }
  if (!problems.empty() && !batch->unattended)
    view_.show_warning(UNREADABLE_FILES_TITLE, unreadable_files_text(problems, static_cast<std::size_t>(queued)));
  // Ended here because look_for_finished_batches passes over batches expecting 0 papers;
  // on_finished still gets the problems.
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
  // Papers may have been graded while the reading went on; until now the batch was held back by
  // its scanning flag.
  look_for_finished_batches();
}

void BatchUploader::look_for_finished_batches() {
  const std::vector<QueueItem> all_items = services_.get_items();
  for (const std::shared_ptr<UploadBatch>& batch : state_->registry.all()) {
    if (batch->done || batch->expected == 0 || batch->scanning) continue;
    // Papers the teacher removed simply are not there: a batch emptied
    // altogether still completes (with nothing), so whoever waits on it
    // hears that it ended.
    std::vector<QueueItem> items = batch_items(all_items, batch->id);
    const bool unfinished =
        std::any_of(items.begin(), items.end(), [](const QueueItem& i) { return i.is_unfinished(); });
    if (unfinished) continue;
    // Set before complete, which may reach caller code through on_finished or wait on a sheet; a
    // further call then leaves the batch alone.
    batch->done = true;
    state_->registry.forget(batch->id);
    complete(batch, items);
  }
}

void BatchUploader::complete(const std::shared_ptr<UploadBatch>& batch, const std::vector<QueueItem>& items) {
  // Without an automatic path the batch finishes at once: a requested dialog export goes on
  // separately, and the summary carries no entries, class name or path.
  if (batch->auto_export_path.empty()) {
    if (batch->export_requested) export_through_dialog(items);
    finish_completion(*batch, items, BatchSummary{});
    return;
  }
  // The entries are looked up and the sheet written in the background; the
  // papers are cleared only after that, since the sheet is built from their
  // History entry ids.
  auto job = services_.jobs->submit(
      [services = services_, items, path = batch->auto_export_path, scale = services_.grade_scale()](JobContext&) {
        return write_sheet(services, history_entries_of(items, services.load_history_entry), path, scale);
      });
  // Holds the batch itself, because the registry has already been told to forget it.
  state_->writes.push_back({job, [this, batch, items](SheetWrite written) {
                              BatchSummary summary;
                              if (!written.error.empty()) batch->problems.push_back(spreadsheet_problem(written.error));
                              summary.export_path = written.written;
                              // Read before the entries are moved into the summary on the next
                              // line.
                              summary.class_name = dominant_class_name(written.entries);
                              summary.entries = std::move(written.entries);
                              finish_completion(*batch, items, std::move(summary));
                            }});
}

// Counts come from the items as they were when the batch was found finished: for 10 papers with 9
// done and 1 in error, queued is 10, graded 9 and failed 1.
void BatchUploader::finish_completion(UploadBatch& batch, const std::vector<QueueItem>& items, BatchSummary summary) {
  summary.queued = static_cast<int>(items.size());
  summary.graded = count_status(items, QueueStatus::done);
  summary.failed = count_status(items, QueueStatus::error);
  summary.problems = batch.problems;
  if (batch.clear_when_done) {
    // Only done papers are removed from the queue; those in error stay in it.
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

// Differs from is_reading() while a lookup or sheet write is pending, when the uploader must keep
// being polled.
bool BatchUploader::is_busy() const { return is_reading() || !state_->writes.empty(); }

std::vector<std::string> BatchUploader::open_batches() const {
  // A batch waiting for its sheet is not listed, since it leaves the registry before complete.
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
  // First the entries (one file per paper), then the teacher's file, then the sheet.
  auto lookup = services_.jobs->submit([services = services_, items](JobContext&) {
    SheetWrite found;
    found.entries = history_entries_of(items, services.load_history_entry);
    return found;
  });
  // The save question waits for the lookup, so the teacher is asked for a file only when there is
  // something to put in it.
  state_->writes.push_back({lookup, [this](SheetWrite found) {
                              if (found.entries.empty()) {
                                view_.show_warning(NOTHING_TO_EXPORT_TITLE, NONE_GRADED_TEXT);
                                return;
                              }
                              save_through_dialog(std::move(found.entries));
                            }});
}

void BatchUploader::save_through_dialog(std::vector<HistoryEntry> entries) {
  const std::optional<std::filesystem::path> path =
      view_.ask_save_path(SAVE_RESULTS_TITLE, proposed_results_name(clock::to_local(clock::now())));
  // No path chosen ends the export quietly, with nothing written.
  if (!path) return;
  auto job = services_.jobs->submit(
      [services = services_, entries = std::move(entries), path = *path, scale = services_.grade_scale()](JobContext&) {
        // entries is const inside the lambda, so write_sheet receives a copy and returns it with
        // the result.
        return write_sheet(services, entries, path, scale);
      });
  state_->writes.push_back({job, [this](SheetWrite written) {
                              if (!written.error.empty()) {
                                view_.show_error(SAVE_FAILED_TITLE, written.error);
                                return;
                              }
                              view_.show_information(
                                  RESULTS_SAVED_TITLE,
                                  results_saved_text(written.entries.size(), path_to_utf8(written.written)));
                            }});
}

}  // namespace penrova
