// Grade scales: rows of `min_pct` and `label` turning a percentage into a
// letter, a level or a band. A scale keeps the list it was read from, so the
// rows the teacher entered are stored back exactly as they were.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penrova/foundation/json_io.h"

namespace penrova {

/// One row of a scale as stored.
struct GradeScaleRow {
  Json min_pct;       // null when absent; presets hold whole numbers, Settings real ones
  std::string label;  // "" when absent or not text
};

/// One row as the teacher enters it in Settings.
struct EnteredGradeRow {
  std::string label;
  double min_pct = 0.0;
};

class GradeScale {
 public:
  GradeScale() = default;  // no rows
  /// The stored rows; anything that is not a list counts as no rows.
  explicit GradeScale(Json rows);
  /// Whole-number thresholds, each row written threshold first (the presets' form).
  static GradeScale whole_rows(std::initializer_list<std::pair<int, const char*>> rows);
  /// Rows as Settings stores them: label first, thresholds as real numbers.
  static GradeScale entered(const std::vector<EnteredGradeRow>& rows);

  /// The list as stored.
  const Json& document() const { return rows_; }
  bool empty() const { return rows_.empty(); }
  /// The rows that are objects, in stored order.
  std::vector<GradeScaleRow> rows() const;

  bool operator==(const GradeScale& other) const = default;

 private:
  Json rows_ = Json::array();
};

inline constexpr const char* DEFAULT_PRESET_NAME = "Standard Letter Grades (A-F)";

struct GradeScalePreset {
  std::string name;
  GradeScale rows;  // highest threshold first, whole-number thresholds
};

/// The five presets, in the order Settings offers them.
const std::vector<GradeScalePreset>& grade_scale_presets();

/// A fresh copy of a preset's rows; nullopt for an unknown name.
std::optional<GradeScale> preset_scale(const std::string& name);

/// A fresh copy of the default preset's rows.
GradeScale default_scale();

/// How a score reads at a glance, whatever the scale's labels: the grading
/// rule behind the coloured grade badges.
enum class ScoreTier { high, mid, low };

inline constexpr double HIGH_TIER_PERCENT = 70;
inline constexpr double MID_TIER_PERCENT = 55;

/// high at HIGH_TIER_PERCENT and above, mid at MID_TIER_PERCENT and above,
/// else low; NaN gives mid.
ScoreTier score_tier(double percent);
/// As above for a stored value: anything that is not a number gives mid.
ScoreTier score_tier(const Json& percent);
/// "high", "mid" or "low".
const char* tier_name(ScoreTier tier);
/// The tier's name for a percentage: tier_name(score_tier(percent)).
std::string grade_tier(double percent);
std::string grade_tier(const Json& percent);

/// The label of the highest row whose threshold the percentage reaches; below
/// every threshold, the lowest row's label. Empty for an absent percentage or
/// an empty scale. Rows may be in any order.
std::string percent_to_label(std::optional<double> pct, const GradeScale& scale);

}  // namespace penrova
