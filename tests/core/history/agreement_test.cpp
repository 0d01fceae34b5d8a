// Agreement between the teacher and the model over the papers the teacher
// scored: figures worked out by hand on a small set, which papers count, and
// the "My score" field's reading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "penrova/history/agreement.h"

namespace penrova::history_view {
namespace {

// A, B, C and F at 90, 80, 70 and 0: label places F=0, C=1, B=2, A=3.
const GradeScale SCALE(Json::parse(
    R"([{"min_pct": 90, "label": "A"}, {"min_pct": 80, "label": "B"}, {"min_pct": 70, "label": "C"},
        {"min_pct": 0, "label": "F"}])"));

HistoryEntry paper(const std::string& id, double model, double possible, std::optional<double> teacher,
                   const std::string& class_name = "8.2", const std::string& assignment = "Essay 1") {
  HistoryEntry entry = HistoryEntry::graded_paper();
  entry.set_id(id);
  entry.set_student_name("Student " + id);
  entry.set_class_name(class_name);
  entry.set_assignment_name(assignment);
  entry.set_result(GradingResult(Json{{"total_awarded", model}, {"total_possible", possible}}));
  entry.set_teacher_score(teacher);
  return entry;
}

std::vector<const HistoryEntry*> pointers(const std::vector<HistoryEntry>& entries) {
  std::vector<const HistoryEntry*> out;
  for (const HistoryEntry& e : entries) out.push_back(&e);
  return out;
}

// model / teacher out of 100, labels model / teacher:
//   95 / 92  A / A      85 / 91  B / A      72 / 75  C / C
//   50 / 71  F / C      88 / 84  B / B
// Same label 3 of 5 (60%); every pair within one label (100%).
// Differences 3, 6, 3, 21, 4: mean 7.4, largest 21.
// Kappa: observed weighted disagreement (1 + 1) / 9 = 2/9; by chance, with
// model labels F1 C1 B2 A1 and teacher labels C2 B1 A2, the sum of
// (i - j)^2 x rows x columns is 50, so 50 / (9 x 5) = 10/9; 1 - (2/9)/(10/9) = 0.8.
std::vector<HistoryEntry> hand_worked_set() {
  std::vector<HistoryEntry> entries = {paper("p1", 95, 100, 92), paper("p2", 85, 100, 91), paper("p3", 72, 100, 75),
                                       paper("p4", 50, 100, 71), paper("p5", 88, 100, 84)};
  // None of these count: no teacher score, a gradebook-typed score, out of 0.
  entries.push_back(paper("n1", 40, 100, std::nullopt));
  Json typed = paper("n2", 10, 100, 90).document();
  typed["source"] = "manual";
  entries.emplace_back(typed);
  entries.push_back(paper("n3", 0, 0, 5));
  return entries;
}

TEST(Agreement, FiguresOnASmallSetWorkedOutByHand) {
  const std::vector<HistoryEntry> entries = hand_worked_set();
  const AgreementSummary s = agreement(pointers(entries), {}, SCALE);
  EXPECT_EQ(s.scored, 5u);
  EXPECT_DOUBLE_EQ(s.mean_points, 7.4);
  EXPECT_DOUBLE_EQ(s.largest_points, 21);
  EXPECT_DOUBLE_EQ(s.mean_percent, 7.4);
  EXPECT_DOUBLE_EQ(s.exact_labels, 0.6);
  EXPECT_DOUBLE_EQ(s.within_one_label, 1.0);
  ASSERT_TRUE(s.kappa.has_value());
  EXPECT_NEAR(*s.kappa, 0.8, 1e-12);
  ASSERT_EQ(s.largest.size(), 5u);
  EXPECT_EQ(s.largest[0].entry_id, "p4");
  EXPECT_EQ(s.largest[0].text, "Student p4: model 50, you 71 (of 100)");
  EXPECT_EQ(s.largest[1].entry_id, "p2");
  EXPECT_EQ(s.largest[3].entry_id, "p1");  // equal differences keep the history's order
  EXPECT_EQ(s.largest[4].entry_id, "p3");
  EXPECT_EQ(agreement_lines(s), (std::vector<std::string>{
                                    "5 papers with your own score",
                                    "Difference: 7.4 points on average (7.4 percentage points), at most 21 points (21 "
                                    "percentage points)",
                                    "Same grade: 60%  \u00b7  within one grade: 100%",
                                    "Weighted kappa of the grades: 0.8",
                                }));
}

TEST(Agreement, PercentagePointsComparePapersOutOfDifferentTotals) {
  const std::vector<HistoryEntry> entries = {paper("a", 8, 10, 9), paper("b", 40, 50, 41)};
  const AgreementSummary s = agreement(pointers(entries), {}, SCALE);
  EXPECT_DOUBLE_EQ(s.largest_points, 1);
  EXPECT_DOUBLE_EQ(s.largest_percent, 10);
  EXPECT_DOUBLE_EQ(s.mean_percent, 6);
  EXPECT_EQ(s.largest[0].entry_id, "a");
}

TEST(Agreement, CountsFollowTheFilterAndTheScoresAddedOrCleared) {
  std::vector<HistoryEntry> entries = hand_worked_set();
  entries.push_back(paper("o1", 60, 100, 65, "9.1", "Essay 1"));
  entries.push_back(paper("o2", 60, 100, 65, "8.2", "Essay 2"));
  EXPECT_EQ(agreement(pointers(entries), {}, SCALE).scored, 7u);
  EXPECT_EQ(agreement(pointers(entries), {"8.2", ""}, SCALE).scored, 6u);
  EXPECT_EQ(agreement(pointers(entries), {"8.2", "Essay 1"}, SCALE).scored, 5u);
  EXPECT_EQ(agreement(pointers(entries), {"", "Essay 2"}, SCALE).scored, 1u);
  EXPECT_EQ(agreement_classes(pointers(entries)), (std::vector<std::string>{"8.2", "9.1"}));
  EXPECT_EQ(agreement_assignments(pointers(entries), "9.1"), (std::vector<std::string>{"Essay 1"}));

  entries[0].set_teacher_score(std::nullopt);
  entries[1].set_teacher_score(std::nullopt);
  const AgreementSummary fewer = agreement(pointers(entries), {"8.2", "Essay 1"}, SCALE);
  EXPECT_EQ(fewer.scored, 3u);
  EXPECT_EQ(agreement_lines(fewer),
            (std::vector<std::string>{"3 papers with your own score",
                                      "Record your own score (\u201cMy score\u201d) on 2 more papers to see how "
                                      "often you and the model agree."}));
  entries[5].set_teacher_score(40);
  entries[0].set_teacher_score(95);
  EXPECT_EQ(agreement(pointers(entries), {"8.2", "Essay 1"}, SCALE).scored, 5u);
}

TEST(Agreement, KappaIsUndefinedWithoutVariationAndPerfectWhenAllAgree) {
  EXPECT_EQ(quadratic_weighted_kappa({}, {}, 4), std::nullopt);
  EXPECT_EQ(quadratic_weighted_kappa({2, 2, 2}, {2, 2, 2}, 4), std::nullopt);
  EXPECT_DOUBLE_EQ(*quadratic_weighted_kappa({0, 1, 3}, {0, 1, 3}, 4), 1.0);
  // Opposite ends every time: -1.
  EXPECT_DOUBLE_EQ(*quadratic_weighted_kappa({0, 3}, {3, 0}, 4), -1.0);
}

TEST(TeacherScore, StoredBesideTheResultAndClearedByRemovingTheMember) {
  HistoryEntry entry = paper("e", 14, 20, std::nullopt);
  EXPECT_FALSE(entry.document().contains("teacher_score"));
  entry.set_teacher_score(17);
  EXPECT_EQ(entry.document()["teacher_score"], 17);
  EXPECT_TRUE(entry.document()["teacher_score"].is_number_integer());
  EXPECT_EQ(entry.result().total_awarded(), 14);
  EXPECT_EQ(teacher_score_text(entry), "17");
  entry.set_teacher_score(16.5);
  EXPECT_EQ(teacher_score_text(entry), "16.5");
  entry.set_teacher_score(std::nullopt);
  EXPECT_FALSE(entry.document().contains("teacher_score"));

  // A paper graded again keeps the teacher's score.
  HistoryEntry scored = paper("e", 14, 20, 18);
  HistoryEntry regraded = paper("e", 15, 20, std::nullopt);
  regraded.carry_results_of(scored);
  EXPECT_EQ(regraded.teacher_score(), 18.0);
}

TEST(TeacherScore, TheFieldReadsNumbersBlankAndRefusesTheRest) {
  EXPECT_EQ(read_teacher_score("  ").score, std::nullopt);
  EXPECT_EQ(read_teacher_score("  ").refusal, "");
  EXPECT_EQ(read_teacher_score(" 17.5 ").score, 17.5);
  EXPECT_EQ(read_teacher_score("\uFF11\uFF18").score, 18.0);  // full-width digits
  EXPECT_EQ(read_teacher_score("abc").refusal,
            "\u201c"
            "abc\u201d isn't a number of points.");
  EXPECT_EQ(read_teacher_score("-2").refusal, "A score can't be below 0.");
}

}  // namespace
}  // namespace penrova::history_view
