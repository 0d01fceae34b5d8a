/*
 * Runs uploads from their start to their spreadsheet. start_reading registers a batch and hands
 * its files to a background job; pump, on the UI thread, polls that job's outcome, and end_reading
 * records how many papers were queued. On a queue change, look_for_finished_batches completes a
 * batch once none of its papers is unfinished, writing a sheet in another job or offering an
 * export. State holds what these steps share: its lists belong to the UI thread, and a reader
 * reaches it only through a weak pointer, to ask whether it was aborted. Pages hear of progress
 * through tell.
 */
#include "penrova/uploads/upload_service.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "penrova/foundation/clock.h"
#include "penrova/foundation/ids.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"
#include "penrova/jobs/job_runner.h"
#include "penrova/queue/queue_messages.h"
#include "penrova/uploads/batch_results.h"
#include "penrova/uploads/open_uploads.h"
#include "penrova/uploads/upload_batch.h"
#include "penrova/uploads/upload_reader.h"
#include "penrova/uploads/upload_texts.h"

namespace penrova {

// Everything the service's steps share. It sits behind a shared pointer so that a reader's job can
// hold a weak one: once the service is gone, lock() fails and the reader takes that as an abort.
struct UploadService::State {
  BatchRegistry registry;
  struct Registered {
    ListenerId id;
    UploadOrigin origin;
    std::shared_ptr<Listener> listener;
  };
  std::vector<Registered> listeners;  // UI thread only
  ListenerId next_listener = 1;
  // A reader at work: its job writes into the outcome from its own thread while pump() polls the
  // same object, until finished() lets the entry go.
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
  // A background job and its continuation. pump() calls `then` on the UI thread once the job has
  // finished, also when it failed; the export lookup uses this too, with only the entries filled.
  struct PendingWrite {
    JobHandle<SheetWrite> job;
    std::function<void(SheetWrite)> then;
  };
  std::vector<PendingWrite> writes;  // UI thread only

  /// Graded papers' entries waiting for the page to choose where they go.
  struct PendingExport {
    std::uint64_t id;
    UploadOrigin origin;
    std::vector<HistoryEntry> entries;
  };
  std::vector<PendingExport> exports;  // UI thread only
  std::uint64_t next_export = 1;

  /// The file queue's delayed steps, run by the pump once due.
  struct Step {
    std::chrono::steady_clock::time_point due;
    std::function<void()> then;
  };
  std::vector<Step> steps;  // UI thread only

  /// A completed batch's spreadsheet still missing papers that failed: once
  /// one of them is graded again it is added and the sheet written anew.
  struct LateSheet {
    std::string batch_id;
    std::filesystem::path path;
    std::vector<std::string> entry_ids;  // the sheet's rows, in order
    BatchOptions options;
    // Set from submitting a rewrite until its result arrives, so that queue changes in between do
    // not start a second write of the same path.
    bool writing = false;
  };
  std::vector<std::shared_ptr<LateSheet>> late_sheets;  // UI thread only

