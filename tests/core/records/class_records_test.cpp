/*
 * Checks how class records, which are loose JSON objects, are read, built and edited. The readers
 * have to turn missing, null or wrongly typed members into defaults, the builders make new or
 * copied records, and the settings and assignment functions change a record in place while keeping
 * members they do not own. Each record is written as a literal, passed to the functions and
 * compared by value or, where member order and number format matter, as exact JSON text. The tests
 * share one piece of state, the clock, which the date test replaces and has to put back.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "penrova/foundation/clock.h"
#include "penrova/gradebook/class_records.h"

namespace penrova {
namespace {

TEST(ClassRecordReaders, OlderFilesReadWithTheDefaults) {
  const ClassRecord bare = {{"id", "c0ffee00"}};
  // With no name stored the id is shown in its place, so a class still has something to be listed
  // under.
  EXPECT_EQ(class_name(bare), "c0ffee00");
  EXPECT_TRUE(class_is_orphan(bare));
  EXPECT_TRUE(class_weight_categories(bare).empty());
  EXPECT_TRUE(class_students(bare).empty());
  EXPECT_TRUE(class_assignments(bare).empty());
  EXPECT_EQ(class_teacher_name(bare), "");
  EXPECT_EQ(class_term_name(bare), "");
  EXPECT_EQ(class_grading_metric(bare), "percentage");
  EXPECT_EQ(class_pass_threshold(bare), 60.0);

  // Members that are present but unusable count as missing: a null level makes the class an
  // orphan, an empty metric reads as "percentage", a threshold of "high" reads as 60.0, and the
  // number 3 is left out of the students.
  const ClassRecord odd = {{"id", "c1"},
                           {"name", "9.2"},
                           {"grade_level_id", nullptr},
                           {"grading_metric", ""},
                           {"pass_threshold", "high"},
                           {"students", {"Anna", 3, "Ben"}}};
  EXPECT_EQ(class_name(odd), "9.2");
  EXPECT_TRUE(class_is_orphan(odd));
  EXPECT_EQ(class_grading_metric(odd), "percentage");
  EXPECT_EQ(class_pass_threshold(odd), 60.0);
  EXPECT_EQ(class_students(odd), (std::vector<std::string>{"Anna", "Ben"}));

  // A whole number such as 50 is accepted as a threshold and reads as 50.0.
  const ClassRecord filled = {{"grade_level_id", "gl1"},
                              {"grading_metric", "letter"},
                              {"pass_threshold", 50},
                              {"weight_categories",
                               {{{"name", "Writing"}, {"weight_pct", 60.0}},
                                {{"name", "  "}, {"weight_pct", 10}},
                                {{"name", "Speaking"}, {"weight_pct", "n/a"}}}}};
  EXPECT_FALSE(class_is_orphan(filled));
  EXPECT_EQ(class_grading_metric(filled), "letter");
  EXPECT_EQ(class_pass_threshold(filled), 50.0);
  const auto categories = class_weight_categories(filled);
  // Three rows give two categories. The one with a blank name is dropped with its 10 percent,
  // while "Speaking" stays although its weight is text, and then weighs 0.0.
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[0].name, "Writing");
  EXPECT_EQ(categories[0].weight_pct, 60.0);
  EXPECT_EQ(categories[1].name, "Speaking");
  EXPECT_EQ(categories[1].weight_pct, 0.0);
}

TEST(ClassRecordReaders, AssignmentDefaultsAndMultiplier) {
  const ClassRecord record = {{"assignments",
                               {{{"id", "a1"}, {"name", "Essay"}, {"max_points", 100.0}, {"weight_multiplier", 0}},
                                {{"name", ""}, {"max_points", 5}},
                                {{"name", "Quiz"}, {"weight_multiplier", 2.5}, {"weight_category", "Tests"}},
                                {{"name", "Oral"}, {"date", "2025-10-13T09:00:00"}}}}};
  const auto defs = class_assignments(record);
  // The second assignment has an empty name and is dropped, so later ones move up: defs[1] is
  // "Quiz" and defs[2] is "Oral".
  ASSERT_EQ(defs.size(), 3u);
  EXPECT_EQ(defs[0].id, std::optional<std::string>("a1"));
  EXPECT_EQ(defs[0].max_points, 100.0);
  EXPECT_EQ(defs[0].weight_multiplier, 1.0);  // 0 counts as 1.0
  // An assignment stored without an id gives nullopt, not an empty string, so code that looks up
  // by id has to handle its absence.
  EXPECT_EQ(defs[1].id, std::nullopt);
  EXPECT_EQ(defs[1].max_points, 0.0);
  EXPECT_EQ(defs[1].weight_multiplier, 2.5);
  EXPECT_EQ(defs[1].weight_category, "Tests");
  EXPECT_EQ(defs[2].weight_multiplier, 1.0);  // absent counts as 1.0
  EXPECT_EQ(defs[2].date, "2025-10-13T09:00:00");
}

TEST(ClassRecordBuilders, AssignmentDateFromTypedText) {
  using namespace std::chrono;
  // A fixed moment, 20 November 2025 at 15:00 UTC, makes the fallback exact. The expected text
  // goes through iso_local as well, so the test does not depend on the time zone of the machine.
  const auto moment = clock::TimePoint(sys_days(year{2025} / 11 / 20).time_since_epoch()) + 15h;
  clock::set_clock_for_tests([moment] { return moment; });
  const std::string now = clock::iso_local(moment);
  const struct {
    const char* typed;
    std::string stored;
  } cases[] = {{"2025-10-13", "2025-10-13T09:00:00"},
               {" 2024-02-29 ", "2024-02-29T09:00:00"},
               {"2025-02-29", now},
               {"2025-13-01", now},
               {"13/10/2025", now},
               {"2025-1-5", now},
               {"", now}};
  for (const auto& c : cases) EXPECT_EQ(assignment_date_from_input(c.typed), c.stored) << c.typed;
  // The override is global to the process. Left in place, it would freeze the time for the tests
  // that run after this one.
  clock::set_clock_for_tests(nullptr);
}

TEST(ClassRecordBuilders, DuplicateCopiesSetupButNotAssignmentsOrId) {
  const ClassRecord source = {{"id", "c0ffee00"},
                              {"name", "8A"},
                              {"grade_level_id", "gl1"},
                              {"weight_categories", {{{"name", "Writing"}, {"weight_pct", 100.0}}}},
                              {"students", {"Anna", "Ben"}},
                              {"assignments", {{{"name", "Essay"}}}},
                              {"teacher_name", "Ms Li"}};
  // The source has no term name, metric or threshold, yet the copy holds all three with their
  // defaults written out. The new name is trimmed.
  const ClassRecord copy = duplicate_class_record(source, "  8B ");
  EXPECT_FALSE(copy.contains("id"));
  EXPECT_FALSE(copy.contains("assignments"));
  EXPECT_EQ(copy["name"], "8B");
  EXPECT_EQ(copy["grade_level_id"], "gl1");
  EXPECT_EQ(copy["students"], source["students"]);
  EXPECT_EQ(copy["weight_categories"], source["weight_categories"]);
  EXPECT_EQ(copy["teacher_name"], "Ms Li");
  EXPECT_EQ(copy["term_name"], "");
  EXPECT_EQ(copy["grading_metric"], "percentage");
  EXPECT_EQ(copy["pass_threshold"], 60.0);

  const ClassRecord fresh = new_class_record(" 9C ", "gl2");
  // Comparing the dumped text fixes the member order too. A fresh record does not store a metric
  // or threshold; the readers supply those defaults.
  EXPECT_EQ(fresh.dump(), R"({"name":"9C","grade_level_id":"gl2","weight_categories":[],"students":[]})");
}

// The loop proves that each row of the table maps both ways. Unknown input falls back to
// percentage in both directions, so a lookup never comes back empty.
TEST(GradingMetricLabels, MapBothWaysWithPercentageForUnknown) {
  for (const auto& row : GRADING_METRIC_LABELS) {
    EXPECT_EQ(grading_metric_from_label(row.label), row.metric);
    EXPECT_EQ(grading_metric_label(row.metric), row.label);
  }
  EXPECT_EQ(grading_metric_label("points"), "Points (out of 100)");
  EXPECT_EQ(grading_metric_from_label("Stars"), "percentage");
  EXPECT_EQ(grading_metric_label("stars"), "Percentage");
}

}  // namespace
}  // namespace penrova

namespace penrova {
namespace {

// The first save changes a full record using partly unusable input. The second reuses the same
// input with a few fields changed on a record that has almost nothing in it.
TEST(ClassSettingsSave, ReplacesOnlyTheSettingsFields) {
  ClassRecord stored = {{"id", "c0ffee00"},
                        {"name", "8A"},
                        {"grade_level_id", "gl1"},
                        {"assignments", {{{"id", "a1"}, {"name", "Essay"}}}},
                        {"from_a_newer_version", 1}};
  // Copied before the save, because apply_class_settings changes stored in place and there would
  // be nothing left to compare with.
  const Json assignments = stored["assignments"];
  ClassSettingsInput input;
  input.name = "  ";
  // One row per rule: " Tests " is trimmed, the row without a name is dropped together with its
  // 50, and "lots" is no number, so Homework is kept with 0.0.
  input.category_rows = {{" Tests ", "30"}, {"  ", "50"}, {"Homework", "lots"}};
  // Lines end in either \r\n or \n. Names are trimmed and blank lines skipped, but the second Anna
  // stays: the roster is not reduced to unique names.
  input.roster_text = "  Anna \r\n\n Ben\nAnna\n";
  input.teacher_name = " Ms Li ";
  input.grading_metric_label = "Letter Grade";
  input.pass_threshold_text = "abc";
  apply_class_settings(stored, input);

  EXPECT_EQ(stored["name"], "8A");  // blank keeps the stored name
  // The input gives no grade level here, and that leaves the stored one alone instead of clearing
  // it.
  EXPECT_EQ(stored["grade_level_id"], "gl1");
  EXPECT_EQ(stored["assignments"], assignments);
  EXPECT_EQ(stored["from_a_newer_version"], 1);
  EXPECT_EQ(to_json_text(stored["weight_categories"]),
            "[\n  {\n    \"name\": \"Tests\",\n    \"weight_pct\": 30.0\n  },\n"
            "  {\n    \"name\": \"Homework\",\n    \"weight_pct\": 0.0\n  }\n]");
  EXPECT_EQ(stored["students"], Json({"Anna", "Ben", "Anna"}));
  EXPECT_EQ(stored["teacher_name"], "Ms Li");
  EXPECT_EQ(stored["term_name"], "");
  EXPECT_EQ(stored["grading_metric"], "letter");
  EXPECT_EQ(stored["pass_threshold"], 60.0);

  input.name = "";
  input.grade_level_id = "gl2";
  input.grading_metric_label = "Stars";
  input.pass_threshold_text = " 55 ";
  // With a blank input name and no stored name to fall back on, the class becomes "Untitled
  // Class".
  ClassRecord nameless = {{"id", "x"}};
  apply_class_settings(nameless, input);
  EXPECT_EQ(nameless["name"], "Untitled Class");
  EXPECT_EQ(nameless["grade_level_id"], "gl2");
  EXPECT_EQ(nameless["grading_metric"], "percentage");
  EXPECT_EQ(nameless["pass_threshold"], 55.0);
}

TEST(AssignmentForm, AddsEditsAndRemovesDefinitions) {
  ClassRecord record = {{"name", "8A"}};
  // The fourth and fifth values are the maximum points and the weight multiplier. "x" is not a
  // number and gives 100.0; "-2" is a number but not a usable multiplier and gives 1.0.
  AssignmentInput input{std::nullopt, "Essay", "Writing", "x", "-2", "2025-10-13"};
  const auto id = apply_assignment_input(record, input);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->size(), 8u);
  EXPECT_EQ(to_json_text(record["assignments"][0]),
            "{\n  \"id\": \"" + *id +
                "\",\n  \"name\": \"Essay\",\n  \"weight_category\": \"Writing\",\n  \"max_points\": 100.0,\n"
                "  \"date\": \"2025-10-13T09:00:00\",\n  \"weight_multiplier\": 1.0\n}");

  // Passing the id from the first call turns the same function into an edit: the definition is
  // updated where it stands, and the list still has one element.
  input = {id, "Essay 2", "", "50", "5", "2025-11-01"};
  // A member the form knows nothing about, added before the edit to show that the definition is
  // updated and not replaced by a new object.
  record["assignments"][0]["kept"] = true;
  EXPECT_EQ(apply_assignment_input(record, input), id);
  ASSERT_EQ(record["assignments"].size(), 1u);
  EXPECT_EQ(record["assignments"][0]["name"], "Essay 2");
  EXPECT_EQ(record["assignments"][0]["max_points"], 50.0);
  EXPECT_EQ(record["assignments"][0]["weight_multiplier"], 5.0);
  EXPECT_EQ(record["assignments"][0]["kept"], true);

  const Json before = record;
  // An id that is no longer in the list returns nullopt and leaves the whole record as it was.
  input.id = "gone0000";
  EXPECT_EQ(apply_assignment_input(record, input), std::nullopt);  // not recreated
  EXPECT_EQ(record, before);

  EXPECT_TRUE(remove_assignment_definition(record, *id));
  // Removing the last definition leaves an empty array, not a missing member. A second removal
  // finds nothing and returns false.
  EXPECT_EQ(record["assignments"], Json::array());
  EXPECT_FALSE(remove_assignment_definition(record, *id));
}

}  // namespace
}  // namespace penrova
