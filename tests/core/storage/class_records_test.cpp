/*
 * Checks how class and grade level records are read from loosely formed JSON and how typed form
 * text is turned back into it. The readers put defaults in place of missing or mistyped fields
 * without touching the stored document, while the builders and form handlers trim, parse and write
 * fields. Several tests compare serialized text instead of values, because key order and number
 * format are part of what is stored. The date test replaces the shared clock and has to put it
 * back before it ends.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "penrova/foundation/clock.h"
#include "penrova/storage/class_record.h"

namespace penrova {
namespace {

TEST(ClassRecordReaders, OlderFilesReadWithTheDefaults) {
  // With only an id present, the name falls back to that id and a missing grade level makes the
  // class an orphan. The other readers give empty values, percentage and 60.
  const ClassRecord bare(Json{{"id", "c0ffee00"}});
  EXPECT_EQ(bare.name(), "c0ffee00");
  EXPECT_TRUE(bare.is_orphan());
  EXPECT_TRUE(bare.weight_categories().empty());
  EXPECT_TRUE(bare.students().empty());
  EXPECT_TRUE(bare.assignments().empty());
  EXPECT_EQ(bare.teacher_name(), "");
  EXPECT_EQ(bare.term_name(), "");
  EXPECT_EQ(bare.grading_metric(), GradingMetric::percentage);
  EXPECT_EQ(bare.pass_threshold(), 60.0);

  // Fields that are present but unusable are treated like missing ones: a null grade level, an
  // empty metric, a threshold in words. In the student list only the number is dropped and the
  // names around it keep their order.
  const ClassRecord odd(Json{{"id", "c1"},
                             {"name", "9.2"},
                             {"grade_level_id", nullptr},
                             {"grading_metric", ""},
                             {"pass_threshold", "high"},
                             {"students", {"Anna", 3, "Ben"}}});
  EXPECT_EQ(odd.name(), "9.2");
  EXPECT_TRUE(odd.is_orphan());
  EXPECT_EQ(odd.grading_metric(), GradingMetric::percentage);
  EXPECT_EQ(odd.pass_threshold(), 60.0);
  EXPECT_EQ(odd.students(), (std::vector<std::string>{"Anna", "Ben"}));

  // A category with a blank name is dropped even though its weight is valid, while a named one
  // with an unreadable weight stays and counts 0. That is why three stored rows give two
  // categories and "Speaking" is at index 1.
  const ClassRecord filled(Json{{"grade_level_id", "gl1"},
                                {"grading_metric", "letter"},
                                {"pass_threshold", 50},
                                {"weight_categories",
                                 {{{"name", "Writing"}, {"weight_pct", 60.0}},
                                  {{"name", "  "}, {"weight_pct", 10}},
                                  {{"name", "Speaking"}, {"weight_pct", "n/a"}}}}});
  EXPECT_FALSE(filled.is_orphan());
  EXPECT_EQ(filled.grading_metric(), GradingMetric::letter);
  EXPECT_EQ(filled.pass_threshold(), 50.0);
  const auto categories = filled.weight_categories();
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[0].name, "Writing");
  EXPECT_EQ(categories[0].weight_pct, 60.0);
  EXPECT_EQ(categories[1].name, "Speaking");
  EXPECT_EQ(categories[1].weight_pct, 0.0);
}

TEST(ClassRecordReaders, AssignmentDefaultsAndMultiplier) {
  // The second entry has no name and is skipped, so index 1 below is "Quiz". Missing points read
  // as 0 here, unlike the form, which fills in 100 when the typed points cannot be used.
  const ClassRecord record(Json{{"assignments",
                                 {{{"id", "a1"}, {"name", "Essay"}, {"max_points", 100.0}, {"weight_multiplier", 0}},
                                  {{"name", ""}, {"max_points", 5}},
                                  {{"name", "Quiz"}, {"weight_multiplier", 2.5}, {"weight_category", "Tests"}},
                                  {{"name", "Oral"}, {"date", "2025-10-13T09:00:00"}}}}});
  const auto defs = record.assignments();
  ASSERT_EQ(defs.size(), 3u);
  EXPECT_EQ(defs[0].id, std::optional<std::string>("a1"));
  EXPECT_EQ(defs[0].max_points, 100.0);
  EXPECT_EQ(defs[0].weight_multiplier, 1.0);  // 0 counts as 1.0
  EXPECT_EQ(defs[1].id, std::nullopt);
  EXPECT_EQ(defs[1].max_points, 0.0);
  EXPECT_EQ(defs[1].weight_multiplier, 2.5);
  EXPECT_EQ(defs[1].weight_category, "Tests");
  EXPECT_EQ(defs[2].weight_multiplier, 1.0);  // absent counts as 1.0
  EXPECT_EQ(defs[2].date, "2025-10-13T09:00:00");
}

TEST(ClassRecordBuilders, AssignmentDateFromTypedText) {
  using namespace std::chrono;
  // The moment is fixed in UTC, but the expected text comes from the same local formatting, so the
  // comparison does not depend on the time zone of the machine.
  const auto moment = clock::TimePoint(sys_days(year{2025} / 11 / 20).time_since_epoch()) + 15h;
  clock::set_clock_for_tests([moment] { return moment; });
  const std::string now = clock::iso_local(moment);
  // A real day in padded year-month-day form gets 09:00 added, after trimming. Anything else falls
  // back to the current moment: 2025 has no 29 February, there is no month 13, and "2025-1-5"
  // lacks the leading zeros.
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
  // Without this the fixed moment would stay in force for tests that run later in the same
  // process.
  clock::set_clock_for_tests(nullptr);
}

TEST(ClassRecordBuilders, DuplicateCopiesSetupButNotAssignmentsOrId) {
  const Json stored = {{"id", "c0ffee00"},
                       {"name", "8A"},
                       {"grade_level_id", "gl1"},
                       {"weight_categories", {{{"name", "Writing"}, {"weight_pct", 100.0}}}},
                       {"students", {"Anna", "Ben"}},
                       {"assignments", {{{"name", "Essay"}}}},
                       {"teacher_name", "Ms Li"}};
  const ClassRecord source(stored);
  // The source has no term name, metric or threshold, yet the copy holds all three, so duplicating
  // writes the reader defaults out as stored fields.
  const Json copy = source.duplicate("  8B ").document();
  EXPECT_FALSE(copy.contains("id"));
  EXPECT_FALSE(copy.contains("assignments"));
  EXPECT_EQ(copy["name"], "8B");
  EXPECT_EQ(copy["grade_level_id"], "gl1");
  EXPECT_EQ(copy["students"], stored["students"]);
  EXPECT_EQ(copy["weight_categories"], stored["weight_categories"]);
  EXPECT_EQ(copy["teacher_name"], "Ms Li");
  EXPECT_EQ(copy["term_name"], "");
  EXPECT_EQ(copy["grading_metric"], "percentage");
  EXPECT_EQ(copy["pass_threshold"], 60.0);

  const ClassRecord fresh = ClassRecord::new_class(" 9C ", "gl2");
  // A new class stores just these four fields and leaves the rest to the reader defaults.
  // Comparing the text also fixes the order of the keys, which is not alphabetical.
  EXPECT_EQ(fresh.document().dump(), R"({"name":"9C","grade_level_id":"gl2","weight_categories":[],"students":[]})");
}

TEST(GradingMetricLabels, MapBothWaysWithPercentageForUnknown) {
  for (const auto& row : GRADING_METRIC_LABELS) {
    EXPECT_EQ(grading_metric_from_label(row.label), row.metric);
    EXPECT_EQ(grading_metric_label(row.metric), row.label);
  }
  EXPECT_EQ(grading_metric_label(GradingMetric::points), "Points (out of 100)");
  EXPECT_EQ(grading_metric_from_label("Stars"), GradingMetric::percentage);
  // Two fallbacks meet here: the unknown word is read as percentage, and that metric then gives
  // its own label.
  EXPECT_EQ(grading_metric_label(grading_metric_from_text("stars")), "Percentage");
}

TEST(GradingMetricWords, RoundTripAndUnknownWordsReadAsPercentage) {
  const std::pair<GradingMetric, const char*> words[] = {{GradingMetric::percentage, "percentage"},
                                                         {GradingMetric::points, "points"},
                                                         {GradingMetric::letter, "letter"},
                                                         {GradingMetric::pass_fail, "pass_fail"}};
  for (const auto& [metric, word] : words) {
    EXPECT_EQ(grading_metric_text(metric), word);
    EXPECT_EQ(grading_metric_from_text(word), metric) << word;
  }
  // Words must match exactly: a capital letter or a hyphen in place of the underscore already
  // makes them unknown.
  for (const char* unknown : {"", "Letter", "pass-fail", "stars"})
    EXPECT_EQ(grading_metric_from_text(unknown), GradingMetric::percentage) << unknown;
  // Reading an unknown word does not rewrite it: the file keeps what a newer version wrote.
  const ClassRecord newer(Json{{"grading_metric", "stars"}});
  EXPECT_EQ(newer.grading_metric(), GradingMetric::percentage);
  EXPECT_EQ(newer.document()["grading_metric"], "stars");
}

TEST(GradeLevelRecord, NameFallsBackToTheIdAndNewOnesHoldOnlyTheTrimmedName) {
  EXPECT_EQ(GradeLevel(Json{{"id", "g1"}}).name(), "g1");
  // A name that is not text counts as missing and gives the id, but an empty text is a name and is
  // returned as it is.
  EXPECT_EQ(GradeLevel(Json{{"id", "g1"}, {"name", 9}}).name(), "g1");
  EXPECT_EQ(GradeLevel(Json{{"id", "g1"}, {"name", ""}}).name(), "");
  EXPECT_EQ(GradeLevel::named("  Year 9 ").document().dump(), R"({"name":"Year 9"})");
}

}  // namespace
}  // namespace penrova

namespace penrova {
namespace {

TEST(ClassSettingsSave, ReplacesOnlyTheSettingsFields) {
  ClassRecord stored(Json{{"id", "c0ffee00"},
                          {"name", "8A"},
                          {"grade_level_id", "gl1"},
                          {"assignments", {{{"id", "a1"}, {"name", "Essay"}}}},
                          {"from_a_newer_version", 1}});
  // This is a copy taken before the settings are applied, so the later comparison would notice a
  // change to the assignments.
  const Json assignments = stored.document()["assignments"];
  ClassSettingsInput input;
  input.name = "  ";
  // The row without a name is dropped although its 50 is a valid weight. "lots" cannot be read as
  // a number, so "Homework" is kept with weight 0.
  input.category_rows = {{" Tests ", "30"}, {"  ", "50"}, {"Homework", "lots"}};
  // The roster is one name per line: the carriage return and the spaces are trimmed and the empty
  // line is skipped. The second Anna stays, since two students may share a name.
  input.roster_text = "  Anna \r\n\n Ben\nAnna\n";
  input.teacher_name = " Ms Li ";
  input.grading_metric_label = "Letter Grade";
  input.pass_threshold_text = "abc";
  stored.apply_settings(input);

  const Json& saved = stored.document();
  EXPECT_EQ(saved["name"], "8A");  // blank keeps the stored name
  EXPECT_EQ(saved["grade_level_id"], "gl1");
  EXPECT_EQ(saved["assignments"], assignments);
  EXPECT_EQ(saved["from_a_newer_version"], 1);
  // JSON values 30 and 30.0 compare equal, so only the text shows that a whole weight is stored
  // with a decimal.
  EXPECT_EQ(to_json_text(saved["weight_categories"]),
            "[\n  {\n    \"name\": \"Tests\",\n    \"weight_pct\": 30.0\n  },\n"
            "  {\n    \"name\": \"Homework\",\n    \"weight_pct\": 0.0\n  }\n]");
  EXPECT_EQ(saved["students"], Json({"Anna", "Ben", "Anna"}));
  EXPECT_EQ(saved["teacher_name"], "Ms Li");
  EXPECT_EQ(saved["term_name"], "");
  EXPECT_EQ(saved["grading_metric"], "letter");
  EXPECT_EQ(saved["pass_threshold"], 60.0);

  input.name = "";
  input.grade_level_id = "gl2";
  input.grading_metric_label = "Stars";
  input.pass_threshold_text = " 55 ";
  // With no stored name to keep, a blank name becomes a fixed title. The rest of the input is
  // reused from above, with a threshold that needs trimming and a label that matches no metric.
  ClassRecord nameless(Json{{"id", "x"}});
  nameless.apply_settings(input);
  EXPECT_EQ(nameless.document()["name"], "Untitled Class");
  EXPECT_EQ(nameless.document()["grade_level_id"], "gl2");
  EXPECT_EQ(nameless.document()["grading_metric"], "percentage");
  EXPECT_EQ(nameless.document()["pass_threshold"], 55.0);
}

TEST(AssignmentForm, AddsEditsAndRemovesDefinitions) {
  ClassRecord record(Json{{"name", "8A"}});
  // Without an id the input adds a definition and gets a new id of eight characters. Points "x"
  // become 100 and multiplier "-2" becomes 1, so bad numbers do not block the save.
  AssignmentInput input{std::nullopt, "Essay", "Writing", "x", "-2", "2025-10-13"};
  const auto id = record.apply_assignment_input(input);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->size(), 8u);
  EXPECT_EQ(to_json_text(record.document()["assignments"][0]),
            "{\n  \"id\": \"" + *id +
                "\",\n  \"name\": \"Essay\",\n  \"weight_category\": \"Writing\",\n  \"max_points\": 100.0,\n"
                "  \"date\": \"2025-10-13T09:00:00\",\n  \"weight_multiplier\": 1.0\n}");

  input = {id, "Essay 2", "", "50", "5", "2025-11-01"};
  // An extra key is planted by rebuilding the record from a changed copy. It survives the edit
  // only if the edit changes the known fields in place and does not build the entry anew.
  Json with_extra = record.document();
  with_extra["assignments"][0]["kept"] = true;
  record = ClassRecord(with_extra);
  EXPECT_EQ(record.apply_assignment_input(input), id);
  const Json& edited = record.document();
  ASSERT_EQ(edited["assignments"].size(), 1u);
  EXPECT_EQ(edited["assignments"][0]["name"], "Essay 2");
  EXPECT_EQ(edited["assignments"][0]["max_points"], 50.0);
  EXPECT_EQ(edited["assignments"][0]["weight_multiplier"], 5.0);
  EXPECT_EQ(edited["assignments"][0]["kept"], true);

  const Json before = record.document();
  // An id that is no longer in the list, as when the assignment was removed while its form was
  // open, changes nothing.
  input.id = "gone0000";
  EXPECT_EQ(record.apply_assignment_input(input), std::nullopt);  // not recreated
  EXPECT_EQ(record.document(), before);

  EXPECT_TRUE(record.remove_assignment(*id));
  // Removing the last definition leaves an empty list under the key, and a second removal reports
  // false.
  EXPECT_EQ(record.document()["assignments"], Json::array());
  EXPECT_FALSE(record.remove_assignment(*id));
}

}  // namespace
}  // namespace penrova
