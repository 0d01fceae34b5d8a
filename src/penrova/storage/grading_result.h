// What grading one paper yields. The AI engine builds it as a JSON document;
// this type reads and extends it without losing members it doesn't know.
#pragma once

#include <string>
#include <vector>

#include "penrova/foundation/json_io.h"

namespace penrova {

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

  /// The totals as stored (null when absent), so a report prints 17 and 85.0 as they were.
  const Json& total_awarded() const;
  const Json& total_possible() const;
  void set_totals(const Json& awarded, const Json& possible);
  const Json& criteria_scores() const;  // null when absent
  const Json& corrections() const;      // null when absent
  std::string overall_feedback() const;

  bool operator==(const GradingResult& other) const = default;

 private:
  Json doc_ = Json::object();
};

}  // namespace penrova
