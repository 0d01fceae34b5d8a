/*
 * These tests pin how a percentage becomes a grade label and a score tier, and how a scale's rows
 * are kept. Rows are built as Json and wrapped in a GradeScale, which holds them as given;
 * percent_to_label interprets the thresholds at lookup, so odd rows can be stored and still give a
 * defined label. Presets, entered rows and a configuration's scale are checked through their
 * documents, where key order and the difference between 90 and 90.0 count. grade_tier is separate
 * from the scales and works from fixed edges at 70 and 55.
 */
#include <gtest/gtest.h>

#include <limits>

#include "penrova/storage/config.h"
#include "penrova/storage/grade_scale.h"

namespace penrova {
namespace {

// Thresholds are Json rather than double so that a case can pass text or null as easily as a
// number. The threshold is written before the label, the same order as in the presets.
Json rows_of(std::initializer_list<std::pair<Json, const char*>> rows) {
  Json list = Json::array();
  for (const auto& [min_pct, label] : rows) list.push_back({{"min_pct", min_pct}, {"label", label}});
  return list;
}

GradeScale scale_of(std::initializer_list<std::pair<Json, const char*>> rows) { return GradeScale(rows_of(rows)); }

// A pct without a value stands for a missing percentage, which gives an empty label even on a full
// scale.
struct LabelCase {
  const char* scale_name;
  GradeScale scale;
  std::optional<double> pct;
  const char* label;
};

TEST(PercentToLabel, PicksTheHighestReachedRowElseTheLowest) {
  const GradeScale standard = default_scale();
  const GradeScale lowest_first = scale_of({{0, "F"}, {60, "D"}, {90, "A"}});
  const GradeScale one_row = scale_of({{50, "Pass"}});
  const GradeScale pass_fail = *preset_scale("Pass / Fail");
  Json odd_rows = rows_of({{"abc", "Text"}, {nullptr, "Null"}, {70, "Seventy"}});
  odd_rows.push_back({{"label", "No threshold"}});  // counts as 0
  odd_rows.push_back({{"min_pct", 80}});            // no label
  const GradeScale odd(odd_rows);
  // Row order in the scale does not matter: on the lowest-first scale 75 reaches 0 and 60, and 60
  // wins, giving D. A percentage below the lowest threshold still gets that row's label, so 40 on
  // the one-row scale is Pass. In the odd rows 85 reaches the row at 80, which has no label, and
  // the answer is empty rather than falling back to Seventy.
  const LabelCase cases[] = {
      {"standard", standard, 90, "A"},         {"standard", standard, 89.99, "B"},
      {"standard", standard, 0, "F"},          {"standard", standard, 105, "A"},
      {"standard", standard, -5, "F"},         {"standard", standard, std::nullopt, ""},
      {"lowest first", lowest_first, 95, "A"}, {"lowest first", lowest_first, 75, "D"},
      {"lowest first", lowest_first, 10, "F"}, {"one row", one_row, 40, "Pass"},
      {"pass/fail", pass_fail, 59.9, "Fail"},  {"pass/fail", pass_fail, 60, "Pass"},
      {"empty", GradeScale(), 50, ""},         {"odd rows", odd, 85, ""},
      {"odd rows", odd, 75, "Seventy"},        {"odd rows", odd, 5, "No threshold"},
      {"odd rows", odd, -1, "No threshold"},  // below all: the last row in order
  };
  // The -999 appears just in the failure message, for the case without a percentage.
  for (const auto& c : cases)
    EXPECT_EQ(percent_to_label(c.pct, c.scale), c.label) << c.scale_name << " at " << c.pct.value_or(-999);
}

TEST(PercentToLabel, NumericTextThresholdsCount) {
  // The thresholds are compared as numbers although they are stored as text: 75 reaches both 70
  // and 0, and the higher one gives C.
  EXPECT_EQ(percent_to_label(75, scale_of({{"70", "C"}, {"0", "F"}})), "C");
}

TEST(GradeScalePresets, FiveInOrderAndDefaultIsAFreshCopy) {
  std::vector<std::string> names;
  for (const auto& p : grade_scale_presets()) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Standard Letter Grades (A-F)", "Plus/Minus Letter Grades",
                                             "CEFR Levels (approximate)", "ESL Proficiency Levels (1-6, approximate)",
                                             "Pass / Fail"}));
  EXPECT_EQ(grade_scale_presets()[1].rows.document().size(), 13u);
  EXPECT_EQ(grade_scale_presets()[3].rows.document()[2], (Json{{"min_pct", 65}, {"label", "Level 4 - Expanding"}}));

  GradeScale copy = default_scale();
  EXPECT_EQ(copy.document().dump(),
            R"([{"min_pct":90,"label":"A"},{"min_pct":80,"label":"B"},{"min_pct":70,"label":"C"},)"
            R"({"min_pct":60,"label":"D"},{"min_pct":0,"label":"F"}])");
  // The edit goes into a copy of the document and back into the local scale. The next
  // default_scale() must still start with A, so a caller's change cannot leak into the preset.
  Json changed = copy.document();
  changed[0]["label"] = "changed";
  copy = GradeScale(changed);
  EXPECT_EQ(default_scale().document()[0]["label"], "A");
  EXPECT_EQ(preset_scale("No such preset"), std::nullopt);
}