  /// Capture & Grade uploads kept for a restart, and which open batches are.
  std::shared_ptr<OpenUploadLog> open_uploads;
  // A batch is in here from the moment its record is begun or resumed until its reading ends;
  // carry_on_open_uploads skips these ids, and end_reading closes their records.
  std::set<std::string> kept;  // UI thread only
  bool resumed = false;
};

/// Where a kept upload carries on: the sources of its record still to read.
struct UploadService::Resume {
  ResumePlan plan;
};

namespace {

using SheetWrite = UploadService::State::SheetWrite;

/// Writes `entries` to `path` (off the UI thread); a failure becomes its message.
SheetWrite write_sheet(const UploadServices& services, std::vector<HistoryEntry> entries,
                       const std::filesystem::path& path, const GradeScale& scale) {
  // Three results can be told apart: `written` set for a sheet on disk, `error` set for a failure,
  // and both empty when there were no entries and no write was tried.
  SheetWrite out;
  out.entries = std::move(entries);
  if (out.entries.empty()) return out;
  try {
    out.written = services.export_results_xlsx(out.entries, path, scale);
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

/// What the reader of one upload needs, settled on the UI thread: the
/// request's settings, with the class's name loaded from its record.
ReadPlan make_plan(const UploadRequest& request, const UploadServices& services) {
  ReadPlan plan;
  plan.paths = request.paths;
  plan.split_by_student = request.split_by_student;
  plan.pages_per_student = request.pages_per_student;
  // Key, model and class name are copied now, so a later change in the settings does not reach a
  // reader already at work.
  plan.api_key = services.api_key();
  plan.model = services.model();
  plan.paper = request.paper;
  if (const std::optional<std::string>& class_id = request.paper.class_id) {
    try {
      plan.paper.class_name = services.load_class_name(*class_id);
    } catch (const std::exception&) {
      plan.paper.class_name.clear();  // a class since deleted: its id still goes with the papers
    }
  }
  return plan;
}

}  // namespace

UploadService::UploadService(UploadServices services, FileQueueServices files)
    : services_(std::move(services)), state_(std::make_shared<State>()) {
  if (services_.load_open_uploads || services_.save_open_uploads)
    state_->open_uploads = std::make_shared<OpenUploadLog>(services_.load_open_uploads, services_.save_open_uploads);
  files.start_upload = [this](const UploadRequest& request) { return start_upload(request); };
  files.abort_uploads = [this] { abort(UploadOrigin::upload_page); };
  files.later = [this](std::chrono::milliseconds delay, std::function<void()> then) {
    state_->steps.push_back({std::chrono::steady_clock::now() + delay, std::move(then)});
    wake_pump();
  };
  files.changed = [this] { tell(UploadOrigin::upload_page, UploadEvent{.kind = UploadEvent::Kind::jobs_changed}); };
  files.set_caption = [this](const std::string& text) { caption(UploadOrigin::upload_page, text); };
  file_queue_ = std::make_unique<FileQueueRun>(std::move(files));
  // Registered last: a queue change calls file_queue_->progress, so the file queue has to exist
  // first.
  if (services_.add_queue_listener) queue_listener_ = services_.add_queue_listener([this] { on_queue_changed(); });
}

UploadService::~UploadService() {
  // The listener captures `this`, so it goes first. Then the batches are marked and the waiters
  // woken, in that order: a reader in wait_for_slot looks at its abort mark again when woken and
  // leaves instead of sleeping out its wait.
  if (queue_listener_ && services_.remove_queue_listener) services_.remove_queue_listener(*queue_listener_);
  state_->registry.abort_all();
  if (services_.wake_queue_waiters) services_.wake_queue_waiters();
}

UploadService::ListenerId UploadService::add_listener(UploadOrigin origin, Listener listener) {
  const ListenerId id = state_->next_listener++;
  state_->listeners.push_back({id, origin, std::make_shared<Listener>(std::move(listener))});
  return id;
}

void UploadService::remove_listener(ListenerId id) {
  std::erase_if(state_->listeners, [id](const State::Registered& r) { return r.id == id; });
}

void UploadService::tell(UploadOrigin origin, const UploadEvent& event) {
  // A listener may remove listeners (its page closing): each is looked up again before it is called.
  std::vector<ListenerId> ids;
  for (const State::Registered& r : state_->listeners)
    if (r.origin == origin) ids.push_back(r.id);
  for (const ListenerId id : ids) {
    const auto it = std::find_if(state_->listeners.begin(), state_->listeners.end(),
                                 [id](const State::Registered& r) { return r.id == id; });
    if (it == state_->listeners.end()) continue;
    // The copy keeps the callable alive if the listener removes itself, since that erases the
    // entry `it` points to.
    const std::shared_ptr<Listener> listener = it->listener;
    (*listener)(event);
  }
}

void UploadService::caption(UploadOrigin origin, const std::string& text) {
  tell(origin, UploadEvent{.kind = UploadEvent::Kind::caption, .text = text});
}

void UploadService::notice(UploadOrigin origin, UploadEvent::Notice kind, const std::string& title,
                           const std::string& text) {
  tell(origin, UploadEvent{.kind = UploadEvent::Kind::notice, .text = text, .title = title, .notice = kind});
}

void UploadService::on_queue_changed() {
  try {
    look_for_finished_batches();
    if (auto line = file_queue_->progress(services_.get_items())) caption(UploadOrigin::upload_page, *line);
  } catch (const std::exception&) {
    // Looking for finished uploads must never stop the other listeners.
  }
}

std::string UploadService::start_upload(const UploadRequest& request) { return start_reading(request, nullptr); }

void UploadService::resume_open_uploads() {
  if (state_->resumed || !state_->open_uploads) return;
  // Set before the step runs: a second call returns at once, and has_open_uploads_to_resume turns
  // false.
  state_->resumed = true;
  // A step of the pump, as the file queue's interrupted job: the window is up
  // by then, so a box about lost pages opens over it.
  state_->steps.push_back({std::chrono::steady_clock::now() + NEXT_JOB_DELAY, [this] { carry_on_open_uploads(); }});
  wake_pump();
}

bool UploadService::has_open_uploads_to_resume() {
  return !state_->resumed && state_->open_uploads && !state_->open_uploads->all().empty();
}

// Carries on each upload the log still holds from an earlier run. plan_resume gives the files to
// read again and the pages that are lost; the losses of all uploads are gathered and told in one
// notice at the end, so several uploads give one box.
void UploadService::carry_on_open_uploads() {
  const std::vector<QueueItem> items = services_.get_items();
  std::vector<LostPages> lost;
  for (const OpenUpload& upload : state_->open_uploads->all()) {
    // An upload begun since the start is this run's own.
    if (state_->kept.contains(upload.batch_id())) continue;
    std::set<int> queued;
    for (const QueueItem& item : batch_items(items, upload.batch_id()))
      if (std::optional<int> position = item.batch_position()) queued.insert(*position);
    Resume resume{plan_resume(upload, queued, source_stamp)};
    lost.insert(lost.end(), resume.plan.lost.begin(), resume.plan.lost.end());
    // What is not read again now is told once: a later close and start skip it.
    const std::vector<UploadSource> sources = upload.sources();
    for (std::size_t i = 0; i < sources.size(); ++i)
      if (!sources[i].done &&
          std::find(resume.plan.read.begin(), resume.plan.read.end(), static_cast<int>(i)) == resume.plan.read.end())
        state_->open_uploads->file_done(upload.batch_id(), static_cast<int>(i));
    UploadRequest request;
    for (const int i : resume.plan.read)
      request.paths.push_back(utf8_to_path(sources[static_cast<std::size_t>(i)].path));
    request.paper = upload.paper();
    request.split_by_student = upload.split_by_student();
    request.pages_per_student = upload.pages_per_student();
    request.export_requested = upload.export_requested();
    request.resume_batch_id = upload.batch_id();
    request.origin = UploadOrigin::capture_page;
    // The order of the test matters: with no paths, start_reading is not called, so no empty batch
    // is registered. An empty id back means the record has no grading target.
    if (request.paths.empty() || start_reading(request, &resume).empty()) {
      // Nothing left to read, or nothing to grade against (a damaged record):
      // the papers it queued grade as any other, and what is left is named.
      for (const int i : resume.plan.read)
        if (std::optional<LostPages> left = pages_not_queued(upload, i)) lost.push_back(*left);
      state_->open_uploads->end(upload.batch_id());
    }
  }
  if (!lost.empty())
    notice(UploadOrigin::capture_page, UploadEvent::Notice::warning, PAGES_NOT_GRADED_TITLE,
           pages_not_graded_text(lost));
}

// Both new and resumed uploads begin here. The batch is registered before the job is submitted,
// because the reader's abort check asks the registry by batch id; the record is begun before it as
// well, because the plan and its callbacks are moved into the job.
std::string UploadService::start_reading(const UploadRequest& request, const Resume* resume) {
  if (request.paper.target.empty()) return {};

  auto batch = std::make_shared<UploadBatch>();
  batch->id = request.resume_batch_id.empty() ? random_hex(8) : request.resume_batch_id;
  batch->export_requested = request.export_requested;
  batch->origin = request.origin;
  batch->options = request.batch;
  state_->registry.add(batch);

  tell(batch->origin, UploadEvent{.kind = UploadEvent::Kind::reading, .reading = true});
  caption(batch->origin, READING_CAPTION);

  ReadPlan plan = make_plan(request, services_);
  plan.batch_id = batch->id;
  plan.unattended = request.batch.unattended;
  // The reader counts a position found here as queued without enqueueing it: with 0 and 1 in the
  // set, it passes over two papers and enqueues from position 2 on.
  if (!request.resume_batch_id.empty()) {
    for (const QueueItem& item : batch_items(services_.get_items(), batch->id))
      if (std::optional<int> position = item.batch_position()) plan.already_queued.insert(*position);
  }
  auto outcome = std::make_shared<ReaderOutcome>();
  if (resume) {
    plan.already_queued.insert(resume->plan.already_queued.begin(), resume->plan.already_queued.end());
    plan.first_position = resume->plan.first_position;
    // The papers of the files finished before still belong to the batch.
    for (int i = 0; i < resume->plan.queued_before; ++i) outcome->add_queued();
  }
  keep_for_restart(request, *batch, plan, resume);

  state_->readings.push_back({batch, outcome});
  std::weak_ptr<State> weak = state_;
  // The job owns copies of the plan and the services and shares the outcome, so it does not refer
  // back to the service. Three things abort it: the job's own cancellation, the batch's mark in
  // the registry, or the state being gone.
  services_.jobs->submit([plan = std::move(plan), services = services_, weak, outcome](JobContext& job) {
    const std::function<bool()> aborted = [&] {
      if (job.cancelled()) return true;
      auto state = weak.lock();
      return !state || state->registry.aborted(plan.batch_id);
    };
    read_upload(plan, services, aborted, *outcome);
  });
  wake_pump();
  return batch->id;
}

void UploadService::keep_for_restart(const UploadRequest& request, const UploadBatch& batch, ReadPlan& plan,
                                     const Resume* resume) {
  // The file queue keeps its own jobs; only uploads from the camera page are written down here.
  const std::shared_ptr<OpenUploadLog> log = state_->open_uploads;
  if (!log || batch.origin != UploadOrigin::capture_page) return;
  if (!resume) {
    try {
      log->begin(new_open_upload(batch.id, request.paths, request.paper, request.split_by_student,
                                 request.pages_per_student, request.export_requested));
    } catch (const std::exception& e) {
      // The upload itself goes on: without a record it is graded as usual but cannot be carried on
      // after a restart, and its id stays out of `kept`, so end_reading has no record to close.
      notice(batch.origin, UploadEvent::Notice::warning, RESUME_NOT_KEPT_TITLE, resume_not_kept_text(e.what()));
      return;
    }
  }
  state_->kept.insert(batch.id);
  // The reader speaks of the files it reads; the record counts all of the upload's.
  std::vector<int> sources;
  if (resume)
    sources = resume->plan.read;
  else
    for (std::size_t i = 0; i < request.paths.size(); ++i) sources.push_back(static_cast<int>(i));
  // Example: a resume that reads sources 1 and 3 gives the reader files 0 and 1, and this turns
  // them back into 1 and 3. An index outside the list gives -1.
  const auto source_of = [sources](int file) {
    return file >= 0 && file < static_cast<int>(sources.size()) ? sources[static_cast<std::size_t>(file)] : -1;
  };
  const std::string id = batch.id;
  plan.file_read = [log, id, source_of](int file, int pages, int first_position) {
    log->file_read(id, source_of(file), pages, first_position);
  };
  plan.paper_queued = [log, id, source_of](const UploadedPaper& paper) {
    UploadedPaper noted = paper;
    noted.source = source_of(paper.source);
    log->paper_queued(id, noted);
  };
  plan.file_done = [log, id, source_of](int file) { log->file_done(id, source_of(file)); };
}

// One round of the service's work on the UI thread: due steps, then finished jobs, then readers,
// then questions. Jobs are polled, not waited for; an unfinished one stays in its list for the
// next round.
void UploadService::pump() {
  run_due_steps();
  for (std::size_t i = 0; i < state_->writes.size();) {
    if (!state_->writes[i].job.finished()) {
      ++i;
      continue;
    }
    // Taken out of the list before `then` runs, because a continuation can lead to new writes. The
    // index stays put, as the next entry has moved into this place.
    State::PendingWrite write = std::move(state_->writes[i]);
    state_->writes.erase(state_->writes.begin() + static_cast<std::ptrdiff_t>(i));
    std::optional<Outcome<SheetWrite>> outcome = write.job.take_outcome();
    SheetWrite result;
    // No outcome at all is reported as cancelled; a failed job gives its own message. Either way
    // `then` still runs, so a batch waiting for its sheet completes with the problem noted.
    if (outcome && outcome->ok())
      result = std::move(outcome->value());
    else
      result.error = outcome ? outcome->failure().message : "Cancelled.";
    write.then(std::move(result));
  }
  // Questions are asked after the walk: a box may run the pump again.
  std::vector<UploadEvent> questions;
  std::vector<UploadOrigin> asked_of;
  // Handled one at a time: ending a reading may start another upload.
  for (std::size_t i = 0; i < state_->readings.size();) {
    State::Reading reading = state_->readings[i];
    if (std::optional<std::string> question = reading.outcome->take_question()) {
      questions.push_back(UploadEvent{.kind = UploadEvent::Kind::question,
                                      .text = *question,
                                      .title = LARGE_FILE_TITLE,
                                      .batch_id = reading.batch->id});
      asked_of.push_back(reading.batch->origin);
    }
    if (!reading.outcome->finished()) {
      const int queued = reading.outcome->queued();
      // A long PDF takes a while to read before its first paper is queued.
      const auto pages = reading.outcome->page_progress();
      if (pages && pages->done < pages->total)
        caption(reading.batch->origin, reading_pages_caption(pages->file_name, pages->done, pages->total));
      else if (queued > 0)
        caption(reading.batch->origin, grading_so_far_caption(static_cast<std::size_t>(queued)));
      ++i;
      continue;
    }
    // Erased before end_reading, whose is_reading(origin) must no longer count this reader and
    // whose callbacks may start an upload that adds another.
    state_->readings.erase(state_->readings.begin() + static_cast<std::ptrdiff_t>(i));
    end_reading(reading.batch, *reading.outcome);
  }
  for (std::size_t q = 0; q < questions.size(); ++q) tell(asked_of[q], questions[q]);
}

void UploadService::answer_question(const std::string& batch_id, bool yes) {
  for (const State::Reading& reading : state_->readings)
    if (reading.batch->id == batch_id) reading.outcome->answer(yes);
}

void UploadService::run_due_steps() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::function<void()>> due;
  // Due steps are moved out first and run after the list is settled, since a step may add another.
  // One added with no delay therefore waits for the next pump().
  std::erase_if(state_->steps, [&](State::Step& step) {
    if (step.due > now) return false;
    due.push_back(std::move(step.then));
    return true;
  });
  for (const std::function<void()>& then : due) then();
}

// Turns a finished reading into a batch that can complete. Clearing `scanning` and setting
// `expected` opens it to look_for_finished_batches, which until then passes it over even when its
// papers so far are all graded.
void UploadService::end_reading(const std::shared_ptr<UploadBatch>& batch, const ReaderOutcome& outcome) {
  const UploadOrigin origin = batch->origin;
  // Read to its end or cancelled by the teacher: either way nothing is left
  // to carry on. (A closing app never gets here: its readers end unheard.)
  if (state_->kept.erase(batch->id) > 0) state_->open_uploads->end(batch->id);
  tell(origin, UploadEvent{.kind = UploadEvent::Kind::reading, .reading = is_reading(origin)});
  const int queued = outcome.queued();
  const std::vector<std::string> problems = outcome.problems();
  // Compared as an object, not by id alone, so a different batch registered under the same id is
  // not given this one's numbers.
  const bool registered = state_->registry.find(batch->id) == batch;
  if (registered) {
    batch->scanning = false;
    batch->expected = queued;
    batch->problems = problems;
  }
  if (!problems.empty() && !batch->options.unattended)
    notice(origin, UploadEvent::Notice::warning, UNREADABLE_FILES_TITLE,
           unreadable_files_text(problems, static_cast<std::size_t>(queued)));
  // look_for_finished_batches skips a batch that expects 0 papers, so this one is ended here, and
  // on_finished is still called with the problems.
  if (queued == 0) {
    state_->registry.forget(batch->id);
    caption(origin, NOTHING_READ_CAPTION);
    if (batch->options.on_finished) {
      BatchSummary summary;
      summary.problems = problems;
      batch->options.on_finished(summary);
    }
    return;
  }
  caption(origin, finished_reading_caption(static_cast<std::size_t>(queued)));
  // Every paper may have been graded while the last file was still being read; no further queue
  // change would then come to complete the batch.
  look_for_finished_batches();
}

void UploadService::look_for_finished_batches() {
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
    // Marked and forgotten before complete(), which may remove papers or call on_finished; a queue
    // change coming from there must not complete the batch again.
    batch->done = true;
    state_->registry.forget(batch->id);
    complete(batch, items);
  }
  add_late_papers(all_items);
}

// Adds papers graded after their batch's sheet was written. With rows a and b on the sheet and c
// since graded again, `fresh` holds c, and the sheet is written anew from a, b and c.
void UploadService::add_late_papers(const std::vector<QueueItem>& all_items) {
  for (const std::shared_ptr<State::LateSheet>& sheet : state_->late_sheets) {
    if (sheet->writing) continue;
    const std::vector<QueueItem> items = batch_items(all_items, sheet->batch_id);
    std::vector<QueueItem> fresh;
    for (const QueueItem& item : exportable_items(items))
      if (std::find(sheet->entry_ids.begin(), sheet->entry_ids.end(), item.history_entry_id()) ==
          sheet->entry_ids.end())
        fresh.push_back(item);
    if (fresh.empty()) continue;
    sheet->writing = true;
    std::vector<std::string> ids = sheet->entry_ids;
    for (const QueueItem& item : fresh) ids.push_back(item.history_entry_id());
    auto job = services_.jobs->submit(
        [services = services_, ids, path = sheet->path, scale = services_.grade_scale()](JobContext&) {
          std::vector<HistoryEntry> entries;
          for (const std::string& id : ids)
            if (std::optional<HistoryEntry> entry = services.load_history_entry(id)) entries.push_back(*entry);
          return write_sheet(services, std::move(entries), path, scale);
        });
    state_->writes.push_back({job, [this, sheet, fresh, ids](const SheetWrite& written) {
                                sheet->writing = false;
                                if (written.written.empty()) return;  // tried again at the next change
                                // Taken over only now that the sheet is written; after a failed
                                // write the old list stands and the same papers count as fresh
                                // again.
                                sheet->entry_ids = ids;
                                std::vector<std::string> done_ids;
                                for (const QueueItem& item : fresh) done_ids.push_back(item.id());
                                if (sheet->options.clear_when_done) services_.remove_many(done_ids);
                                const int still_failed = count_status(
                                    batch_items(services_.get_items(), sheet->batch_id), QueueStatus::error);
                                if (sheet->options.on_late_papers)
                                  sheet->options.on_late_papers(static_cast<int>(fresh.size()), still_failed);
                                if (still_failed == 0) std::erase(state_->late_sheets, sheet);
                              }});
  }
}

// Ends a batch in one of two ways. Without an auto export path it finishes at once, and a
// requested spreadsheet goes its own way through the save dialog; with one, finish_completion
// waits in `then` until the sheet has been tried.
void UploadService::complete(const std::shared_ptr<UploadBatch>& batch, const std::vector<QueueItem>& items) {
  if (batch->options.auto_export_path.empty()) {
    if (batch->export_requested) export_through_dialog(batch->origin, items);
    finish_completion(*batch, items, BatchSummary{});
    return;
  }
  // The entries are looked up and the sheet written in the background; the
  // papers are cleared only after that, since the sheet is built from their
  // History entry ids.
  auto job = services_.jobs->submit([services = services_, items, path = batch->options.auto_export_path,
                                     scale = services_.grade_scale()](JobContext&) {
    return write_sheet(services, history_entries_of(items, services.load_history_entry), path, scale);
  });
  state_->writes.push_back({job, [this, batch, items](SheetWrite written) {
                              BatchSummary summary;
                              // Added before finish_completion, which copies the batch's problems
                              // into the summary.
                              if (!written.error.empty()) batch->problems.push_back(spreadsheet_problem(written.error));
                              if (!written.written.empty() && count_status(items, QueueStatus::error) > 0) {
                                auto late = std::make_shared<State::LateSheet>();
                                late->batch_id = batch->id;
                                late->path = written.written;
                                for (const HistoryEntry& entry : written.entries) late->entry_ids.push_back(entry.id());
                                late->options = batch->options;
                                state_->late_sheets.push_back(std::move(late));
                              }
                              summary.export_path = written.written;
                              // Read from the entries before the next step moves them away.
                              summary.class_name = dominant_class_name(written.entries);
                              summary.entries = std::move(written.entries);
                              finish_completion(*batch, items, std::move(summary));
                            }});
}

// Fills in the counts from `items`, the papers as they stood when the batch ended, so clearing
// them here does not alter the totals. Five papers with four done and one in error give queued 5,
// graded 4 and failed 1; `unfiled` counts only among the four.
void UploadService::finish_completion(UploadBatch& batch, const std::vector<QueueItem>& items, BatchSummary summary) {
  summary.queued = static_cast<int>(items.size());
  summary.graded = count_status(items, QueueStatus::done);
  summary.failed = count_status(items, QueueStatus::error);
  summary.unfiled = static_cast<int>(std::count_if(items.begin(), items.end(), [](const QueueItem& item) {
    return item.status() == QueueStatus::done && item.result() && has_filing_note(item.result()->flags());
  }));
  const auto failed = std::find_if(items.begin(), items.end(),
                                   [](const QueueItem& item) { return item.status() == QueueStatus::error; });
  if (failed != items.end()) summary.first_failure = text::trim(failed->error());
  summary.problems = batch.problems;
  if (batch.options.clear_when_done) {
    std::vector<std::string> done_ids;
    for (const QueueItem& item : items)
      if (item.status() == QueueStatus::done) done_ids.push_back(item.id());
    if (!done_ids.empty()) services_.remove_many(done_ids);
  }
  // Called last, so whoever starts the next upload from here does so after the finished papers
  // were cleared.
  if (batch.options.on_finished) batch.options.on_finished(summary);
}

// Only sets marks: a reader stops at its next check, pump() then sees it finished, and end_reading
// tells the page. Papers already in the queue are not removed here.
void UploadService::abort(UploadOrigin origin) {
  for (const std::shared_ptr<UploadBatch>& batch : state_->registry.all())
    if (batch->origin == origin) batch->abort = true;
  // A reader waiting for a free slot sees the mark now.
  if (services_.wake_queue_waiters) services_.wake_queue_waiters();
}

void UploadService::abort_all() {
  state_->registry.abort_all();
  if (services_.wake_queue_waiters) services_.wake_queue_waiters();
}

bool UploadService::is_reading(UploadOrigin origin) const {
  return std::any_of(state_->readings.begin(), state_->readings.end(),
                     [origin](const State::Reading& r) { return r.batch->origin == origin; });
}

bool UploadService::is_reading() const { return !state_->readings.empty(); }

// Writes include the lookup before an export. Entries waiting for a file name and late sheets
// waiting for a paper do not count, as no job runs for them.
bool UploadService::is_busy() const { return is_reading() || !state_->writes.empty(); }

bool UploadService::needs_pump() const { return is_busy() || !state_->steps.empty(); }

// A batch is listed until its papers are finished, which can be well past the end of its reading,
// but it is already gone while its sheet is being written.
std::vector<std::string> UploadService::open_batches() const {
  std::vector<std::string> ids;
  for (const auto& batch : state_->registry.all()) ids.push_back(batch->id);
  return ids;
}

std::vector<std::string> UploadService::open_batches(UploadOrigin origin) const {
  std::vector<std::string> ids;
  for (const auto& batch : state_->registry.all())
    if (batch->origin == origin) ids.push_back(batch->id);
  return ids;
}

// Takes the exportable papers of the whole queue, whichever page they came from; `origin` only
// decides who gets the messages.
void UploadService::export_queue(UploadOrigin origin) {
  const std::vector<QueueItem> items = exportable_items(services_.get_items());
  if (items.empty()) {
    notice(origin, UploadEvent::Notice::information, NOTHING_TO_EXPORT_TITLE, NOTHING_FINISHED_TEXT);
    return;
  }
  export_through_dialog(origin, items);
}

void UploadService::export_through_dialog(UploadOrigin origin, const std::vector<QueueItem>& items) {
  // First the entries (one file per paper), then the teacher's file, then the sheet.
  auto lookup = services_.jobs->submit([services = services_, items](JobContext&) {
    SheetWrite found;
    found.entries = history_entries_of(items, services.load_history_entry);
    return found;
  });
  state_->writes.push_back({lookup, [this, origin](SheetWrite found) {
                              if (found.entries.empty()) {
                                notice(origin, UploadEvent::Notice::warning, NOTHING_TO_EXPORT_TITLE, NONE_GRADED_TEXT);
                                return;
                              }
                              const std::uint64_t id = state_->next_export++;
                              // Stored before the event goes out, so a listener may call
                              // save_export from inside it.
                              state_->exports.push_back({id, origin, std::move(found.entries)});
                              tell(origin, UploadEvent{.kind = UploadEvent::Kind::export_ready,
                                                       .text = proposed_results_name(clock::to_local(clock::now())),
                                                       .title = SAVE_RESULTS_TITLE,
                                                       .export_id = id});
                            }});
  wake_pump();
}

// Answers one export_ready event. The entries are taken out whatever the answer, so a second call
// with the same id does nothing; without a path they are simply dropped.
void UploadService::save_export(std::uint64_t export_id, const std::optional<std::filesystem::path>& path) {
  const auto it = std::find_if(state_->exports.begin(), state_->exports.end(),
                               [export_id](const State::PendingExport& e) { return e.id == export_id; });
  if (it == state_->exports.end()) return;
  State::PendingExport pending = std::move(*it);
  state_->exports.erase(it);
  if (!path) return;
  const UploadOrigin origin = pending.origin;
  auto job = services_.jobs->submit(
      [services = services_, entries = std::move(pending.entries), path = *path,
       scale = services_.grade_scale()](JobContext&) { return write_sheet(services, entries, path, scale); });
  state_->writes.push_back({job, [this, origin](SheetWrite written) {
                              if (!written.error.empty()) {
                                notice(origin, UploadEvent::Notice::error, SAVE_FAILED_TITLE, written.error);
                                return;
                              }
                              notice(origin, UploadEvent::Notice::information, RESULTS_SAVED_TITLE,
                                     results_saved_text(written.entries.size(), path_to_utf8(written.written)));
                            }});
  wake_pump();
}

}  // namespace penrova
