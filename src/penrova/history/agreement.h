// How often the teacher and the model agree: over the papers the teacher has
// scored themselves, the differences in points and in percentage points, how
// often the grade labels match, and the quadratic weighted kappa of the
// labels, with the papers that differ most. The History page's Agreement
// card shows it; everything here is worked out without a screen.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "penrova/storage/grade_scale.h"
#include "penrova/storage/history_entry.h"

namespace penrova::history_view {

/// Below this many scored papers the figures are not shown.
inline constexpr std::size_t MIN_AGREEMENT_PAPERS = 5;
/// How many of the papers that differ most are listed.
inline constexpr std::size_t LARGEST_DIFFERENCES_SHOWN = 5;

/// Which papers count: "" means every class or every assignment.
struct AgreementFilter {
  std::string class_name;
  std::string assignment;
};

struct AgreementPaper {
  std::string entry_id;
  std::string text;  // "{name}: model 14, you 17 (of 20)"
  double points_difference = 0.0;
  double percent_difference = 0.0;
};

struct AgreementSummary {
  std::size_t scored = 0;  // papers with both scores that pass the filter
  double mean_points = 0.0, largest_points = 0.0;
  double mean_percent = 0.0, largest_percent = 0.0;
  double exact_labels = 0.0;            // share, 0 to 1
  double within_one_label = 0.0;        // share, 0 to 1
  std::optional<double> kappa;          // undefined when the labels never vary
  std::vector<AgreementPaper> largest;  // most different first
};

/// Over `entries` that pass `filter` and carry both the model's total (out of
/// a non-zero possible) and the teacher's score; gradebook-typed scores have
/// no model and never count. Labels come from `scale`, or the default scale
/// when it has no rows.
AgreementSummary agreement(const std::vector<const HistoryEntry*>& entries, const AgreementFilter& filter,
                           const GradeScale& scale);

/// Quadratic weighted kappa of two raters' label indices (0 to categories-1),
/// pairwise; nullopt when it is undefined (no pairs, one category, or no
/// disagreement to expect by chance).
std::optional<double> quadratic_weighted_kappa(const std::vector<int>& first, const std::vector<int>& second,
                                               int categories);

/// The distinct class names and assignment names the entries hold, sorted;
/// the assignments only of `class_name` when it is not "".
std::vector<std::string> agreement_classes(const std::vector<const HistoryEntry*>& entries);
std::vector<std::string> agreement_assignments(const std::vector<const HistoryEntry*>& entries,
                                               const std::string& class_name);

/// The card's lines for a summary: the count and, from MIN_AGREEMENT_PAPERS
/// on, the differences, the label agreement and the kappa; below it, how many
/// more papers it needs.
std::vector<std::string> agreement_lines(const AgreementSummary& summary);

// ---- "My score" in the detail panel ----

/// The field's text for a stored score ("" without one).
std::string teacher_score_text(const HistoryEntry& entry);
/// "of {possible}" beside the field, from the model's result ("" without one).
std::string teacher_score_out_of(const HistoryEntry& entry);

/// What the teacher typed: a blank field clears the score; otherwise a number
/// of points from 0 up, or the reason it can't be used.
struct TeacherScoreInput {
  std::optional<double> score;  // nullopt: clear it (when `refusal` is empty)
  std::string refusal;          // "" when the text can be used
};
TeacherScoreInput read_teacher_score(const std::string& text);

}  // namespace penrova::history_view
