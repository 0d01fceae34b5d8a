// What grading one paper yields. The AI engine starts it from the model's
// reply document and edits it through this type, which reads and extends it
// without losing members it doesn't know.
#pragma once

#include <string>
#include <vector>

#include "penrova/foundation/json_io.h"

namespace penrova {

/// One criterion of a graded paper, its members as the model gave them (so a
/// report prints 8 and 8.5 as they were; null when absent).
struct CriterionScore {
  Json name;
  Json points_awarded;
  Json max_points;
  Json feedback;
};

/// One writing correction the model suggested, as given (null when absent).
struct WritingCorrection {
  Json error;
  Json correction;
};

/// The object items of a stored corrections list, in order.
std::vector<WritingCorrection> writing_corrections(const Json& list);
/// The list as stored: each entry exactly {"error", "correction"}.
Json writing_corrections_document(const std::vector<WritingCorrection>& corrections);

/// A score and the most it could earn, pointing into a result's document so
/// they can be rescaled in place (null pointers where a member is absent),
/// with the member names a message about them shows.
struct ScorePair {
  const char* awarded_name;
  const char* possible_name;
  Json* awarded;
  Json* possible;
};

class GradingResult {
 public:
  GradingResult() = default;
  /// A document that is not an object counts as an empty result.
  explicit GradingResult(Json document);

  const Json& document() const { return doc_; }

  bool has_transcription() const;
  std::string transcription() const;  // "" when absent
  void set_transcription(const std::string& text);

  std::string flags() const;  // "" when absent
  /// Appends notes to the flags, one space apart, the whole trimmed.
  void append_flags(const std::vector<std::string>& notes);
  /// Appends one note as the grading engine does: flags the model sent as a
  /// value that is not text are kept in their JSON form before it.
  void append_flag_note(const std::string& note);

  /// The totals as stored (null when absent), so a report prints 17 and 85.0 as they were.
  const Json& total_awarded() const;
  const Json& total_possible() const;
  void set_totals(const Json& awarded, const Json& possible);
  const Json& criteria_scores() const;  // null when absent
  const Json& corrections() const;      // null when absent
  /// The object items of those two lists, in order (anything else is left out).
  std::vector<CriterionScore> criterion_scores() const;
  std::vector<WritingCorrection> writing_corrections() const;
  void set_corrections(const std::vector<WritingCorrection>& corrections);
  std::string overall_feedback() const;

  /// The total's pair, then each criterion's in order (items that are not
  /// objects skipped). Valid until the document's shape changes.
  std::vector<ScorePair> score_pairs();

  bool operator==(const GradingResult& other) const = default;

 private:
  Json doc_ = Json::object();
};

}  // namespace penrova
