/*
 * Gives typed access to one queued paper's JSON document; the accessors here keep no copy of their
 * own and read and write doc_ directly. A new item comes from pending, which lays down the enqueue
 * members with their defaults. Settings and the detected identity are then copied in as groups,
 * and status, result and error record how grading went. Facts such as the retry or the batch
 * position get a member only when first set, and their readers accept its absence.
 */
#include "penrova/storage/queue_item.h"

#include "penrova/foundation/numbers.h"
#include "penrova/storage/store_common.h"

namespace penrova {

namespace {

constexpr const char* ID = "id";
constexpr const char* RUBRIC = "rubric";
constexpr const char* ANSWER_KEY = "answer_key";
constexpr const char* AUTO_DETECT_NAME = "auto_detect_name";
constexpr const char* HANDWRITTEN_ONLY = "handwritten_only";
constexpr const char* DETECTED_NAME_RAW = "detected_name_raw";
constexpr const char* SOURCE_TEXT = "source_text";
constexpr const char* BATCH_ID = "batch_id";
constexpr const char* SOURCE_NAME = "source_name";
constexpr const char* SKIP_GRADEBOOK = "skip_gradebook";
constexpr const char* BATCH_POSITION = "batch_position";
constexpr const char* STATUS = "status";
constexpr const char* RESULT = "result";
constexpr const char* ERROR_TEXT = "error";
constexpr const char* CREATED_AT = "created_at";
constexpr const char* HISTORY_ENTRY_ID = "history_entry_id";
constexpr const char* REGRADE_ENTRY_ID = "regrade_entry_id";
constexpr const char* SAVING_ENTRY_TIMESTAMP = "saving_entry_timestamp";
constexpr const char* RETRY_ATTEMPT = "retry_attempt";
constexpr const char* RETRY_NOTE = "retry_note";

// Gives a copy, so the caller can move it into a record without touching the item. Null and absent
// both give nullopt; any other value passes, whatever its JSON type.
std::optional<Json> object_member(const Json& doc, const char* key) {
  const Json& value = json_member(doc, key);
  if (value.is_null()) return std::nullopt;
  return value;
}

/// An integer member, nullopt when absent or not an integer.
std::optional<int> int_member(const Json& doc, const char* key) {
  const Json& value = json_member(doc, key);
  // The stored type decides, with no conversion: 2 gives 2, while 2.0, "2" and null give nullopt.
  if (!value.is_number_integer()) return std::nullopt;
  return value.get<int>();
}

}  // namespace

// These words are what stored files hold, so changing one makes existing items unreadable to
// queue_status_from_text. The switch has no default, which lets a compiler warn when a new
// enumerator has no word.
std::string_view queue_status_text(QueueStatus status) {
  switch (status) {
    case QueueStatus::pending: return "pending";
    case QueueStatus::grading: return "grading";
    case QueueStatus::done: return "done";
    case QueueStatus::error: return "error";
  }
  return "pending";
}

// Compares against queue_status_text instead of a second table, so both directions agree. The
// match is exact: "done" gives done, while "Done" and "" give nullopt. A status left out of
// ALL_QUEUE_STATUSES could be written but not read back.
std::optional<QueueStatus> queue_status_from_text(std::string_view text) {
  for (QueueStatus status : ALL_QUEUE_STATUSES)
    if (queue_status_text(status) == text) return status;
  return std::nullopt;
}

QueueItem::QueueItem(Json document) : PaperRecord(std::move(document)) {}

// batch_position, the history, regrade and saving members, the retry pair and the detected_
// members other than the raw name are not written here; each is appended when first set.
QueueItem QueueItem::pending(const std::string& id, const std::string& created_at) {
  // Every member in its stored order: each setter below writes in place.
  QueueItem item;
  item.doc_[ID] = id;
  item.set_pages({});
  item.set_rubric(std::nullopt);
  item.set_answer_key(std::nullopt);
  item.set_student_name("");
  item.set_class_id(std::nullopt);
  item.set_class_name("");
  item.set_assignment_name("");
  item.set_weight_category("");
  item.set_auto_detect_name(false);
  item.set_handwritten_only(false);
  // Written directly because set_detected would add the other detected_ members as well.
  item.doc_[DETECTED_NAME_RAW] = "";
  item.set_source_text("");
  item.set_batch_id("");
  item.set_source_name("");
  item.set_skip_gradebook(false);
  item.set_corrections(true);
  item.set_status(QueueStatus::pending);
  item.set_result(std::nullopt);
  item.set_error(std::nullopt);
  item.doc_[CREATED_AT] = created_at;
  return item;
}

std::string QueueItem::id() const { return json_text_member(doc_, ID); }

PaperSettings QueueItem::settings() const {
  PaperSettings s;
  s.target = GradingTarget{rubric(), answer_key()};
  s.student_name = student_name();
  s.class_id = class_id();
  s.class_name = class_name();
  s.assignment_name = assignment_name();
  s.weight_category = weight_category();
  s.auto_detect = auto_detect_name();
  s.handwritten_only = handwritten_only();
  s.corrections = corrections();
  s.skip_gradebook = skip_gradebook();
  return s;
}

// Overwrites every settings member, also with empty values: a target with a rubric and no answer
// key writes null over a key stored earlier. To change one setting, start from settings() and pass
// the altered struct back. A new PaperSettings field needs a line in both methods, or it is lost
// on the way through.
void QueueItem::set_settings(const PaperSettings& s) {
  set_rubric(s.target.rubric);
  set_answer_key(s.target.answer_key);
  set_student_name(s.student_name);
  set_class_id(s.class_id);
  set_class_name(s.class_name);
  set_assignment_name(s.assignment_name);
  set_weight_category(s.weight_category);
  set_auto_detect_name(s.auto_detect);
  set_handwritten_only(s.handwritten_only);
  set_skip_gradebook(s.skip_gradebook);
  set_corrections(s.corrections);
}

void QueueItem::set_pages(const std::vector<std::string>& pages) { doc_[store_detail::IMAGE_PATHS] = pages; }

std::optional<Rubric> QueueItem::rubric() const {
  std::optional<Json> doc = object_member(doc_, RUBRIC);
  if (!doc) return std::nullopt;
  return Rubric(std::move(*doc));
}
// Json() is a null value, so clearing the rubric keeps the member and its place, and rubric() then
// gives nullopt.
void QueueItem::set_rubric(const std::optional<Rubric>& rubric) { doc_[RUBRIC] = rubric ? rubric->document() : Json(); }
std::optional<AnswerKey> QueueItem::answer_key() const {
  std::optional<Json> doc = object_member(doc_, ANSWER_KEY);
  if (!doc) return std::nullopt;
  return AnswerKey(std::move(*doc));
}
void QueueItem::set_answer_key(const std::optional<AnswerKey>& key) {
  doc_[ANSWER_KEY] = key ? key->document() : Json();
}

bool QueueItem::auto_detect_name() const { return json_bool_member(doc_, AUTO_DETECT_NAME, false); }
void QueueItem::set_auto_detect_name(bool on) { doc_[AUTO_DETECT_NAME] = on; }
bool QueueItem::handwritten_only() const { return json_bool_member(doc_, HANDWRITTEN_ONLY, false); }
void QueueItem::set_handwritten_only(bool on) { doc_[HANDWRITTEN_ONLY] = on; }
std::string QueueItem::source_text() const { return json_text_member(doc_, SOURCE_TEXT); }
void QueueItem::set_source_text(const std::string& text) { doc_[SOURCE_TEXT] = text; }
std::string QueueItem::batch_id() const { return json_text_member(doc_, BATCH_ID); }
void QueueItem::set_batch_id(const std::string& id) { doc_[BATCH_ID] = id; }
std::string QueueItem::source_name() const { return json_text_member(doc_, SOURCE_NAME); }
void QueueItem::set_source_name(const std::string& name) { doc_[SOURCE_NAME] = name; }
bool QueueItem::skip_gradebook() const { return json_bool_member(doc_, SKIP_GRADEBOOK, false); }
void QueueItem::set_skip_gradebook(bool on) { doc_[SKIP_GRADEBOOK] = on; }
std::optional<int> QueueItem::batch_position() const { return int_member(doc_, BATCH_POSITION); }
void QueueItem::set_batch_position(int position) { doc_[BATCH_POSITION] = position; }

std::optional<QueueStatus> QueueItem::status() const { return queue_status_from_text(status_text()); }
std::string QueueItem::status_text() const { return json_text_member(doc_, STATUS); }
// An unknown stored word makes status() nullopt, which equals neither value, so such an item does
// not count as unfinished.
bool QueueItem::is_unfinished() const {
  const auto s = status();
  return s == QueueStatus::pending || s == QueueStatus::grading;
}
void QueueItem::set_status(QueueStatus status) { doc_[STATUS] = queue_status_text(status); }

std::optional<GradingResult> QueueItem::result() const {
  const Json& value = json_member(doc_, RESULT);
  if (value.is_null()) return std::nullopt;
  return GradingResult(value);
}
void QueueItem::set_result(const std::optional<GradingResult>& result) {
  doc_[RESULT] = result ? result->document() : Json();
}
std::string QueueItem::error() const { return json_text_member(doc_, ERROR_TEXT); }
void QueueItem::set_error(const std::optional<std::string>& message) {
  doc_[ERROR_TEXT] = message ? Json(*message) : Json();
}
std::string QueueItem::created_at() const { return json_text_member(doc_, CREATED_AT); }

std::string QueueItem::history_entry_id() const { return json_text_member(doc_, HISTORY_ENTRY_ID); }
void QueueItem::set_history_entry_id(const std::string& id) { doc_[HISTORY_ENTRY_ID] = id; }
std::string QueueItem::regrade_entry_id() const { return json_text_member(doc_, REGRADE_ENTRY_ID); }
void QueueItem::set_regrade_entry_id(const std::string& id) { doc_[REGRADE_ENTRY_ID] = id; }
std::string QueueItem::saving_entry_timestamp() const { return json_text_member(doc_, SAVING_ENTRY_TIMESTAMP); }
void QueueItem::set_saving_entry_timestamp(const std::string& timestamp) { doc_[SAVING_ENTRY_TIMESTAMP] = timestamp; }
// Removes the member instead of blanking it, and does nothing when it is absent. A later set
// appends it at the end of the document.
void QueueItem::clear_saving_entry_timestamp() { doc_.erase(SAVING_ENTRY_TIMESTAMP); }

std::optional<int> QueueItem::retry_attempt() const { return int_member(doc_, RETRY_ATTEMPT); }
std::string QueueItem::retry_note() const { return json_text_member(doc_, RETRY_NOTE); }
void QueueItem::set_retry(int attempt, const std::string& note) {
  doc_[RETRY_ATTEMPT] = attempt;
  doc_[RETRY_NOTE] = note;
}
// Tests presence, not content: a retry_attempt stored as null still counts, though retry_attempt()
// gives nullopt for it. Either member is enough, so half a pair is also found and can be cleared.
bool QueueItem::has_retry() const { return doc_.contains(RETRY_ATTEMPT) || doc_.contains(RETRY_NOTE); }
void QueueItem::clear_retry() {
  doc_.erase(RETRY_ATTEMPT);
  doc_.erase(RETRY_NOTE);
}

std::string QueueItem::detected_name_raw() const { return json_text_member(doc_, DETECTED_NAME_RAW); }

// The member names are spelled out here and again in set_detected, so a rename has to be made in
// both.
DetectedIdentity QueueItem::detected() const {
  DetectedIdentity d;
  d.raw_name = detected_name_raw();
  d.matched = json_bool_member(doc_, "detected_name_matched", false);
  d.ambiguous_classes = store_detail::text_list(doc_, "detected_class_ambiguous");
  d.ambiguous_students = store_detail::text_list(doc_, "detected_students_ambiguous");
  d.raw_class = json_text_member(doc_, "detected_class_raw");
  d.class_from_page = json_bool_member(doc_, "detected_class_from_page", false);
  d.nearest_guess = json_bool_member(doc_, "detected_nearest_guess", false);
  const Json& score = json_member(doc_, "detected_nearest_score");
  d.nearest_score = score.is_null() ? 0.0 : json_to_double(score);
  return d;
}

// Writes all eight members even when they hold defaults, so a second match leaves nothing of the
// first behind. In an item made by pending the raw name already has its place; the other seven are
// appended on the first call.
void QueueItem::set_detected(const DetectedIdentity& d) {
  doc_[DETECTED_NAME_RAW] = d.raw_name;
  doc_["detected_name_matched"] = d.matched;
  doc_["detected_class_ambiguous"] = d.ambiguous_classes;
  doc_["detected_students_ambiguous"] = d.ambiguous_students;
  doc_["detected_class_raw"] = d.raw_class;
  doc_["detected_class_from_page"] = d.class_from_page;
  doc_["detected_nearest_guess"] = d.nearest_guess;
  doc_["detected_nearest_score"] = d.nearest_score;
}

}  // namespace penrova
