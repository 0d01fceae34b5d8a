/*
 * Turns percentages into grade labels and colour-like tiers, and builds the scales used for that.
 * A scale is a JSON array of rows, each with a lowest percentage and a label; it comes from stored
 * JSON, from rows the user entered or from the preset table. Row order and content are not checked
 * when a scale is built, so percent_to_label sorts the rows and copes with unusable ones itself.
 * Tiers do not depend on a scale: they compare against two fixed limits.
 */
#include "penrova/storage/grade_scale.h"

#include <cmath>

#include <algorithm>

#include "penrova/foundation/numbers.h"

namespace penrova {
namespace {

constexpr const char* MIN_PCT = "min_pct";
constexpr const char* LABEL = "label";

/// The threshold used to order rows: an absent or unusable `min_pct` counts 0.
double order_key(const Json& row) {
  if (!row.is_object()) return 0.0;
  const auto it = row.find(MIN_PCT);
  return it == row.end() ? 0.0 : json_to_double(*it, 0.0);
}

}  // namespace

// Anything but an array becomes an empty scale, for which percent_to_label gives "".
GradeScale::GradeScale(Json rows) : rows_(rows.is_array() ? std::move(rows) : Json::array()) {}

GradeScale GradeScale::whole_rows(std::initializer_list<std::pair<int, const char*>> rows) {
  GradeScale scale;
  for (const auto& [min_pct, label] : rows) scale.rows_.push_back(Json{{MIN_PCT, min_pct}, {LABEL, label}});
  return scale;
}

GradeScale GradeScale::entered(const std::vector<EnteredGradeRow>& rows) {
  GradeScale scale;
  for (const EnteredGradeRow& row : rows) {
    // Here the label is added before the threshold, the reverse of whole_rows.
    Json entry = Json::object();
    entry[LABEL] = row.label;
    entry[MIN_PCT] = row.min_pct;
    scale.rows_.push_back(std::move(entry));
  }
  return scale;
}

std::vector<GradeScaleRow> GradeScale::rows() const {
  std::vector<GradeScaleRow> out;
  for (const Json& row : rows_) {
    // Skipped rows make the result shorter than the stored array, so an index here need not match
    // one in the document.
    if (!row.is_object()) continue;
    out.push_back({json_member(row, MIN_PCT), json_text_member(row, LABEL)});
  }
  return out;
}

const std::vector<GradeScalePreset>& grade_scale_presets() {
  // Built once, on the first call; later calls return the same table.
  static const std::vector<GradeScalePreset> presets = {
      {"Standard Letter Grades (A-F)", GradeScale::whole_rows({{90, "A"}, {80, "B"}, {70, "C"}, {60, "D"}, {0, "F"}})},
      {"Plus/Minus Letter Grades", GradeScale::whole_rows({{97, "A+"},
                                                           {93, "A"},
                                                           {90, "A-"},
                                                           {87, "B+"},
                                                           {83, "B"},
                                                           {80, "B-"},
                                                           {77, "C+"},
                                                           {73, "C"},
                                                           {70, "C-"},
                                                           {67, "D+"},
                                                           {63, "D"},
                                                           {60, "D-"},
                                                           {0, "F"}})},
      {"CEFR Levels (approximate)",
       GradeScale::whole_rows({{95, "C2"}, {85, "C1"}, {70, "B2"}, {55, "B1"}, {40, "A2"}, {0, "A1"}})},
      {"ESL Proficiency Levels (1-6, approximate)", GradeScale::whole_rows({{90, "Level 6 - Reaching"},
                                                                            {80, "Level 5 - Bridging"},
                                                                            {65, "Level 4 - Expanding"},
                                                                            {50, "Level 3 - Developing"},
                                                                            {35, "Level 2 - Emerging"},
                                                                            {0, "Level 1 - Entering"}})},
      {"Pass / Fail", GradeScale::whole_rows({{60, "Pass"}, {0, "Fail"}})},
  };
  return presets;
}

std::optional<GradeScale> preset_scale(const std::string& name) {
  for (const auto& preset : grade_scale_presets())
    if (preset.name == name) return preset.rows;
  return std::nullopt;
}

// The dereference is unchecked, so DEFAULT_PRESET_NAME must match a preset name exactly. Rename
// both together.
GradeScale default_scale() { return *preset_scale(DEFAULT_PRESET_NAME); }

std::string percent_to_label(std::optional<double> pct, const GradeScale& scale) {
  if (!pct || scale.empty()) return "";
  std::vector<const Json*> ordered;
  for (const auto& row : scale.document()) ordered.push_back(&row);
  // Highest threshold first, so the first row reached is the best grade earned. The stable sort
  // lets the row stored first win when two thresholds are equal. Sorting pointers leaves the
  // scale's own order alone.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Json* a, const Json* b) { return order_key(*a) > order_key(*b); });

  auto label_of = [](const Json* row) -> std::string {
    if (!row->is_object()) return "";
    const auto it = row->find(LABEL);
    return it != row->end() && it->is_string() ? it->get<std::string>() : "";
  };
  for (const Json* row : ordered) {
    if (!row->is_object()) continue;
    const auto it = row->find(MIN_PCT);
    double threshold = 0.0;  // an absent threshold counts 0
    if (it != row->end()) {
      // A threshold that is present but not numeric sorts as 0 yet is passed over here, unlike an
      // absent one, which does count as 0.
      if (!json_is_numeric(*it)) continue;
      threshold = json_to_double(*it, 0.0);
    }
    // No rounding takes place: on the A-F preset 89.5 fails 90, passes 80 and gives "B".
    if (*pct >= threshold) return label_of(row);
  }
  // Below every threshold the last row in sorted order still supplies the label, so -5 on the A-F
  // preset gives "F". A NaN percentage ends here too, as its comparisons are all false.
  return label_of(ordered.back());
}

ScoreTier score_tier(double percent) {
  // Without this test NaN would fail both comparisons and come out as low.
  if (std::isnan(percent)) return ScoreTier::mid;
  if (percent >= HIGH_TIER_PERCENT) return ScoreTier::high;
  if (percent >= MID_TIER_PERCENT) return ScoreTier::mid;
  return ScoreTier::low;
}

ScoreTier score_tier(const Json& percent) {
  // Null and text, even "85", give the middle tier instead of being converted.
  if (!percent.is_number()) return ScoreTier::mid;
  return score_tier(percent.get<double>());
}

const char* tier_name(ScoreTier tier) {
  switch (tier) {
    case ScoreTier::high: return "high";
    case ScoreTier::low: return "low";
    // Mid leaves the switch and shares the final return with any value outside the enumerators.
    case ScoreTier::mid: break;
  }
  return "mid";
}

std::string grade_tier(double percent) { return tier_name(score_tier(percent)); }

std::string grade_tier(const Json& percent) { return tier_name(score_tier(percent)); }

}  // namespace penrova
