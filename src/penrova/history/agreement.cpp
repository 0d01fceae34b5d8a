/*
 * Compares the teacher's scores with the model's, paper by paper, and puts the result into words.
 * agreement() filters the entries, turns both scores into percentages and then into indices on the
 * same sorted thresholds, and hands the two index lists to quadratic_weighted_kappa().
 * agreement_lines() words the summary it returns. The other functions list the names to filter by,
 * and show or read the score the teacher types.
 */
#include "penrova/history/agreement.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"
#include "penrova/history/detail_view.h"

namespace penrova::history_view {
namespace {

// The scale's thresholds in ascending order, so a label's place is its index.
std::vector<double> thresholds_of(const GradeScale& scale) {
  // A row whose threshold is not a number counts as 0 rather than being dropped, so there are as
  // many thresholds as rows.
  std::vector<double> out;
  for (const GradeScaleRow& row : scale.rows())
    out.push_back(row.min_pct.is_number() ? row.min_pct.get<double>() : 0.0);
  std::sort(out.begin(), out.end());
  return out;
}

// The index of the highest threshold the percentage reaches; below them all,
// the lowest (as percent_to_label reads a scale).
int label_index(double pct, const std::vector<double>& thresholds) {
  // The last threshold reached wins, which is why they must be ascending. With 0, 60, 70, 80, 90,
  // a score of 85 gives index 3 and exactly 60 gives 1; a negative percentage stays at 0.
  int index = 0;
  for (std::size_t i = 0; i < thresholds.size(); ++i) {
    if (pct >= thresholds[i]) index = static_cast<int>(i);
  }
  return index;
}

// An empty filter field lets every name through; otherwise the names must be equal, case and
// spaces included.
bool passes(const HistoryEntry& entry, const AgreementFilter& filter) {
  return (filter.class_name.empty() || entry.class_name() == filter.class_name) &&
         (filter.assignment.empty() || entry.assignment_name() == filter.assignment);
}

// The share is scaled before it is rounded: 0.857 becomes 85.7 and then 86.
std::string percent_text(double share) { return format_short(round_places(share * 100.0, 0)) + "%"; }
std::string points_text(double value) { return format_short(round_places(value, 2)); }

}  // namespace

// Sets the disagreement seen against the disagreement to expect if each rater kept the same mix of
// labels but the pairs fell by chance. 1 is full agreement, 0 is no better than chance, and below
// 0 is worse. With two categories, {0,0,1,1} against {0,0,1,0} has a disagreement of 1 and an
// expected one of 0.5 + 1.5 = 2, so kappa is 0.5.
std::optional<double> quadratic_weighted_kappa(const std::vector<int>& first, const std::vector<int>& second,
                                               int categories) {
  const std::size_t n = std::min(first.size(), second.size());
  // Two categories at least also keep `span` below from being 0.
  if (n == 0 || categories < 2) return std::nullopt;
  const auto k = static_cast<std::size_t>(categories);
  std::vector<double> observed(k * k, 0.0), row(k, 0.0), column(k, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    // Clamping keeps a stray index inside the k by k table.
    const auto a = static_cast<std::size_t>(std::clamp(first[i], 0, categories - 1));
    const auto b = static_cast<std::size_t>(std::clamp(second[i], 0, categories - 1));
    observed[a * k + b] += 1.0;
    row[a] += 1.0;
    column[b] += 1.0;
  }
  double disagreement = 0.0, expected = 0.0;
  const double span = static_cast<double>((k - 1) * (k - 1));
  for (std::size_t a = 0; a < k; ++a) {
    for (std::size_t b = 0; b < k; ++b) {
      const double d = static_cast<double>(a) - static_cast<double>(b);
      // The weight grows with the square of the distance, from 0 for equal labels to 1 for
      // opposite ends of the scale. With five categories, one grade apart costs 1/16 and two apart
      // 4/16.
      const double weight = d * d / span;
      disagreement += weight * observed[a * k + b];
      expected += weight * row[a] * column[b] / static_cast<double>(n);
    }
  }
  // This happens when both raters gave one and the same label throughout; the division would then
  // be 0 by 0.
  if (expected == 0.0) return std::nullopt;
  return 1.0 - disagreement / expected;
}

AgreementSummary agreement(const std::vector<const HistoryEntry*>& entries, const AgreementFilter& filter,
                           const GradeScale& scale) {
  const std::vector<double> thresholds = thresholds_of(scale.empty() ? default_scale() : scale);
  AgreementSummary summary;
  std::vector<int> model_labels, teacher_labels;
  std::vector<AgreementPaper> papers;
  std::size_t exact = 0, near = 0;
  for (const HistoryEntry* entry : entries) {
    // The cheap test first: most papers carry no score of the teacher's.
    if (entry == nullptr) continue;
    const std::optional<double> teacher = entry->teacher_score();
    // Scores typed into the gradebook have no model behind them, so there is nothing to compare.
    if (!teacher || entry->source() == "manual" || !passes(*entry, filter)) continue;
    const GradingResult result = entry->result();
    // A paper without usable totals is left out altogether; counting it as 0 would distort the
    // averages.
    if (!json_is_numeric(result.total_awarded()) || !json_is_numeric(result.total_possible())) continue;
    const double possible = json_to_double(result.total_possible());
    if (possible == 0.0) continue;
    const double model = json_to_double(result.total_awarded());
    // Both scores are taken out of the same possible total. For 14 and 17 out of 20 that is 70%
    // and 85%; on thresholds 0, 60, 70, 80, 90 the indices are 2 and 3, which counts as near but
    // not exact.
    const double model_pct = 100.0 * model / possible;
    const double teacher_pct = 100.0 * *teacher / possible;
    const int a = label_index(model_pct, thresholds);
    const int b = label_index(teacher_pct, thresholds);
    model_labels.push_back(a);
    teacher_labels.push_back(b);
    exact += a == b ? 1 : 0;
    near += std::abs(a - b) <= 1 ? 1 : 0;

    AgreementPaper paper;
    paper.entry_id = entry->id();
    paper.points_difference = std::abs(model - *teacher);
    paper.percent_difference = std::abs(model_pct - teacher_pct);
    paper.text = display_name(*entry) + ": model " + points_text(model) + ", you " + points_text(*teacher) + " (of " +
                 points_text(possible) + ")";
    // The two mean fields hold running sums until they are divided after the loop.
    summary.mean_points += paper.points_difference;
    summary.mean_percent += paper.percent_difference;
    summary.largest_points = std::max(summary.largest_points, paper.points_difference);
    summary.largest_percent = std::max(summary.largest_percent, paper.percent_difference);
    papers.push_back(std::move(paper));
  }
  summary.scored = papers.size();
  // Without papers the figures stay 0 and kappa stays unset, and the divisions below are never
  // reached.
  if (papers.empty()) return summary;
  const auto n = static_cast<double>(papers.size());
  summary.mean_points /= n;
  summary.mean_percent /= n;
  summary.exact_labels = static_cast<double>(exact) / n;
  summary.within_one_label = static_cast<double>(near) / n;
  // The number of thresholds is the number of categories, so a scale with a single row yields no
  // kappa.
  summary.kappa = quadratic_weighted_kappa(model_labels, teacher_labels, static_cast<int>(thresholds.size()));
  // Most different first (in percentage points, so papers out of 10 and out
  // of 50 compare fairly); equal ones keep the history's order, newest first.
  std::stable_sort(papers.begin(), papers.end(), [](const AgreementPaper& x, const AgreementPaper& y) {
    return x.percent_difference > y.percent_difference;
  });
  for (const AgreementPaper& paper : papers) {
    // The papers are sorted by now, so the first one without a difference ends the list: full
    // agreement is never shown as a difference, and the list may be shorter than its limit.
    if (summary.largest.size() == LARGEST_DIFFERENCES_SHOWN || paper.percent_difference == 0.0) break;
    summary.largest.push_back(paper);
  }
  return summary;
}

std::vector<std::string> agreement_classes(const std::vector<const HistoryEntry*>& entries) {
  // The set drops repeats and leaves the names in byte order, with capitals before small letters.
  std::set<std::string> names;
  for (const HistoryEntry* entry : entries) {
    if (entry != nullptr && entry->source() != "manual" && !entry->class_name().empty())
      names.insert(entry->class_name());
  }
  return {names.begin(), names.end()};
}

std::vector<std::string> agreement_assignments(const std::vector<const HistoryEntry*>& entries,
                                               const std::string& class_name) {
  std::set<std::string> names;
  for (const HistoryEntry* entry : entries) {
    if (entry == nullptr || entry->source() == "manual" || entry->assignment_name().empty()) continue;
    if (class_name.empty() || entry->class_name() == class_name) names.insert(entry->assignment_name());
  }
  return {names.begin(), names.end()};
}

std::vector<std::string> agreement_lines(const AgreementSummary& s) {
  std::vector<std::string> lines;
  lines.push_back(std::to_string(s.scored) + " paper" + plural_s(s.scored) + " with your own score");
  if (s.scored < MIN_AGREEMENT_PAPERS) {
    // The subtraction can't wrap, because `scored` is below the minimum here. With 3 papers scored
    // it asks for 2 more.
    const std::size_t more = MIN_AGREEMENT_PAPERS - s.scored;
    lines.push_back("Record your own score (\u201cMy score\u201d) on " + std::to_string(more) + " more paper" +
                    plural_s(more) + " to see how often you and the model agree.");
    return lines;
  }
  lines.push_back("Difference: " + points_text(s.mean_points) + " points on average (" + points_text(s.mean_percent) +
                  " percentage points), at most " + points_text(s.largest_points) + " points (" +
                  points_text(s.largest_percent) + " percentage points)");
  lines.push_back("Same grade: " + percent_text(s.exact_labels) +
                  "  \u00b7  within one grade: " + percent_text(s.within_one_label));
  lines.push_back("Weighted kappa of the grades: " +
                  (s.kappa ? format_short(round_places(*s.kappa, 2)) : std::string("\u2014 (every grade the same)")));
  return lines;
}

std::string teacher_score_text(const HistoryEntry& entry) {
  const std::optional<double> score = entry.teacher_score();
  // The test is for a stored score, not for its value, so a score of 0 is still shown.
  return score ? format_short(*score) : std::string();
}

std::string teacher_score_out_of(const HistoryEntry& entry) {
  const GradingResult result = entry.result();
  const Json& possible = result.total_possible();
  return possible.is_number() ? "of " + format_json_number(possible) : std::string();
}

TeacherScoreInput read_teacher_score(const std::string& text) {
  // Digits are turned to ASCII before the checks, so that the number test and the conversion see
  // the same plain text.
  const std::string typed = text::trim(text::ascii_digits(text));
  if (typed.empty()) return {};
  // Wrapped as a JSON string so that typed text passes through the same number test and conversion
  // as the stored totals.
  const Json as_text = typed;
  if (!json_is_numeric(as_text)) return {std::nullopt, "\u201c" + typed + "\u201d isn't a number of points."};
  const double score = json_to_double(as_text);
  // 0 itself is accepted. No upper limit applies, since the paper's possible total is not known
  // here.
  if (score < 0.0) return {std::nullopt, "A score can't be below 0."};
  return {score, ""};
}

}  // namespace penrova::history_view
