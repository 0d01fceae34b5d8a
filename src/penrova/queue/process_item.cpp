// What a worker does with one queued paper: read the name off page 1, grade
// with retries, explain doubts about the student's identity, store the
// history entry, file the report, and mark the item done or in error.
#include <exception>
#include <fstream>

#include "penrova/ai/model_client.h"
#include "penrova/foundation/clock.h"
#include "penrova/foundation/ids.h"
#include "penrova/foundation/paths.h"
#include "penrova/grading/paper_checks.h"
#include "penrova/queue/queue_messages.h"
#include "penrova/queue/queue_state.h"

namespace penrova {

/// The worker's own copy of a paper being graded. `item` is the item as
/// taken, updated with what detection found.
struct QueuedPaper {
  std::string id;
  QueueItem item;
  std::vector<std::string> pages;
  AppConfig config;
  std::string api_key;
  std::string model;

  /// The item's settings as they are now; the assignment is the target's
  /// name when the item has none.
  PaperSettings settings() const {
    PaperSettings s = item.settings();
    if (s.assignment_name.empty()) s.assignment_name = s.target.name();
    return s;
  }
};

namespace {

using Paper = QueuedPaper;

DetectedIdentity detected_identity(const IdentityMatch& m) {
  return {m.raw_name,  m.matched,         m.ambiguous_classes, m.ambiguous_students,
          m.raw_class, m.class_from_page, m.nearest_guess,     m.nearest_score};
}

GradeImagesArgs grade_args(const Paper& paper) {
  GradeImagesArgs args;
  // The teacher's corrected text replaces the reading of the pages, so the
  // model never sees them.
  if (!paper.item.transcription_edited_by_teacher()) {
    for (const auto& page : paper.pages) args.image_paths.push_back(utf8_to_path(page));
  }
  const PaperSettings settings = paper.settings();
  args.rubric = settings.target.rubric;
  args.api_key = paper.api_key;
  args.model = paper.model;
  args.student_name = settings.student_name;
  args.handwritten_only = settings.handwritten_only;
  args.answer_key = settings.target.answer_key;
  const std::string source_text = paper.item.source_text();
  if (!source_text.empty()) args.transcription = source_text;
  args.corrections = settings.corrections;
  return args;
}

HistoryEntry build_entry(const Paper& paper, const GradingResult& result, const std::string& timestamp) {
  const PaperSettings s = paper.settings();
  const GradingTarget& target = s.target;
  HistoryEntry entry = HistoryEntry::graded_paper();
  entry.set_gradebook_excluded(s.skip_gradebook);
  entry.set_student_name(s.student_name);
  entry.set_rubric_name(target.name());
  entry.set_rubric_id(target.rubric ? target.rubric->id() : std::string());
  entry.set_answer_key_id(!target.rubric && target.answer_key ? target.answer_key->id() : std::string());
  entry.set_pages(paper.pages);
  entry.set_result(result);
  entry.set_timestamp(timestamp);
  // A paper kept out of the gradebook joins no class there.
  entry.set_class_id(s.skip_gradebook ? std::nullopt : s.class_id);
  entry.set_class_name(s.class_name);
  entry.set_assignment_name(s.assignment_name);
  entry.set_weight_category(s.weight_category);
  entry.set_handwritten_only(s.handwritten_only);
  entry.set_corrections(s.corrections);
  entry.set_transcription_edited_by_teacher(paper.item.transcription_edited_by_teacher());
  return entry;
}

}  // namespace

HistoryEntry regrade_overwrite(const QueueItem& item, HistoryEntry entry,
                               const std::function<std::optional<HistoryEntry>(const std::string&)>& load_entry) {
  const std::string old_id = item.regrade_entry_id();
  if (old_id.empty()) return entry;
  entry.set_id(old_id);
  HistoryEntry old;
  try {
    if (auto loaded = load_entry(old_id)) old = std::move(*loaded);
  } catch (const std::exception&) {
    // An unreadable old entry counts as empty: the paper is still stored.
  }
  const std::string saving = item.saving_entry_timestamp();
  if (!saving.empty() && old.timestamp() == saving) {
    entry.keep_previous_results_of(old);
  } else {
    entry.carry_results_of(old);
  }
  return entry;
}

std::optional<Paper> GradeQueueManager::State::take_pending(const std::string& id) {
  // Only the worker that finds the item pending and marks it grading goes on.
  std::lock_guard lock(mutex);
  QueueItem* item = find_locked(id);
  if (item == nullptr || item->status() != QueueStatus::pending) return std::nullopt;
  item->set_status(QueueStatus::grading);
  notify_locked();
  Paper paper;
  paper.id = id;
  paper.item = *item;
  paper.pages = item->pages();
  return paper;
}

void GradeQueueManager::State::check_pages(const Paper& paper) const {
  // Pages that are not read again need not still be there.
  if (paper.item.transcription_edited_by_teacher()) return;
  for (std::size_t i = 0; i < paper.pages.size(); ++i) {
    const auto path = utf8_to_path(paper.pages[i]);
    std::error_code ec;
    std::ifstream probe;
    if (std::filesystem::is_regular_file(path, ec)) probe.open(path, std::ios::binary);
    if (!probe.is_open()) throw PermanentGradingError(missing_page_message(i + 1, paper.pages[i]));
  }
}

void GradeQueueManager::State::detect_identity(Paper& paper, GateHold& hold) {
  const QueueItem& taken = paper.item;
  if (!taken.auto_detect_name() || !taken.student_name().empty() || paper.pages.empty()) return;
  std::optional<IdentityMatch> match;
  try {
    match = hold.outside([&] {
      return services.detect_and_match_name(utf8_to_path(paper.pages[0]), taken.class_id(), paper.api_key, paper.model);
    });
  } catch (const GradingError&) {
    // A failed read never fails the paper: it is graded as queued.
  }
  if (!match || match->raw_name.empty()) return;
  auto apply = [&](QueueItem& item) {
    item.set_student_name(match->name);
    item.set_class_id(match->class_id);
    if (!match->class_name.empty()) item.set_class_name(match->class_name);
    item.set_detected(detected_identity(*match));
  };
  // Also when the item was removed meanwhile: the notes come from what was read.
  apply(paper.item);
  {
    std::lock_guard lock(mutex);
    if (QueueItem* item = find_locked(paper.id)) {
      apply(*item);
      paper.item = *item;
    }
    notify_locked();
  }
  // The list shows the detected name while grading goes on; the file takes
  // it with its next write (the one before the entry is saved).
  defer_persist();
}

void GradeQueueManager::State::clear_retry_fields(const std::string& id) {
  std::lock_guard lock(mutex);
  for (auto& shared : items) {
    if (shared->id() == id && shared->has_retry()) {
      own(shared).clear_retry();
      notify_locked();
    }
  }
}

void GradeQueueManager::State::wait_retry(const std::string& id, std::chrono::milliseconds delay, GateHold& hold) {
  hold.outside([&] {
    std::unique_lock lock(mutex);
    wake.wait_for(lock, delay, [&] { return !workers.running() || workers.closed() || cancelled.count(id) > 0; });
  });
}

GradingResult GradeQueueManager::State::grade_with_retries(const std::string& id, const GradeImagesArgs& args,
                                                           GateHold& hold) {
  std::string last_message;
  std::exception_ptr last_failure;
  for (int attempt = 1; attempt <= MAX_GRADING_ATTEMPTS; ++attempt) {
    try {
      GradingResult result(hold.outside([&] { return services.grade_images(args); }));
      if (attempt > 1) clear_retry_fields(id);
      return result;
    } catch (const QueueClosed&) {
      throw;
    } catch (const PermanentGradingError&) {
      clear_retry_fields(id);
      throw;
    } catch (const std::exception& e) {
      last_message = e.what();
      last_failure = std::current_exception();
    }
    if (attempt == MAX_GRADING_ATTEMPTS) break;
    bool file_behind = false;
    {
      std::lock_guard lock(mutex);
      if (cancelled.count(id) > 0) std::rethrow_exception(last_failure);
      if (QueueItem* item = find_locked(id)) item->set_retry(attempt, last_message);
      notify_locked();
      file_behind = save_problem.has_value();
    }
    // A retry note alone is not worth a write, unless the file is behind anyway.
    if (file_behind) {
      hold.check();
      persist();
    }
    wait_retry(id, services.retry_backoff[static_cast<std::size_t>(attempt - 1)], hold);
  }
  clear_retry_fields(id);
  throw GradingError(all_attempts_failed(last_message));
}

bool GradeQueueManager::State::drop_if_cancelled(const std::string& id) {
  std::lock_guard lock(mutex);
  if (cancelled.erase(id) == 0) return false;
  notify_locked();
  return true;
}

void GradeQueueManager::State::reserve_entry(Paper& paper, HistoryEntry& entry, GateHold& hold) {
  // The id goes into the queue file before the entry is first written, so a
  // paper cut short after the write and graded again replaces that entry
  // rather than adding a second one.
  std::string entry_id = paper.item.regrade_entry_id();
  if (entry_id.empty()) entry_id = paper.item.history_entry_id();
  if (entry_id.empty()) entry_id = services.new_entry_id();
  entry.set_id(entry_id);
  {
    std::lock_guard lock(mutex);
    if (QueueItem* item = find_locked(paper.id)) {
      item->set_history_entry_id(entry_id);
      item->set_saving_entry_timestamp(entry.timestamp());
    }
    notify_locked();
  }
  hold.check();
  // Without the id on disk, a crash after the entry's write would grade the
  // paper again under a new id: store nothing rather than risk a duplicate.
  if (!persist()) throw GradingError(queue_not_saved_message(save_problem_reason()));
}

// Every save of an entry is told to the history index, which reads just it.
void GradeQueueManager::State::store_entry(HistoryEntry& entry) {
  services.save_history_entry(entry);
  if (services.entry_saved) services.entry_saved(entry.id());
}

void GradeQueueManager::State::file_report(const Paper& paper, HistoryEntry& entry) {
  if (paper.item.skip_gradebook()) return;
  std::string note;
  try {
    const FiledCopy filed = services.save_student_work_copy(entry, paper.config.grade_scale());
    if (!filed.report_failure.empty()) note = report_failed_note(filed.report_failure);
  } catch (const ReportNotFiled& e) {
    note = report_failed_note(e.report_failure());
  } catch (const std::exception& e) {
    note = filing_note(e.what());
  }
  if (note.empty()) return;
  // Saved again under the same id, so the note reaches History.
  GradingResult result = entry.result();
  result.append_flags({note});
  entry.set_result(result);
  try {
    store_entry(entry);
  } catch (const std::exception& e) {
    // The entry is stored already, only without the note (a full disk): the
    // paper is graded, as History shows, and the queued paper keeps the note.
    result.append_flags({note_not_in_history_note(e.what())});
    entry.set_result(result);
  }
}

void GradeQueueManager::State::mark_done(const std::string& id, const HistoryEntry& entry) {
  bool others_grading = false;
  {
    std::lock_guard lock(mutex);
    if (QueueItem* item = find_locked(id)) {
      item->set_status(QueueStatus::done);
      item->set_result(entry.result());
      item->set_history_entry_id(entry.id());
      item->clear_saving_entry_timestamp();
    }
    notify_locked();
    for (const auto& item : items) others_grading = others_grading || item->status() == QueueStatus::grading;
  }
  // Cut short before the file says done, the paper is graded again into the
  // entry id the file already holds, so this write may wait: a paper still
  // being graded writes the file before its own entry, or here when it is the
  // last one out. Writing only then saves a write per paper.
  if (others_grading)
    defer_persist();
  else
    persist();
}

void GradeQueueManager::State::mark_failed(const std::string& id, const std::string& message, GateHold& hold) {
  {
    std::lock_guard lock(mutex);
    // A paper cancelled meanwhile leaves no error behind.
    if (cancelled.erase(id) == 0) {
      if (QueueItem* item = find_locked(id)) {
        item->set_status(QueueStatus::error);
        item->set_error(message);
        item->set_result(std::nullopt);
      }
    }
    notify_locked();
  }
  hold.check();
  persist();
}

void GradeQueueManager::State::process_item(const std::string& id, GateHold& hold) {
  std::optional<Paper> taken = take_pending(id);
  if (!taken) return;
  Paper& paper = *taken;
  // The list shows the paper as being graded. The file need not: an item
  // grading when the application stops is pending again at the next start.
  defer_persist();
  try {
    check_pages(paper);
    paper.config = get_config();
    paper.api_key = active_api_key(paper.config);
    paper.model = active_model(paper.config);
    detect_identity(paper, hold);

    GradingResult result = grade_with_retries(id, grade_args(paper), hold);
    // Done with the service: the next paper goes out while this one is filed.
    hold.free_slot();
    // Text aimed at the grader and sums that don't add up go to the teacher.
    const GradingTarget target = paper.item.settings().target;
    result.append_flags(graded_paper_notes(result, target.rubric, target.answer_key));
    // Doubts about who wrote the paper go to the teacher through the flags.
    if (paper.item.auto_detect_name() && !paper.item.detected_name_raw().empty()) {
      result.append_flags(identity_notes(paper.item));
    }
    const std::string timestamp = clock::iso_local(services.now());
    // A paper cancelled while it was out being graded leaves no trace.
    if (drop_if_cancelled(id)) return;

    hold.check();
    HistoryEntry entry =
        regrade_overwrite(paper.item, build_entry(paper, result, timestamp), services.load_history_entry);
    reserve_entry(paper, entry, hold);
    store_entry(entry);
    file_report(paper, entry);
    mark_done(id, entry);
  } catch (const QueueClosed&) {
    throw;
  } catch (const GradingError& e) {
    mark_failed(id, e.what(), hold);
  } catch (const std::exception& e) {
    mark_failed(id, std::string("Unexpected error: ") + e.what(), hold);
  }
}

}  // namespace penrova
