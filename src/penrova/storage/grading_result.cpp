#include "penrova/storage/grading_result.h"

#include "penrova/foundation/text.h"

namespace penrova {

namespace {
constexpr const char* TRANSCRIPTION = "transcription";
constexpr const char* FLAGS = "flags";
constexpr const char* TOTAL_AWARDED = "total_awarded";
constexpr const char* TOTAL_POSSIBLE = "total_possible";
}  // namespace

GradingResult::GradingResult(Json document) : doc_(document.is_object() ? std::move(document) : Json::object()) {}

bool GradingResult::has_transcription() const { return doc_.contains(TRANSCRIPTION); }

std::string GradingResult::transcription() const { return json_text_member(doc_, TRANSCRIPTION); }

void GradingResult::set_transcription(const std::string& text) { doc_[TRANSCRIPTION] = text; }

std::string GradingResult::flags() const { return json_text_member(doc_, FLAGS); }

void GradingResult::append_flags(const std::vector<std::string>& notes) {
  if (notes.empty()) return;
  doc_[FLAGS] = text::trim(flags() + " " + text::join(notes, " "));
}

const Json& GradingResult::total_awarded() const { return json_member(doc_, TOTAL_AWARDED); }

const Json& GradingResult::total_possible() const { return json_member(doc_, TOTAL_POSSIBLE); }

void GradingResult::set_totals(const Json& awarded, const Json& possible) {
  doc_[TOTAL_AWARDED] = awarded;
  doc_[TOTAL_POSSIBLE] = possible;
}

const Json& GradingResult::criteria_scores() const { return json_member(doc_, "criteria_scores"); }

const Json& GradingResult::corrections() const { return json_member(doc_, "corrections"); }

std::vector<CriterionScore> GradingResult::criterion_scores() const {
  std::vector<CriterionScore> out;
  const Json& list = criteria_scores();
  if (!list.is_array()) return out;
  for (const Json& c : list) {
    if (!c.is_object()) continue;
    out.push_back({json_member(c, "name"), json_member(c, "points_awarded"), json_member(c, "max_points"),
                   json_member(c, "feedback")});
  }
  return out;
}

std::vector<WritingCorrection> writing_corrections(const Json& list) {
  std::vector<WritingCorrection> out;
  if (!list.is_array()) return out;
  for (const Json& c : list) {
    if (c.is_object()) out.push_back({json_member(c, "error"), json_member(c, "correction")});
  }
  return out;
}

std::vector<WritingCorrection> GradingResult::writing_corrections() const {
  return penrova::writing_corrections(corrections());
}

std::string GradingResult::overall_feedback() const { return json_text_member(doc_, "overall_feedback"); }

}  // namespace penrova
