// The category breakdown, one student's summary and the class-settings
// helpers, over a small class whose figures are worked out by hand below.
#include "penrova/gradebook/student_summary.h"

#include <gtest/gtest.h>

#include "penrova/gradebook/class_settings.h"

namespace penrova::gradebook {
namespace {

// Tests 60 %, Homework 40 %, Projects 25 % (no assignment at all).
// Test 1: 50.0 pts; Test 2: 100.0 pts at 5x; HW 1: 20 pts (stored whole);
// Reading: 10 pts, no category.
ClassRecord hand_class() {
  // The weights add up to 125, so a figure that divides by all of them differs from one that
  // divides by the graded categories. Test 2 is stored ahead of Test 1 although its date is later,
  // and the row order checks rest on that. Points mix 100.0 with 20 because the texts are expected
  // to show each number in its stored form; changing 20 to 20.0 here would break them.
  return ClassRecord(Json{{"id", "c1"},
                          {"name", "9A"},
                          {"grade_level_id", "g1"},
                          {"weight_categories", Json::array({{{"name", "Tests"}, {"weight_pct", 60.0}},
                                                             {{"name", "Homework"}, {"weight_pct", 40}},
                                                             {{"name", "Projects"}, {"weight_pct", 25.0}}})},
                          {"students", Json::array({"Ana", "Ben", "Cy"})},
                          {"assignments", Json::array({
                                              {{"id", "t2"},
                                               {"name", "Test 2"},
                                               {"weight_category", "Tests"},
                                               {"max_points", 100.0},
                                               {"date", "2025-10-10T09:00:00"},
                                               {"weight_multiplier", 5.0}},
                                              {{"id", "t1"},
                                               {"name", "Test 1"},
                                               {"weight_category", "Tests"},
                                               {"max_points", 50.0},
                                               {"date", "2025-10-01T09:00:00"},
                                               {"weight_multiplier", 1.0}},
                                              {{"id", "h1"},
                                               {"name", "HW 1"},
                                               {"weight_category", "Homework"},
                                               {"max_points", 20},
                                               {"date", "2025-10-03T09:00:00"}},
                                              {{"id", "r1"},
                                               {"name", "Reading"},
                                               {"weight_category", ""},
                                               {"max_points", 10.0},
                                               {"date", "2025-10-05T09:00:00"}},
                                          })}});
}

// Both scores come in as Json rather than double, so 15 stays an integer and 8.0 stays a decimal
// up to the text checks. The entry names its assignment by title and carries no assignment id, so
// the titles must match those in hand_class().
HistoryEntry graded(const std::string& id, const std::string& student, const std::string& assignment, Json awarded,
                    Json possible, const std::string& feedback = "", const std::string& stamp = "2025-10-11T10:00:00") {
  return HistoryEntry(Json{{"id", id},
                           {"class_id", "c1"},
                           {"student_name", student},
                           {"assignment_name", assignment},
                           {"timestamp", stamp},
                           {"result",
                            {{"total_awarded", std::move(awarded)},
                             {"total_possible", std::move(possible)},
                             {"overall_feedback", feedback}}}});
}

// Ben has nothing under Tests, Cy has just the uncategorized Reading, and Dee, asked for below,
// has no entry. These gaps produce the empty results. Entry x1 would show up if names were matched
// loosely: taking its 0 as Ana's Test 1 would turn 490/550 into 450/550, or 81.82.
std::vector<HistoryEntry> hand_history() {
  return {
      graded("a1", "Ana", "Test 1", 40, 50, "Strong argument."),
      graded("a2", "Ana", "Test 2", 90, 100, "  Strong argument.  "),  // the same sentence: used once
      graded("a3", "Ana", "HW 1", 15, 20, "Check units?"),
      graded("a4", "Ana", "Reading", 8.0, 10, "Read more"),
      graded("b1", "Ben", "HW 1", 10, 20),
      graded("c1", "Cy", "Reading", 5, 10),
      graded("x1", "ana", "Test 1", 0, 50),  // another spelling: nobody's
  };
}

TEST(StudentSummary, HandWorkedBlocksPercentagesAndOverall) {
  const auto history = hand_history();
  const StudentSummary ana = build_student_summary(hand_class(), entries_of(history), "Ana");
  // Tests: (40·1 + 90·5) / (50·1 + 100·5) = 490/550 = 89.0909… → 89.09
  // Homework: 15/20 = 75.0; overall (89.09·60 + 75·40) / 100 = 83.454 → 83.45
  ASSERT_EQ(ana.categories.size(), 2u);  // Projects has no assignment: left out
  EXPECT_EQ(ana.categories[0].name, "Tests");
  // The comparison is exact, so the percentage must already be rounded to two decimals; a raw
  // 89.0909… would fail.
  EXPECT_EQ(ana.categories[0].pct, 89.09);
  EXPECT_EQ(ana.categories[1].pct, 75.0);
  // Projects' 25 stays out of the divisor: dividing by 125 would give 66.76. Reading's 8 out of 10
  // has no category weight and leaves the figure alone. Rounding Tests first or last gives 83.45
  // either way, so this check does not settle which is done.
  EXPECT_EQ(ana.overall_pct, 83.45);
  EXPECT_EQ(category_heading(1, ana.categories[0]), "1 Tests (89.09%)");
  // Rows by date, not by the stored order.
  ASSERT_EQ(ana.categories[0].assignments.size(), 2u);
  EXPECT_EQ(ana.categories[0].assignments[0].name, "Test 1");
  EXPECT_EQ(ana.categories[0].assignments[1].name, "Test 2");
  // The row carries the id of the history entry its score came from.
  EXPECT_EQ(ana.categories[0].assignments[1].entry_id, "a2");
  ASSERT_EQ(ana.uncategorized.size(), 1u);
  EXPECT_EQ(ana.uncategorized[0].awarded, "8.0");  // as stored
  EXPECT_EQ(ana.categories[1].assignments[0].awarded, "15");

  // Ben's Homework is 10/20, and the 60 for Tests leaves the divisor: 50·40 / 40 = 50. Counting
  // the ungraded Tests as zero would give 20.
  const StudentSummary ben = build_student_summary(hand_class(), entries_of(history), "Ben");
  EXPECT_EQ(ben.overall_pct, 50.0);  // Homework alone, renormalised
  // No grade is an empty optional, not 0. The category itself stays, since it has assignments,
  // whereas Projects has none and is dropped.
  EXPECT_FALSE(ben.categories[0].pct);
  EXPECT_EQ(category_heading(1, ben.categories[0]), "1 Tests (No Grades)");
  EXPECT_EQ(ben.categories[0].assignments.size(), 2u);  // listed with empty results
  EXPECT_EQ(ben.categories[0].assignments[0].awarded, "");
  EXPECT_FALSE(ben.categories[0].assignments[0].entry_id);

  // A name with no entries still gets a summary; what is missing shows as an empty overall, the
  // text "None" and an empty comment.
  const StudentSummary nobody = build_student_summary(hand_class(), entries_of(history), "Dee");
  EXPECT_FALSE(nobody.overall_pct);
  EXPECT_EQ(format_calculated_grade(nobody.overall_pct, hand_class(), GradeScale()), "None");
  EXPECT_EQ(build_overall_comment(nobody), "");
}

TEST(StudentSummary, WeightTextKeepsPointsAsStored) {
  const auto history = hand_history();
  const StudentSummary ana = build_student_summary(hand_class(), entries_of(history), "Ana");
  // Index 1 is Test 2 because rows are in date order. The multiplier appears when it differs from
  // 1: Test 1 stores 1.0 and HW 1 stores none, and both print the points alone.
  EXPECT_EQ(weight_text(ana.categories[0].assignments[1], "pts"), "100.0 pts (5x)");
  EXPECT_EQ(weight_text(ana.categories[0].assignments[0], "pts"), "50.0 pts");
  EXPECT_EQ(weight_text(ana.categories[1].assignments[0], "points"), "20 points");
  // A fresh row has no points, so the unit is left out as well. The multiplier part brings its own
  // leading space, which is why the second text starts with one.
  SummaryRow none;
  EXPECT_EQ(weight_text(none, "pts"), "");
  none.weight_multiplier = 2.5;
  EXPECT_EQ(weight_text(none, "pts"), " (2.5x)");
}

TEST(StudentSummary, OverallCommentDeduplicatesPunctuatesAndFollowsReportOrder) {
  const auto history = hand_history();
  const StudentSummary ana = build_student_summary(hand_class(), entries_of(history), "Ana");
  // Test 2 is missing because its feedback, once trimmed, equals Test 1's. "Read more" gains a
  // full stop, while a sentence already ending in "." or "?" is left as it is. Categories come
  // first and uncategorized work last.
  EXPECT_EQ(build_overall_comment(ana), "Test 1: Strong argument.\nHW 1: Check units?\nReading: Read more.");
}

TEST(CategoryBreakdown, PercentTextWhateverTheMetricAndDashesWithoutGrades) {
  const auto history = hand_history();
  ClassRecord points = hand_class();
  // The metric is changed on a copy of the document, and a new ClassRecord is built from it; the
  // record it came from keeps its own settings.
  Json doc = points.document();
  doc["grading_metric"] = "points";
  const Breakdown b = build_breakdown(ClassRecord(doc), entries_of(history));
  // The breakdown keeps a column for Projects, unlike the single student's summary, so each row
  // needs a cell for it even though nobody can be graded there.
  EXPECT_EQ(b.categories, (std::vector<std::string>{"Tests", "Homework", "Projects"}));
  ASSERT_EQ(b.rows.size(), 3u);
  EXPECT_EQ(b.rows[0].cells, (std::vector<std::string>{"89.09%", "75.0%", "\u2014"}));
  EXPECT_EQ(b.rows[0].overall_pct, 83.45);
  // The points metric changes this overall text, where 83.45 becomes 83 out of 100, but the cells
  // above stay percentages.
  EXPECT_EQ(format_calculated_grade(b.rows[0].overall_pct, ClassRecord(doc), GradeScale()), "83/100 points");
  // Cy is graded only on uncategorized work: every cell a dash, no overall.
  EXPECT_EQ(b.rows[2].cells, (std::vector<std::string>{"\u2014", "\u2014", "\u2014"}));
  EXPECT_FALSE(b.rows[2].overall_pct);
  EXPECT_EQ(breakdown_summary_line(3), "3 students  \u00b7  final class breakdown by weight category");
}

TEST(CategoryBreakdown, FileNamesUseUnderscores) {
  EXPECT_EQ(student_summary_file_name("Ana Li"), "Ana_Li_summary.docx");
  EXPECT_EQ(class_summaries_file_name("9 A"), "9_A_student_summaries.docx");
  // An empty class name is replaced by the word "class", so the file name does not begin with an
  // underscore.
  EXPECT_EQ(class_summaries_file_name(""), "class_student_summaries.docx");
}

TEST(ClassSettings, GradeLevelMenuKeepsEverySameNamedLevelReachable) {
  const std::vector<RecordSummary> levels = {{"g1", "Grade 9", {}}, {"g2", "Grade 9", {}}, {"g3", "Grade 10", {}}};
  // The label doubles as the lookup key, so two levels called "Grade 9" need different labels; the
  // second one gets " (2)" and both ids can be found again.
  const GradeLevelMenu menu = grade_level_menu(levels, "g1");
  EXPECT_EQ(menu.labels, (std::vector<std::string>{"Grade 9", "Grade 9 (2)", "Grade 10"}));
  EXPECT_EQ(menu.selected, "Grade 9");
  EXPECT_EQ(menu.lookup.id_for(menu.selected), "g1");  // not the last same-named level
  EXPECT_EQ(grade_level_menu(levels, "g2").selected, "Grade 9 (2)");
  // An id that is not in the list selects the first label.
  EXPECT_EQ(grade_level_menu(levels, "gone").selected, "Grade 9");
  // With no levels the menu still has one label to show, but looking it up gives no id, so the
  // placeholder cannot be taken for a real level.
  const GradeLevelMenu none = grade_level_menu({}, "g1");
  EXPECT_EQ(none.labels, (std::vector<std::string>{NO_GRADE_LEVELS_LABEL}));
  EXPECT_FALSE(none.lookup.id_for(none.selected));
}

TEST(ClassSettings, WeightsThatAreNotFiniteAreRefusedLettersAreNot) {
  struct Case {
    std::string percent;
    bool refused;
  };
  // The refusal covers values that read as infinity or not-a-number, with or without sign and
  // spaces. "1e999" looks like an ordinary number but is too large for a double. Letters and an
  // empty box pass this particular check.
  for (const Case& c : {Case{"30", false}, Case{"abc", false}, Case{"", false}, Case{"inf", true}, Case{"nan", true},
                        Case{"1e999", true}, Case{" -inf ", true}}) {
    const auto refusal = weight_refusal({{"Tests", c.percent}});
    EXPECT_EQ(refusal.has_value(), c.refused) << c.percent;
    if (refusal) {
      EXPECT_NE(refusal->find("\"Tests\""), std::string::npos);
    }
  }
  EXPECT_FALSE(weight_refusal({{"  ", "inf"}}));  // a blank row is dropped anyway
}

TEST(ClassSettings, RosterMergeCountsOnlyAppendedNames) {
  std::string box;
  std::vector<std::string> thirty;
  for (int i = 1; i <= 30; ++i) {
    thirty.push_back("Student " + std::to_string(i));
    if (i <= 25) box += "  Student " + std::to_string(i) + "  \n\n";
  }
  // The box holds 25 of the 30 names, each padded and followed by a blank line. Padding and blank
  // lines must not count as differences, so 30 - 25 = 5 names are appended after the existing
  // ones.
  const RosterMerge merged = merge_roster(box, thirty);
  EXPECT_EQ(merged.added, 5u);
  EXPECT_EQ(merged.names, thirty);
  EXPECT_EQ(roster_added_text(merged.added), "Added 5 names \u2014 click Save to keep them.");
  EXPECT_EQ(merge_roster("Ana", {"ana", "Ana"}).names, (std::vector<std::string>{"Ana", "ana"}));  // exact comparison
}

TEST(ClassSettings, CopySetupFindsTheOtherClassIgnoringCaseAndSpaces) {
  const std::vector<ClassSummary> all = {{"c1", "9A", "g1", {}}, {"c2", "Period 3", "g2", {}}, {"c3", "10B", "g1", {}}};
  // The current class is left out by id, and the rest keep their order, which is also the order
  // the question lists them in.
  const auto others = other_classes(all, "c1");
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(copy_setup_question(others),
            "Copy the weight categories, grading metric, and pass threshold from which class?\n"
            "(type one of: Period 3, 10B)");
  EXPECT_EQ(find_class_named(others, "  period 3 ")->id, "c2");
  EXPECT_FALSE(find_class_named(others, "9A"));  // not itself

  Json doc = hand_class().document();
  doc["grading_metric"] = "pass_fail";
  doc["pass_threshold"] = 55;
  const CopiedSetup copied = copied_setup(ClassRecord(doc));
  // Weights are copied as text in their stored form: 60.0 keeps its decimal and the integer 40 has
  // none.
  EXPECT_EQ(copied.category_rows[0], (std::pair<std::string, std::string>{"Tests", "60.0"}));
  EXPECT_EQ(copied.category_rows[1], (std::pair<std::string, std::string>{"Homework", "40"}));
  EXPECT_EQ(copied.metric_label, "Pass / Fail");
  EXPECT_EQ(copied.pass_threshold_text, "55");
  // A class that stores no threshold gets the text "60".
  EXPECT_EQ(copied_setup(ClassRecord(Json{{"id", "x"}})).pass_threshold_text, "60");
}

}  // namespace
}  // namespace penrova::gradebook
