/*
 * Gives typed access to the JSON of answer keys and their questions. Getters read the document at
 * the time of the call and supply defaults for missing values, while setters write straight into
 * it, so no second copy of a field has to be kept in step. Questions come out of a key as separate
 * objects; after changing them, a caller hands the list back through set_questions.
 */
#include "penrova/storage/answer_key.h"

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/question_types.h"

namespace penrova {

std::string_view match_strategy_text(MatchStrategy strategy) {
  return strategy == MatchStrategy::exact ? "exact" : "idea";
}

MatchStrategy match_strategy_from_text(std::string_view text) {
  // Compares against the writer's own word, so the two directions cannot drift apart. The match is
  // case-sensitive: "Exact" gives idea.
  return text == match_strategy_text(MatchStrategy::exact) ? MatchStrategy::exact : MatchStrategy::idea;
}

// ---- question ----

bool Question::has_number() const { return doc_.is_object() && doc_.contains("number"); }
std::string Question::number() const { return json_text_member(doc_, "number"); }
std::string Question::answer() const { return json_text_member(doc_, "answer"); }

double Question::max_points() const {
  const double points = json_number_member(doc_, "max_points", 0.0);
  // Zero counts as not set, so a question stored with 0 points reads as worth 1.0, also right
  // after set_max_points(0).
  return points == 0.0 ? DEFAULT_QUESTION_POINTS : points;
}

std::string Question::section() const { return json_text_member(doc_, "section"); }

std::string Question::type() const {
  std::string type = json_text_member(doc_, "question_type");
  return type.empty() ? std::string(DEFAULT_QUESTION_TYPE) : type;
}

MatchStrategy Question::match_strategy() const {
  // A missing member reads as empty text, which the conversion turns into idea.
  return match_strategy_from_text(json_text_member(doc_, "match_strategy"));
}

std::string Question::answer_text() const { return json_text_member(doc_, "answer_text"); }
std::string Question::work_shown() const { return json_text_member(doc_, "work_shown"); }
bool Question::needs_review() const {
  const Json& flag = json_member(doc_, "needs_review");
  // Only a JSON true counts. The text "true" or the number 1 reads as false, and neither raises an
  // error.
  return flag.is_boolean() && flag.get<bool>();
}

void Question::set_number(const std::string& number) { member("number") = number; }
void Question::set_answer(const std::string& answer) { member("answer") = answer; }
void Question::set_max_points(double points) { member("max_points") = points; }
void Question::set_section(const std::string& section) { member("section") = section; }
void Question::set_type(std::string_view type) { member("question_type") = std::string(type); }
void Question::set_match_strategy(MatchStrategy strategy) {
  // Stores the word rather than the enum's number, so reordering the enum leaves saved keys
  // readable.
  member("match_strategy") = std::string(match_strategy_text(strategy));
}
void Question::set_needs_review(bool needs_review) { member("needs_review") = needs_review; }
void Question::set_answer_text(const std::string& answer_text) { member("answer_text") = answer_text; }
void Question::set_work_shown(const std::string& work_shown) { member("work_shown") = work_shown; }

// ---- answer key ----

std::string AnswerKey::name() const { return json_text_member(doc_, "name"); }
void AnswerKey::set_name(const std::string& name) { member("name") = name; }
std::vector<Question> AnswerKey::questions() const { return object_items<Question>("questions"); }
// Replaces the stored list as a whole; edits to objects from questions() take effect in the key
// through this call.
void AnswerKey::set_questions(const std::vector<Question>& questions) { set_items("questions", questions); }
double AnswerKey::min_grade_pct() const { return json_number_member(doc_, "min_grade_pct", 0.0); }
std::string AnswerKey::exam_document_text() const { return json_text_member(doc_, "exam_document_text"); }
std::string AnswerKey::exam_document_filename() const { return json_text_member(doc_, "exam_document_filename"); }
void AnswerKey::set_min_grade_pct(double pct) { member("min_grade_pct") = pct; }
// Text and filename are set together so that the name on record belongs to the text beside it.
void AnswerKey::set_exam_document(const std::string& text, const std::string& filename) {
  member("exam_document_text") = text;
  member("exam_document_filename") = filename;
}
std::string AnswerKey::source_test_path() const { return json_text_member(doc_, "source_test_path"); }
void AnswerKey::set_source_test_path(const std::string& path) { member("source_test_path") = path; }

std::string normalize_question_number(const std::string& number) {
  std::string out;
  // Works byte by byte after lower-casing, so the bytes of a non-ASCII letter fall outside both
  // ranges and are dropped. "3 (b)" becomes "3b", and a number made of punctuation alone becomes
  // empty, which callers comparing results need to expect.
  for (const char c : text::lower(number))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

}  // namespace penrova
