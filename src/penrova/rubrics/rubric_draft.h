// A rubric as an import or the suggestion call sees it: plain values the
// rubric editor turns into a record and back.
#pragma once

#include <string>
#include <vector>

namespace penrova {

struct DraftCriterion {
  std::string name;
  std::string description;
  double max_points = 0.0;
  int page = 0;  // 0 = any page
};

struct RubricDraft {
  std::string name;
  std::vector<DraftCriterion> criteria;
  bool needs_review = false;       // some points were guessed or are a placeholder
  std::string exam_document_text;  // the attached exam's text, empty when none
};

}  // namespace penrova
