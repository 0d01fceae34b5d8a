// What a worker does with one queued paper: read the name off page 1, grade
// with retries, explain doubts about the student's identity, store the
// history entry, file the report, and mark the item done or in error.
#include <exception>

#include "penrova/ai_grader/model_client.h"
#include "penrova/foundation/clock.h"
#include "penrova/foundation/numbers.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"
#include "penrova/queue_manager/queue_state.h"

namespace penrova {

namespace {

// Cap on the earlier results an entry carries; regrade_overwrite drops the oldest ones beyond it.
constexpr std::size_t MAX_PREVIOUS_RESULTS = 5;
constexpr std::size_t MAX_NAMES_LISTED = 6;

std::string fill_in(std::string text, std::string_view field, std::string_view value) {
  return text::replace_all(std::move(text), field, value);
}

// A missing key or a value that is not an array gives an empty list, and elements that are not
// strings are skipped, so callers need only test for empty.
std::vector<std::string> text_list(const Json& record, const char* key) {
  std::vector<std::string> out;
  auto it = record.find(key);
  if (it != record.end() && it->is_array()) {
    for (const auto& v : *it) {
      if (v.is_string()) out.push_back(v.get<std::string>());
    }
  }
  return out;
}

// The text can say the grade was saved because process_item files the copy only after the history
// entry is stored.
std::string filing_note(const std::string& message) {
  return fill_in("Couldn't file a copy in the student's folder ({message}). The grade itself was saved to History.",
                 "{message}", message);
}

std::string all_attempts_failed(const std::string& last_message) {
  return last_message + "\n\n" +
         fill_in(
             "(Ostrel regraded this {attempts} times, waiting in between, and it failed every time. Use \"Grade "
             "again\" to try once more.)",
             "{attempts}", std::to_string(MAX_GRADING_ATTEMPTS));
}

}  // namespace

// Works from the item's detected_* fields and class_name alone, so process_item must have put them
// in its snapshot first. The blocks are tested one after another and do not exclude each other: a
// paper can be told both that its name was unmatched and that its class came from the page.
std::vector<std::string> identity_notes(const QueueItem& item) {
  std::vector<std::string> notes;
  const std::string raw = json_text_member(item, "detected_name_raw");
  const std::string class_name = json_text_member(item, "class_name");
  if (!json_bool_member(item, "detected_name_matched", false)) {
    std::vector<std::string> students = text_list(item, "detected_students_ambiguous");
    if (!students.empty()) {
      // Eight candidates show six names and an ellipsis; exactly six show all of them without one.
      std::vector<std::string> shown(students.begin(), students.begin() + std::min(students.size(), MAX_NAMES_LISTED));
      std::string who = text::join(shown, ", ");
      if (students.size() > MAX_NAMES_LISTED) who += "…";
      std::vector<std::string> classes = text_list(item, "detected_class_ambiguous");
      // The leading space belongs to the scope, so the sentence closes up cleanly when no classes
      // are listed.
      std::string scope = classes.empty() ? std::string() : " across " + text::join(classes, ", ");
      std::string note =
          "Auto-detected name \"{raw}\" matches more than one student{scope} ({who}) — filed under the name as "
          "written, since picking one would be a guess. Set the right student manually.";
      notes.push_back(fill_in(fill_in(fill_in(note, "{raw}", raw), "{scope}", scope), "{who}", who));
    } else {
      notes.push_back(
          fill_in("Auto-detected name \"{raw}\" wasn't found on any roster — used as-is. Double check it "
                  "and pick the right student if needed.",
                  "{raw}", raw));
    }
    if (json_text_member(item, "detected_class_raw").empty()) {
      notes.push_back(
          "No class was written on the page either — writing the class in the header (e.g. \"Class: 11.5\") is "
          "what lets a first name alone be matched to the right student.");
    }
  }
  if (json_bool_member(item, "detected_nearest_guess", false)) {
    // The score is a fraction turned into a whole percentage, with ties going to the even number:
    // 0.625 becomes 62.5 and then 62. A missing score reads as 0.
    double score = item.contains("detected_nearest_score") ? json_to_double(item["detected_nearest_score"]) : 0.0;
    std::string pct = std::to_string(round_half_even(score * 100.0));
    std::string note =
        "No exact match for \"{raw}\" on the {class} roster, so this was filed under the closest name on it "
        "({pct}% alike). Worth confirming it is the right student.";
    notes.push_back(fill_in(
        fill_in(fill_in(note, "{raw}", raw), "{class}", class_name.empty() ? "selected" : class_name), "{pct}", pct));
  }
  if (json_bool_member(item, "detected_class_from_page", false)) {
    // The class matched one of the teacher's but the student was not on its
    // roster, so no class was filed: name the class as written rather than
    // showing empty quotes.
    const std::string shown = class_name.empty() ? json_text_member(item, "detected_class_raw") : class_name;
    notes.push_back(
        fill_in("Class \"{class_name}\" was read off the page, not picked in the app — check it landed in "
                "the right gradebook.",
                "{class_name}", shown));
  }
  return notes;
}

// Adds the notes behind any flags already there. The trim removes the joining space when there
// were none, and a result that is not an object is left as it is.
void append_flags(Json& result, const std::vector<std::string>& notes) {
  if (notes.empty() || !result.is_object()) return;
  std::string old = json_text_member(result, "flags");
  result["flags"] = text::trim(old + " " + text::join(notes, " "));
}

// Prepares an entry for saving. Without a regrade id it passes through unchanged; otherwise it
// takes over the old entry's id, and the old result moves to the end of previous_results, so the
// list runs from oldest to newest.
Json regrade_overwrite(const QueueItem& item, Json entry,
                       const std::function<std::optional<Json>(const std::string&)>& load_entry) {
  const std::string old_id = json_text_member(item, "regrade_entry_id");
  if (old_id.empty()) return entry;
  entry["id"] = old_id;
  Json old = Json::object();
  try {
    if (auto loaded = load_entry(old_id); loaded && loaded->is_object()) old = std::move(*loaded);
  } catch (const std::exception&) {
    // An unreadable old entry counts as empty: the paper is still stored.
  }
  Json previous = Json::array();
  if (auto it = old.find("previous_results"); it != old.end() && it->is_array()) previous = *it;
  // An old entry that could not be loaded, or that holds no result, adds nothing to the list.
  if (auto it = old.find("result"); it != old.end() && !it->is_null()) {
    Json earlier = Json::object();
    earlier["result"] = *it;
    earlier["timestamp"] = json_text_member(old, "timestamp");
    previous.push_back(std::move(earlier));
  }
  Json kept = Json::array();
  // With five results already stored, appending the latest makes six, so skip is 1 and the oldest
  // is left out.
  std::size_t skip = previous.size() > MAX_PREVIOUS_RESULTS ? previous.size() - MAX_PREVIOUS_RESULTS : 0;
  for (std::size_t i = skip; i < previous.size(); ++i) kept.push_back(previous[i]);
  // Taken after trimming, so it is at most MAX_PREVIOUS_RESULTS, and before the move below gives
  // the array away.
  const std::size_t count = kept.size();
  entry["previous_results"] = std::move(kept);
  entry["regraded_count"] = count;
  return entry;
}

// Takes the mutex itself, so call it without holding it. Listeners are notified only when there
// was a field to remove.
void GradeQueueManager::State::clear_retry_fields(const std::string& id) {
  std::lock_guard lock(mutex);
  if (QueueItem* item = find_locked(id)) {
    if (item->contains("retry_attempt") || item->contains("retry_note")) {
      item->erase("retry_attempt");
      item->erase("retry_note");
      notify_locked();
    }
  }
}

// Sleeps between attempts through hold.outside, as the model calls do. Stopping, closing or
// cancelling this id ends the sleep early; the predicate is checked under the mutex, so a stray
// wake-up does not.
void GradeQueueManager::State::wait_retry(const std::string& id, std::chrono::milliseconds delay, GateHold& hold) {
  hold.outside([&] {
    std::unique_lock lock(mutex);
    wake.wait_for(lock, delay, [&] { return !running || closed || cancelled.count(id) > 0; });
  });
}

// Returns the first successful result. A PermanentGradingError or QueueClosed leaves at once;
// other exceptions are noted on the item and followed by a wait, until the attempts run out and
// the last message is wrapped in a GradingError.
Json GradeQueueManager::State::grade_with_retries(const std::string& id, const GradeImagesArgs& args, GateHold& hold) {
  std::string last_message;
  std::exception_ptr last_failure;
  for (int attempt = 1; attempt <= MAX_GRADING_ATTEMPTS; ++attempt) {
    try {
      Json result = hold.outside([&] { return services.grade_images(args); });
      // A success on the first attempt has written no retry fields, so there is nothing to clear.
      if (attempt > 1) clear_retry_fields(id);
      return result;
    } catch (const QueueClosed&) {
      throw;
    } catch (const PermanentGradingError&) {
      clear_retry_fields(id);
      throw;
    } catch (const std::exception& e) {
      last_message = e.what();
      // Kept as a pointer because the cancel check below rethrows it after this handler has ended,
      // with its original type.
      last_failure = std::current_exception();
    }
    // No wait follows the last attempt, so retry_backoff needs at least MAX_GRADING_ATTEMPTS - 1
    // delays; the first failure uses index 0.
    if (attempt == MAX_GRADING_ATTEMPTS) break;
    {
      std::lock_guard lock(mutex);
      // The id stays in the cancelled set here. The exception reaches fail() in process_item,
      // which erases it and writes no error.
      if (cancelled.count(id) > 0) std::rethrow_exception(last_failure);
      if (QueueItem* item = find_locked(id)) {
        (*item)["retry_attempt"] = attempt;
        (*item)["retry_note"] = last_message;
      }
      notify_locked();
    }
    wait_retry(id, services.retry_backoff[static_cast<std::size_t>(attempt - 1)], hold);
  }
  // Reached only when every attempt failed. The retry note goes before the throw, so the item does
  // not show it beside the final error.
  clear_retry_fields(id);
  throw GradingError(all_attempts_failed(last_message));
}

// Takes one paper from pending to done or error. The mutex is held only for short updates, never
// across a model call, so the item may be removed in between: each block looks it up again, and
// the work itself runs on a snapshot and local copies.
void GradeQueueManager::State::process_item(const std::string& id, GateHold& hold) {
  // Only the worker that finds the item pending and marks it grading goes on.
  QueueItem snapshot;
  {
    std::lock_guard lock(mutex);
    QueueItem* item = find_locked(id);
    // An id queued twice is graded once: the second worker finds the status already changed and
    // returns.
    if (item == nullptr || json_text_member(*item, "status") != STATUS_PENDING) return;
    (*item)["status"] = STATUS_GRADING;
    notify_locked();
    snapshot = *item;
  }
  const std::vector<std::string> pages = record_pages(snapshot);
  const std::string source_text = json_text_member(snapshot, "source_text");
  const Json rubric = snapshot.value("rubric", Json());
  const Json answer_key = snapshot.value("answer_key", Json());
  // The rubric wins when both are present, and the name and ids stored later follow the same
  // choice.
  const Json target = !rubric.is_null() ? rubric : answer_key;
  std::string student_name = json_text_member(snapshot, "student_name");
  Json class_id = snapshot.value("class_id", Json());
  // Anything but a string becomes null, so later code can rely on is_string() alone.
  if (!class_id.is_string()) class_id = Json();
  std::string class_name = json_text_member(snapshot, "class_name");
  const std::string target_name = json_text_member(target, "name");
  std::string assignment_name = json_text_member(snapshot, "assignment_name");
  if (assignment_name.empty()) assignment_name = target_name;
  const std::string weight_category = json_text_member(snapshot, "weight_category");
  const bool auto_detect = json_bool_member(snapshot, "auto_detect_name", false);
  const bool handwritten_only = json_bool_member(snapshot, "handwritten_only", false);
  const bool skip_gradebook = json_bool_member(snapshot, "skip_gradebook", false);
  const bool corrections = json_bool_member(snapshot, "corrections", true);

  // The list shows the paper as being graded.
  hold.check();
  persist();

  auto fail = [&](const std::string& message) {
    {
      std::lock_guard lock(mutex);
      // Erasing both asks and consumes the cancel mark. A result of 1 means the paper was
      // cancelled, and its failure is dropped instead of being shown as an error.
      if (cancelled.erase(id) == 0) {
        if (QueueItem* item = find_locked(id)) {
          (*item)["status"] = STATUS_ERROR;
          (*item)["error"] = message;
          (*item)["result"] = Json();
        }
      }
      notify_locked();
    }
    hold.check();
    persist();
  };

  try {
    // The worker's own copy of the configuration, taken under its lock.
    const AppConfig config = get_config();
    // Key and model are read once, so reading the name and grading the paper use the same ones.
    const std::string api_key = active_api_key(config);
    const std::string model = active_model(config);

    // The name and class off page 1, when the teacher left the name to the page.
    if (auto_detect && student_name.empty() && !pages.empty()) {
      std::optional<std::string> given_class;
      if (class_id.is_string()) given_class = class_id.get<std::string>();
      std::optional<IdentityMatch> match;
      try {
        match = hold.outside(
            [&] { return services.detect_and_match_name(utf8_to_path(pages[0]), given_class, api_key, model); });
      } catch (const GradingError&) {
        // A failed read never fails the paper: it is graded as queued.
      }
      // Without a raw name the snapshot gets no detected_* fields, and the identity notes further
      // down are skipped.
      if (match && !match->raw_name.empty()) {
        student_name = match->name;
        // The match decides the class id even when it has none, while the class name is replaced
        // only by a non-empty one. A class name can therefore remain without an id.
        class_id = match->class_id ? Json(*match->class_id) : Json();
        if (!match->class_name.empty()) class_name = match->class_name;
        {
          std::lock_guard lock(mutex);
          if (QueueItem* item = find_locked(id)) {
            (*item)["student_name"] = student_name;
            (*item)["class_id"] = class_id;
            (*item)["class_name"] = class_name;
            (*item)["detected_name_raw"] = match->raw_name;
            (*item)["detected_name_matched"] = match->matched;
            (*item)["detected_class_ambiguous"] = match->ambiguous_classes;
            (*item)["detected_students_ambiguous"] = match->ambiguous_students;
            (*item)["detected_class_raw"] = match->raw_class;
            (*item)["detected_class_from_page"] = match->class_from_page;
            (*item)["detected_nearest_guess"] = match->nearest_guess;
            (*item)["detected_nearest_score"] = match->nearest_score;
            // Refreshed because identity_notes later reads the detected_* fields from the
            // snapshot, not from the item.
            snapshot = *item;
          } else {
            // Removed meanwhile: the notes still come from what was read.
            snapshot["detected_name_raw"] = match->raw_name;
            snapshot["detected_name_matched"] = match->matched;
            snapshot["detected_class_ambiguous"] = match->ambiguous_classes;
            snapshot["detected_students_ambiguous"] = match->ambiguous_students;
            snapshot["detected_class_raw"] = match->raw_class;
            snapshot["detected_class_from_page"] = match->class_from_page;
            snapshot["detected_nearest_guess"] = match->nearest_guess;
            snapshot["detected_nearest_score"] = match->nearest_score;
            // Also copied because identity_notes quotes it; the student's name and class id travel
            // on in the local variables.
            snapshot["class_name"] = class_name;
          }
          notify_locked();
        }
        hold.check();
        persist();
      }
    }

    // Grade, from the given text or the pages.
    GradeImagesArgs args;
    for (const auto& page : pages) args.image_paths.push_back(utf8_to_path(page));
    if (!rubric.is_null()) args.rubric = rubric;
    args.api_key = api_key;
    args.model = model;
    args.student_name = student_name;
    args.handwritten_only = handwritten_only;
    if (!answer_key.is_null()) args.answer_key = answer_key;
    if (!source_text.empty()) args.transcription = source_text;
    args.corrections = corrections;
    Json result = grade_with_retries(id, args, hold);
    // The steps below need an object: append_flags would leave any other value without its notes.
    if (!result.is_object()) result = Json::object();

    // Doubts about who wrote the paper go to the teacher through the flags.
    if (auto_detect && !json_text_member(snapshot, "detected_name_raw").empty()) {
      // Done before the entry is built, so the history entry, the report and the queue item all
      // carry the notes.
      append_flags(result, identity_notes(snapshot));
    }

    // A paper cancelled while it was out being graded leaves no trace.
    const std::string timestamp = clock::iso_now();
    {
      std::lock_guard lock(mutex);
      // No history entry or report has been written yet, so returning here leaves nothing to undo,
      // and on a regrade the old entry stays as it was.
      if (cancelled.erase(id) > 0) {
        notify_locked();
        return;  // a cancelled paper leaves no trace
      }
    }

    // The history entry (replacing the earlier one when graded again).
    Json entry = Json::object();
    entry["gradebook_excluded"] = skip_gradebook;
    entry["student_name"] = student_name;
    entry["rubric_name"] = target_name;
    entry["rubric_id"] = !rubric.is_null() ? json_text_member(rubric, "id") : std::string();
    // Filled only when there is no rubric, so an entry never names both a rubric and an answer
    // key.
    entry["answer_key_id"] =
        rubric.is_null() && !answer_key.is_null() ? json_text_member(answer_key, "id") : std::string();
    entry["image_path"] = pages.empty() ? std::string() : pages[0];
    entry["image_paths"] = pages;
    entry["result"] = result;
    entry["timestamp"] = timestamp;
    // A paper kept out of the gradebook stores no class id, though its class name is still
    // recorded.
    entry["class_id"] = skip_gradebook ? Json() : class_id;
    entry["class_name"] = class_name;
    entry["assignment_name"] = assignment_name;
    entry["weight_category"] = weight_category;
    entry["handwritten_only"] = handwritten_only;
    entry["corrections"] = corrections;
    hold.check();
    entry = regrade_overwrite(snapshot, std::move(entry), services.load_history_entry);
    // Saved before the report is filed, so a failure while filing cannot lose the grade.
    const std::string entry_id = services.save_history_entry(entry);

    // The Word report in the student's and the assignment's folders.
    if (!skip_gradebook) {
      WorkCopyArgs copy;
      copy.class_id = class_id.is_string() ? class_id.get<std::string>() : std::string();
      copy.class_name = class_name;
      copy.student_name = student_name;
      copy.image_paths = args.image_paths;
      copy.transcription = json_text_member(result, "transcription");
      copy.assignment_name = assignment_name;
      copy.timestamp = timestamp;
      copy.result = result;
      copy.rubric_name = target_name;
      auto scale = config.find("grade_scale");
      copy.grade_scale = scale != config.end() && scale->is_array() ? *scale : Json::array();
      try {
        services.save_student_work_copy(copy);
      } catch (const std::exception& e) {
        // A failed copy does not fail the paper. The entry holds its own copy of the result, so it
        // has to be given the new flags and saved again; the queue item below receives them too.
        append_flags(result, {filing_note(e.what())});
        entry["result"] = result;
        services.save_history_entry(entry);
      }
    }

    // Done.
    {
      std::lock_guard lock(mutex);
      // Status, result and entry id change under one lock, so no reader holding the mutex sees a
      // done paper without its result. If the item was removed, the history entry still stands.
      if (QueueItem* item = find_locked(id)) {
        (*item)["status"] = STATUS_DONE;
        (*item)["result"] = result;
        (*item)["history_entry_id"] = entry_id;
      }
      notify_locked();
    }
    persist();
  } catch (const QueueClosed&) {
    // Passed on without calling fail(), so the item is not marked as an error just because the
    // queue closed.
    throw;
  } catch (const GradingError& e) {
    // These messages are shown as they are; other exceptions get a prefix.
    fail(e.what());
  } catch (const std::exception& e) {
    fail(std::string("Unexpected error: ") + e.what());
  }
}

}  // namespace penrova
