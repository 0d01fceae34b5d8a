/*
 * Builds, reads and updates the entry of one paper, working throughout on the JSON document held
 * by its base class. Two factories lay down the members, one for graded papers and one for scores
 * entered by hand, and setters then overwrite values. When a paper is graded again, the new entry
 * takes over earlier results from the one it replaces; both ways of doing so end in
 * set_previous_results, which applies the limit and keeps the count in step with the list.
 */
#include "penrova/storage/history_entry.h"

#include <cmath>

#include "penrova/storage/store_common.h"

namespace penrova {

namespace {

// These strings are the member names in stored entries: changing one would leave the values
// already saved under the old name unread.
constexpr const char* ID = "id";
constexpr const char* GRADEBOOK_EXCLUDED = "gradebook_excluded";
constexpr const char* RUBRIC_NAME = "rubric_name";
constexpr const char* RUBRIC_ID = "rubric_id";
constexpr const char* ANSWER_KEY_ID = "answer_key_id";
constexpr const char* RESULT = "result";
constexpr const char* TIMESTAMP = "timestamp";
constexpr const char* HANDWRITTEN_ONLY = "handwritten_only";
constexpr const char* PREVIOUS_RESULTS = "previous_results";
constexpr const char* REGRADED_COUNT = "regraded_count";
constexpr const char* SOURCE = "source";
constexpr const char* TEACHER_SCORE = "teacher_score";

}  // namespace

HistoryEntry::HistoryEntry(Json document) : PaperRecord(std::move(document)) {}

// The order of these assignments is the order in which members are first created, and later
// setters only replace values. The id is not laid down here, so set_id adds it.
HistoryEntry HistoryEntry::graded_paper() {
  HistoryEntry entry;
  Json& d = entry.doc_;
  d[GRADEBOOK_EXCLUDED] = false;
  entry.set_student_name("");
  d[RUBRIC_NAME] = "";
  d[RUBRIC_ID] = "";
  d[ANSWER_KEY_ID] = "";
  d[store_detail::IMAGE_PATH] = "";
  d[store_detail::IMAGE_PATHS] = Json::array();
  d[RESULT] = Json::object();
  d[TIMESTAMP] = "";
  entry.set_class_id(std::nullopt);
  entry.set_class_name("");
  entry.set_assignment_name("");
  entry.set_weight_category("");
  // Must be written out: handwritten_only() answers true when the member is absent.
  d[HANDWRITTEN_ONLY] = false;
  entry.set_corrections(true);
  return entry;
}

HistoryEntry HistoryEntry::manual_score(const std::string& student_name, const std::string& class_id,
                                        const std::string& class_name, const std::string& assignment_name,
                                        const std::string& weight_category, const std::string& timestamp,
                                        double awarded, double possible) {
  HistoryEntry entry;
  Json& d = entry.doc_;
  entry.set_student_name(student_name);
  d[RUBRIC_NAME] = "";
  entry.set_class_id(class_id);
  entry.set_class_name(class_name);
  entry.set_assignment_name(assignment_name);
  entry.set_weight_category(weight_category);
  d[TIMESTAMP] = timestamp;
  d[SOURCE] = "manual";
  // Both totals arrive as doubles, so 17 is held as 17.0, unlike a whole teacher score.
  d[RESULT] = Json{{"total_awarded", awarded},
                   {"total_possible", possible},
                   {"overall_feedback", ""},
                   {"criteria_scores", Json::array()}};
  return entry;
}

std::string HistoryEntry::id() const { return json_text_member(doc_, ID); }
void HistoryEntry::set_id(const std::string& id) { doc_[ID] = id; }

bool HistoryEntry::gradebook_excluded() const { return json_bool_member(doc_, GRADEBOOK_EXCLUDED, false); }
void HistoryEntry::set_gradebook_excluded(bool excluded) { doc_[GRADEBOOK_EXCLUDED] = excluded; }
std::string HistoryEntry::rubric_name() const { return json_text_member(doc_, RUBRIC_NAME); }
void HistoryEntry::set_rubric_name(const std::string& name) { doc_[RUBRIC_NAME] = name; }
std::string HistoryEntry::rubric_id() const { return json_text_member(doc_, RUBRIC_ID); }
void HistoryEntry::set_rubric_id(const std::string& id) { doc_[RUBRIC_ID] = id; }
std::string HistoryEntry::answer_key_id() const { return json_text_member(doc_, ANSWER_KEY_ID); }
void HistoryEntry::set_answer_key_id(const std::string& id) { doc_[ANSWER_KEY_ID] = id; }

void HistoryEntry::set_pages(const std::vector<std::string>& pages) {
  // The front page is read only when there is one, since front() on an empty vector is undefined.
  doc_[store_detail::IMAGE_PATH] = pages.empty() ? std::string() : pages.front();
  doc_[store_detail::IMAGE_PATHS] = pages;
}

// An empty object counts as a result, so an entry from graded_paper() answers true even before
// set_result.
bool HistoryEntry::has_result() const { return !json_member(doc_, RESULT).is_null(); }
GradingResult HistoryEntry::result() const { return GradingResult(json_member(doc_, RESULT)); }
// The reference may point into this entry's document, so use it before the entry is changed or
// destroyed; result() gives a separate object instead.
const Json& HistoryEntry::total_awarded() const { return json_member(json_member(doc_, RESULT), "total_awarded"); }
const Json& HistoryEntry::total_possible() const { return json_member(json_member(doc_, RESULT), "total_possible"); }
void HistoryEntry::set_result(const GradingResult& result) { doc_[RESULT] = result.document(); }

std::string HistoryEntry::timestamp() const { return json_text_member(doc_, TIMESTAMP); }
void HistoryEntry::set_timestamp(const std::string& timestamp) { doc_[TIMESTAMP] = timestamp; }
bool HistoryEntry::handwritten_only() const { return json_bool_member(doc_, HANDWRITTEN_ONLY, true); }
void HistoryEntry::set_handwritten_only(bool on) { doc_[HANDWRITTEN_ONLY] = on; }
std::string HistoryEntry::source() const { return json_text_member(doc_, SOURCE); }

std::optional<double> HistoryEntry::teacher_score() const {
  const Json& score = json_member(doc_, TEACHER_SCORE);
  // Text such as "17" is not converted and counts as no score.
  if (!score.is_number()) return std::nullopt;
  return score.get<double>();
}

void HistoryEntry::set_teacher_score(std::optional<double> score) {
  if (!score) {
    doc_.erase(TEACHER_SCORE);
    return;
  }
  // A whole number is stored as one (17, not 17.0), as a teacher types it.
  const double whole = std::round(*score);
  // 17.0 is stored as 17, while 17.5 rounds to 18, differs and stays a double. The bound keeps the
  // cast within long long; NaN fails the equality and infinity the bound, so neither reaches the
  // cast.
  if (whole == *score && std::abs(whole) < 1e15) {
    doc_[TEACHER_SCORE] = static_cast<long long>(whole);
  } else {
    doc_[TEACHER_SCORE] = *score;
  }
}

// Returns a copy, so carry_results_of can append to it without changing the replaced entry.
Json HistoryEntry::previous_results() const {
  const Json& list = json_member(doc_, PREVIOUS_RESULTS);
  return list.is_array() ? list : Json::array();
}

int HistoryEntry::regraded_count() const {
  const Json& count = json_member(doc_, REGRADED_COUNT);
  // Only an integer counts: 2.0 or text gives 0.
  return count.is_number_integer() ? count.get<int>() : 0;
}

void HistoryEntry::set_previous_results(Json results) {
  Json kept = Json::array();
  // Drops the oldest from the front: with 7 results skip is 2, and items 2 to 6 stay. The
  // comparison comes first because the unsigned subtraction would wrap for a shorter list.
  const std::size_t skip = results.size() > MAX_PREVIOUS_RESULTS ? results.size() - MAX_PREVIOUS_RESULTS : 0;
  for (std::size_t i = skip; i < results.size(); ++i) kept.push_back(std::move(results[i]));
  // Taken before the list is moved into the document. It counts the kept results, so it stops at
  // MAX_PREVIOUS_RESULTS however often a paper is graded again.
  const std::size_t count = kept.size();
  doc_[PREVIOUS_RESULTS] = std::move(kept);
  doc_[REGRADED_COUNT] = count;
}

// Called on the new entry, whose own result stays as it is. If the replaced entry has 5 earlier
// results and one of its own, the list reaches 6 and the oldest falls out; without a result of its
// own, nothing is added.
void HistoryEntry::carry_results_of(const HistoryEntry& replaced) {
  Json previous = replaced.previous_results();
  if (replaced.has_result()) {
    Json earlier = Json::object();
    earlier[RESULT] = json_member(replaced.doc_, RESULT);
    earlier[TIMESTAMP] = replaced.timestamp();
    previous.push_back(std::move(earlier));
  }
  set_previous_results(std::move(previous));
  // Copied only when present, because passing nullopt on would erase a score this entry already
  // has.
  if (const auto score = replaced.teacher_score()) set_teacher_score(score);
}

// The replaced entry's own result is left out: 3 earlier results stay 3, where carry_results_of
// would make them 4.
void HistoryEntry::keep_previous_results_of(const HistoryEntry& replaced) {
  set_previous_results(replaced.previous_results());
  if (const auto score = replaced.teacher_score()) set_teacher_score(score);
}

}  // namespace penrova
