// The gradebook's computation: columns, cells, percentages and grade texts.
#include "penrova/gradebook/gradebook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace penrova::gradebook {
namespace {

// Builds class "c1", the class that entry() uses by default. With the default roster, row 0 of a
// grid is the first student and row 1 the second, and the tests index rows on that basis.
ClassRecord make_class(Json assignments = Json::array(), Json categories = Json::array(),
                       Json students = Json::array({"Ana", "Ben"})) {
  return ClassRecord(Json{{"id", "c1"},
                          {"name", "9A"},
                          {"grade_level_id", "g1"},
                          {"weight_categories", std::move(categories)},
                          {"students", std::move(students)},
                          {"assignments", std::move(assignments)}});
}

HistoryEntry entry(const std::string& id, const std::string& student, const std::string& assignment, Json awarded,
                   Json possible, const std::string& timestamp, const std::string& category = "",
                   const char* class_id = "c1") {
  HistoryEntry e = HistoryEntry::graded_paper();
  e.set_id(id);
  e.set_student_name(student);
  e.set_assignment_name(assignment);
  e.set_weight_category(category);
  // A null class_id leaves the field unset, which is a different case from an entry that belongs
  // to another class.
  if (class_id) e.set_class_id(std::string(class_id));
  e.set_timestamp(timestamp);
  GradingResult r;
  r.set_totals(awarded, possible);
  e.set_result(r);
  return e;
}

// Without an explicit id the definition gets "id_" plus its name, so two definitions of one name
// would share an id. Tests that must tell them apart pass their own.
Json def(const std::string& name, double max, const std::string& date, double multiplier = 1.0,
         const std::string& category = "", const std::string& id = "") {
  return Json{{"id", id.empty() ? "id_" + name : id},
              {"name", name},
              {"weight_category", category},
              {"max_points", max},
              {"date", date},
              {"weight_multiplier", multiplier}};
}

std::vector<std::string> names(const std::vector<AssignmentDef>& defs) {
  std::vector<std::string> out;
  for (const auto& d : defs) out.push_back(d.name);
  return out;
}

TEST(GradebookMerge, ExplicitFirstLaterSameNameKeepsTheEarlierSlotInferredFromTheEarliestEntry) {
  const ClassRecord cls =
      make_class(Json::array({def("Quiz", 10, "2025-10-01T09:00:00"), def("Essay", 50, "2025-09-01T09:00:00"),
                              def("Quiz", 20, "2025-10-02T09:00:00", 2.0, "", "second")}));
  // Newest first, as the store lists them; the later "Lab" entry must not
  // decide its column's points or date.
  std::vector<HistoryEntry> history = {
      entry("e3", "Ana", "Lab", 9, 12, "2025-11-02T10:00:00", "Science"),
      entry("e2", "Ana", "Lab", 4, 5, "2025-11-01T10:00:00", "Practice"),
      entry("e1", "Ana", "Quiz", 7, 10, "2025-10-03T10:00:00"),
      entry("x", "Ana", "Other class", 1, 1, "2025-01-01T00:00:00", "", "c2"),
  };
  // The second "Quiz" replaces the values of the first but stays in slot 0. "Lab" has no
  // definition, so its column comes from entry e2, the earliest: 5 points and category "Practice".
  // The entry of class c2 adds no column.
  const auto defs = merged_assignment_defs(cls, entries_of(history));
  // The merged list is not sorted by date: "Essay" has the earliest date and still comes second.
  // Sorting shows only in the grid built further down.
  ASSERT_EQ(names(defs), (std::vector<std::string>{"Quiz", "Essay", "Lab"}));
  EXPECT_EQ(*defs[0].id, "second");
  EXPECT_EQ(defs[0].max_points, 20.0);
  EXPECT_EQ(defs[0].weight_multiplier, 2.0);
  EXPECT_FALSE(defs[2].id.has_value());
  EXPECT_EQ(defs[2].max_points, 5.0);
  EXPECT_EQ(defs[2].date, "2025-11-01T10:00:00");
  EXPECT_EQ(defs[2].weight_category, "Practice");

  // Columns by date text; equal dates keep explicit before inferred.
  const ClassRecord tied = make_class(Json::array({def("B", 10, "2025-11-01T10:00:00")}));
  // This class defines only "B", so "Quiz" is now inferred too and comes first by its October
  // date. "B" and "Lab" carry the same date text, and the explicit one goes first.
  const Grid grid = build_gradebook(tied, entries_of(history));
  EXPECT_EQ(names(grid.assignments), (std::vector<std::string>{"Quiz", "B", "Lab"}));
}

// The "ana" and "Ana " entries have full marks and the latest dates, so a match that ignored case
// or trimmed spaces would put one of them in the first student's cell.
TEST(GradebookGrid, TheLatestEntryFillsTheCellAndNamesMatchExactly) {
  std::vector<HistoryEntry> history = {
      entry("late", "Ana", "Quiz", 9, 10, "2025-10-05T09:00:00"),
      entry("early", "Ana", "Quiz", 3, 10, "2025-10-01T09:00:00"),
      entry("tie_b", "Ben", "Quiz", 6, 10, "2025-10-01T09:00:00"),
      entry("tie_a", "Ben", "Quiz", 5, 10, "2025-10-01T09:00:00"),
      entry("case", "ana", "Quiz", 10, 10, "2025-12-01T09:00:00"),
      entry("space", "Ana ", "Quiz", 10, 10, "2025-12-01T09:00:00"),
  };
  const Grid grid = build_gradebook(make_class(), entries_of(history));
  // Rows come from the roster alone; the two unmatched spellings do not add rows of their own.
  ASSERT_EQ(grid.rows.size(), 2u);
  ASSERT_TRUE(grid.rows[0].scores[0]);
  EXPECT_EQ(grid.rows[0].scores[0]->entry_id, "late");
  EXPECT_EQ(grid.rows[0].scores[0]->awarded, 9.0);
  // Equal timestamps: the one later in the given order.
  EXPECT_EQ(grid.rows[1].scores[0]->entry_id, "tie_a");
}

TEST(GradebookGrid, AZeroPossibleCellCountsNowhereButItsColumnShows) {
  std::vector<HistoryEntry> history = {
      entry("z", "Ana", "Zero", 5, 0, "2025-10-02T09:00:00"),
      entry("q", "Ana", "Quiz", 8, 10, "2025-10-01T09:00:00"),
  };
  const Grid grid = build_gradebook(make_class(), entries_of(history));
  EXPECT_EQ(names(grid.assignments), (std::vector<std::string>{"Quiz", "Zero"}));
  // 8/10 gives 80.0. Had the 5 points out of 0 been added in, the result would be 13/10, or 130.
  EXPECT_EQ(grid.rows[0].overall_pct, 80.0);
  EXPECT_TRUE(grid.rows[0].scores[1].has_value());
  EXPECT_FALSE(grid.rows[1].overall_pct.has_value());  // Ben: nothing counting
}

TEST(GradebookOverall, WorkedExamples) {
  // No categories: 8/10 and 45/50 give 88.33; the second at 5x gives 89.62.
  for (const auto& [multiplier, expected] : std::vector<std::pair<double, double>>{{1.0, 88.33}, {5.0, 89.62}}) {
    // The overall is a ratio of summed points, with both awarded and possible scaled by the
    // multiplier: 53/60 = 88.33 at 1x, and (8 + 225)/(10 + 250) = 233/260 = 89.62 at 5x.
    const ClassRecord cls =
        make_class(Json::array({def("A", 10, "2025-10-01T09:00:00"), def("B", 50, "2025-10-02T09:00:00", multiplier)}));
    std::vector<HistoryEntry> history = {entry("b", "Ana", "B", 45, 50, "2025-10-02T09:00:00"),
                                         entry("a", "Ana", "A", 8, 10, "2025-10-01T09:00:00")};
    EXPECT_EQ(build_gradebook(cls, entries_of(history)).rows[0].overall_pct, expected) << multiplier;
  }
}

TEST(GradebookOverall, CategoriesRenormaliseOverGradedOnesAndRoundBeforeCombining) {
  const Json categories =
      Json::array({{{"name", "Writing"}, {"weight_pct", 60}}, {{"name", "Speaking"}, {"weight_pct", 40}}});
  const ClassRecord cls = make_class(Json::array(), categories);
  // "Loose" scores 0 out of 10 but has no category. In a class with categories such work stays out
  // of the overall, so it must not pull the result down.
  std::vector<HistoryEntry> only_writing = {entry("w", "Ana", "Essay", 8, 10, "2025-10-01T09:00:00", "Writing"),
                                            entry("n", "Ana", "Loose", 0, 10, "2025-10-01T09:00:00", "")};
  const Grid grid = build_gradebook(cls, entries_of(only_writing));
  // Nothing is graded in "Speaking", so the sum is divided by the weight of "Writing" alone:
  // 80*60/60 = 80. Dividing by the full 100 would give 48.
  EXPECT_EQ(grid.rows[0].overall_pct, 80.0);
  ASSERT_EQ(grid.rows[0].category_pct.size(), 1u);
  EXPECT_EQ(grid.rows[0].category_pct[0], (std::pair<std::string, double>{"Writing", 80.0}));

  // 1/7 is rounded to 14.29 first: (100*60 + 14.29*40)/100 = 65.716 -> 65.72, where the
  // unrounded value would give 65.71.
  std::vector<HistoryEntry> both = {entry("w", "Ana", "Essay", 1, 1, "2025-10-01T09:00:00", "Writing"),
                                    entry("s", "Ana", "Talk", 1, 7, "2025-10-02T09:00:00", "Speaking")};
  EXPECT_EQ(build_gradebook(cls, entries_of(both)).rows[0].overall_pct, 65.72);

  // With a total weight of 0 there is nothing to divide by, so the overall is absent and not zero.
  // The category percentage does not depend on the weight and is still listed.
  const Json zero = Json::array({{{"name", "Writing"}, {"weight_pct", 0}}});
  const Grid zero_grid = build_gradebook(make_class(Json::array(), zero), entries_of(only_writing));
  EXPECT_FALSE(zero_grid.rows[0].overall_pct.has_value());
  EXPECT_EQ(zero_grid.rows[0].category_pct.size(), 1u);
}

TEST(GradebookOverall, EntriesOutsideTheClassOrWithoutOneNeverCount) {
  std::vector<HistoryEntry> history = {entry("o", "Ana", "Quiz", 1, 10, "2025-10-01T09:00:00", "", "c2"),
                                       entry("n", "Ana", "Quiz", 1, 10, "2025-10-01T09:00:00", "", nullptr)};
  const Grid grid = build_gradebook(make_class(), entries_of(history));
  // Entries of another class, or of none, create no column either, so the grid stays empty and not
  // merely unscored.
  EXPECT_TRUE(grid.assignments.empty());
  EXPECT_FALSE(grid.rows[0].overall_pct.has_value());
}

TEST(GradebookText, CalculatedGradeInEveryMetric) {
  const GradeScale scale(Json::array({{{"min_pct", 90}, {"label", "A"}}, {{"min_pct", 0}, {"label", "F"}}}));
  struct Case {
    const char* metric;
    std::optional<double> pct;
    const char* expected;
  };
  // The two points cases are exact ties that go to the even number: 84.5 gives 84 and 85.5 gives
  // 86. The pass mark of 60 itself passes. An empty metric prints a percentage, and a missing
  // percentage prints "None" under the percentage metric.
  const std::vector<Case> cases = {
      {"points", 84.5, "84/100 points"},
      {"points", 85.5, "86/100 points"},
      {"pass_fail", 60.0, "Pass (60.0%)"},
      {"pass_fail", 59.99, "Fail (59.99%)"},
      {"letter", 91.0, "A (91.0%)"},
      {"percentage", 66.67, "66.67%"},
      {"", 85.0, "85.0%"},
      {"percentage", std::nullopt, "None"},
  };
  auto with_metric = [](const char* metric) {
    return ClassRecord(Json{{"id", "c1"}, {"name", "9A"}, {"grading_metric", metric}});
  };
  for (const Case& c : cases) {
    const ClassRecord cls = with_metric(c.metric);
    EXPECT_EQ(format_calculated_grade(c.pct, cls, scale), c.expected) << c.metric;
  }
  // An empty scale has no label to offer, so the letter metric falls back to the bare percentage.
  EXPECT_EQ(format_calculated_grade(72.5, with_metric("letter"), GradeScale()), "72.5%");
}

TEST(GradebookText, TypedNumbersRefuseWhatIsNotAFiniteNumber) {
  EXPECT_EQ(read_typed_number(" 18 ").value, 18.0);
  EXPECT_EQ(read_typed_number("-2.5").value, -2.5);
  // "1e999" is well-formed but too large for a double, so it is reported as non-finite along with
  // the spelled-out words. That flag separates these inputs from text that is no number at all.
  for (const char* bad : {"nan", "inf", "-inf", "1e999", "NaN"}) {
    const TypedNumber n = read_typed_number(bad);
    EXPECT_FALSE(n.value) << bad;
    EXPECT_TRUE(n.non_finite) << bad;
  }
  // Trailing letters and hexadecimal are refused outright, although strtod would read 12 from
  // "12abc" and 16 from "0x10".
  for (const char* bad : {"", "abc", "12abc", "0x10"}) EXPECT_FALSE(read_typed_number(bad).value) << bad;
}

}  // namespace
}  // namespace penrova::gradebook
