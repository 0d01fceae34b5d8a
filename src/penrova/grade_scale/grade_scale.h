// Grade scales: rows of `min_pct` and `label` turning a percentage into a
// letter, a level or a band. A scale is a JSON array so Settings can store the
// rows exactly as the teacher entered them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "penrova/foundation/json_io.h"

namespace penrova {

using GradeScale = Json;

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

/// The label of the highest row whose threshold the percentage reaches; below
/// every threshold, the lowest row's label. Empty for an absent percentage or
/// an empty scale. Rows may be in any order.
std::string percent_to_label(std::optional<double> pct, const GradeScale& scale);

}  // namespace penrova
