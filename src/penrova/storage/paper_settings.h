// One paper's settings, decided once where the paper is made (the capture
// form, an upload's dialog, a file job) and carried unchanged into the queue.
#pragma once

#include <optional>
#include <string>

#include "penrova/storage/answer_key.h"
#include "penrova/storage/rubric.h"

namespace penrova {

/// A grading target: exactly one of the two is present (neither: nothing to grade against).
struct GradingTarget {
  std::optional<Rubric> rubric{};
  std::optional<AnswerKey> answer_key{};
  /// The target's name (empty when it has none).
  std::string name() const;
  bool empty() const { return !rubric && !answer_key; }

  bool operator==(const GradingTarget&) const = default;
};

/// Designed for designated initialisers: PaperSettings{.class_id = "c1", .corrections = false}.
struct PaperSettings {
  /// A copy of the record: later edits of it don't reach a queued paper.
  GradingTarget target{};
  std::string student_name{};
  std::optional<std::string> class_id{};
  std::string class_name{};
  std::string assignment_name{};
  std::string weight_category{};  // empty: none
  bool auto_detect = false;
  bool handwritten_only = false;
  bool corrections = true;
  bool skip_gradebook = false;

  bool operator==(const PaperSettings&) const = default;
};

}  // namespace penrova