TEST(GradeScaleRows, EnteredRowsAreStoredLabelFirstWithRealThresholds) {
  // Input is label first with plain numbers; the integer 90 is stored as 90.0, and the dump also
  // fixes the key order.
  const GradeScale entered = GradeScale::entered({{"A", 90}, {"Pass", 62.5}});
  EXPECT_EQ(entered.document().dump(), R"([{"label":"A","min_pct":90.0},{"label":"Pass","min_pct":62.5}])");
  EXPECT_EQ(percent_to_label(70, entered), "Pass");
  EXPECT_TRUE(GradeScale::entered({}).empty());
}

TEST(GradeScaleRows, RowsReadTheObjectsAsStoredAndAnythingElseIsNoScale) {
  // Of the four elements the bare 5 is dropped and three rows remain. A label that is not text
  // reads as empty, a missing threshold as null, and the text threshold is handed over
  // unconverted.
  const GradeScale stored(Json::parse(R"([{"label": "A", "min_pct": 90.0}, 5, {"label": 7}, {"min_pct": "x"}])"));
  const std::vector<GradeScaleRow> rows = stored.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].label, "A");
  EXPECT_TRUE(rows[0].min_pct.is_number_float());
  EXPECT_EQ(rows[1].label, "");
  EXPECT_TRUE(rows[1].min_pct.is_null());
  EXPECT_EQ(rows[2].min_pct, "x");
  for (const Json& odd : {Json(), Json::object(), Json("A")}) EXPECT_TRUE(GradeScale(odd).empty()) << odd;
}

TEST(GradeScaleRows, AConfigurationStoresTheRowsItWasGivenByteForByte) {
  // The rows are out of order, one has an extra member and the last is not an object. Storing them
  // must neither sort nor tidy them, and 0.0 and 90 keep their number types.
  const std::string rows = R"([{"label":"F","min_pct":0.0},{"min_pct":90,"label":"A","note":"kept"},"odd"])";
  AppConfig config = default_config();
  config.set_grade_scale(GradeScale(Json::parse(rows)));
  EXPECT_EQ(config.grade_scale().document().dump(), rows);
  EXPECT_EQ(default_config().grade_scale(), default_scale());
}

// Both lower edges belong to the higher tier: 70 is high and 55 is mid. Values outside 0 to 100
// are not refused, so -5 is simply low.
TEST(ScoreTier, GradeTierEdges) {
  const struct {
    double percent;
    const char* tier;
  } cases[] = {{70, "high"}, {100, "high"}, {69.99, "mid"}, {55, "mid"}, {54.9, "low"}, {0, "low"}, {-5, "low"}};
  for (const auto& c : cases) EXPECT_EQ(grade_tier(c.percent), c.tier) << c.percent;
  // With no usable number the tier is mid, so a missing score is not shown as a low one.
  EXPECT_EQ(grade_tier(std::numeric_limits<double>::quiet_NaN()), "mid");
  EXPECT_EQ(grade_tier(Json("85")), "mid");  // text is not a number
  EXPECT_EQ(grade_tier(Json()), "mid");
  EXPECT_EQ(grade_tier(Json(70)), "high");
}

}  // namespace
}  // namespace penrova
