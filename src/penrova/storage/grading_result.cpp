/*
 * Reads and edits one paper's grading result directly inside its JSON document, so there is no
 * second copy to keep in step, and members that no method names stay untouched. Getters look a
 * member up on each call and setters assign a single member. The free functions for corrections
 * lists do the conversion for the class methods as well. The pairs from score_pairs point into the
 * document, so a caller must be done with them before adding members or replacing a list.
 */
#include "penrova/storage/grading_result.h"

#include "penrova/foundation/text.h"

namespace penrova {

namespace {
constexpr const char* TRANSCRIPTION = "transcription";
constexpr const char* FLAGS = "flags";
constexpr const char* TOTAL_AWARDED = "total_awarded";
constexpr const char* TOTAL_POSSIBLE = "total_possible";
constexpr const char* CRITERIA_SCORES = "criteria_scores";
constexpr const char* POINTS_AWARDED = "points_awarded";
constexpr const char* MAX_POINTS = "max_points";
constexpr const char* CORRECTIONS = "corrections";
constexpr const char* CORRECTION_ERROR = "error";
constexpr const char* CORRECTION_TEXT = "correction";

// A member read as the model's reply text: absent or null is empty, text as
// it is, anything else in its JSON form.
std::string reply_text(const Json& holder, const char* key) {
  const Json& v = json_member(holder, key);
  if (v.is_null()) return {};
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// Gives nullptr for an absent member instead of creating it, as operator[] would. A member holding
// null still gives a pointer.
Json* find_member(Json& holder, const char* key) {
  const auto it = holder.find(key);
  return it == holder.end() ? nullptr : &*it;
}

ScorePair pair_in(Json& holder, const char* awarded, const char* possible) {
  return {awarded, possible, find_member(holder, awarded), find_member(holder, possible)};
}
}  // namespace

GradingResult::GradingResult(Json document) : doc_(document.is_object() ? std::move(document) : Json::object()) {}

bool GradingResult::has_transcription() const { return doc_.contains(TRANSCRIPTION); }

std::string GradingResult::transcription() const { return json_text_member(doc_, TRANSCRIPTION); }

void GradingResult::set_transcription(const std::string& text) { doc_[TRANSCRIPTION] = text; }

std::string GradingResult::flags() const { return json_text_member(doc_, FLAGS); }

// Flags "late" with notes "blurry" and "page 2" become "late blurry page 2"; without flags, the
// trim removes the leading space. No notes means no flags member is added.
void GradingResult::append_flags(const std::vector<std::string>& notes) {
  if (notes.empty()) return;
  doc_[FLAGS] = text::trim(flags() + " " + text::join(notes, " "));
}

// The member is text afterwards: flags sent as the list ["late"] turn into that JSON text, a space
// and the note.
void GradingResult::append_flag_note(const std::string& note) {
  doc_[FLAGS] = text::trim(reply_text(doc_, FLAGS) + " " + note);
}

const Json& GradingResult::total_awarded() const { return json_member(doc_, TOTAL_AWARDED); }

const Json& GradingResult::total_possible() const { return json_member(doc_, TOTAL_POSSIBLE); }

void GradingResult::set_totals(const Json& awarded, const Json& possible) {
  doc_[TOTAL_AWARDED] = awarded;
  doc_[TOTAL_POSSIBLE] = possible;
}

const Json& GradingResult::criteria_scores() const { return json_member(doc_, CRITERIA_SCORES); }

const Json& GradingResult::corrections() const { return json_member(doc_, CORRECTIONS); }

std::vector<CriterionScore> GradingResult::criterion_scores() const {
  std::vector<CriterionScore> out;
  const Json& list = criteria_scores();
  // Iterating a JSON object would visit its member values, so anything but a list is turned away
  // first.
  if (!list.is_array()) return out;
  for (const Json& c : list) {
    if (!c.is_object()) continue;
    out.push_back({json_member(c, "name"), json_member(c, POINTS_AWARDED), json_member(c, MAX_POINTS),
                   json_member(c, "feedback")});
  }
  return out;
}

std::vector<WritingCorrection> writing_corrections(const Json& list) {
  std::vector<WritingCorrection> out;
  if (!list.is_array()) return out;
  for (const Json& c : list) {
    if (c.is_object()) out.push_back({json_member(c, CORRECTION_ERROR), json_member(c, CORRECTION_TEXT)});
  }
  return out;
}

// An absent part is written as null, and any further member of the original item is lost once a
// list is read and written back.
Json writing_corrections_document(const std::vector<WritingCorrection>& corrections) {
  Json list = Json::array();
  for (const WritingCorrection& c : corrections)
    list.push_back(Json{{CORRECTION_ERROR, c.error}, {CORRECTION_TEXT, c.correction}});
  return list;
}

std::vector<WritingCorrection> GradingResult::writing_corrections() const {
  // The qualifier is needed because the method hides the free function of the same name.
  return penrova::writing_corrections(corrections());
}

void GradingResult::set_corrections(const std::vector<WritingCorrection>& corrections) {
  doc_[CORRECTIONS] = writing_corrections_document(corrections);
}

std::vector<ScorePair> GradingResult::score_pairs() {
  // The total's pair comes first even when both its pointers are null, so the result is never
  // empty.
  std::vector<ScorePair> pairs{pair_in(doc_, TOTAL_AWARDED, TOTAL_POSSIBLE)};
  if (Json* scores = find_member(doc_, CRITERIA_SCORES); scores != nullptr && scores->is_array()) {
    for (Json& score : *scores)
      if (score.is_object()) pairs.push_back(pair_in(score, POINTS_AWARDED, MAX_POINTS));
  }
  return pairs;
}

std::string GradingResult::overall_feedback() const { return json_text_member(doc_, "overall_feedback"); }

}  // namespace penrova
