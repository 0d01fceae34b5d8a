// The fixed behaviours a teacher can award or deduct points for, in the order
// the award dialog offers them. There is no editor for them.
#pragma once

#include <array>

namespace penrova {

struct BehaviorPreset {
  const char* label;
  int points;  // positive for an award, negative for a deduction
};

inline constexpr std::array<BehaviorPreset, 5> POSITIVE_BEHAVIORS = {{
    {"On task", 1},
    {"Great participation", 2},
    {"Helped a classmate", 2},
    {"Improved effort", 2},
    {"Homework complete", 1},
}};

inline constexpr std::array<BehaviorPreset, 4> NEGATIVE_BEHAVIORS = {{
    {"Off task", -1},
    {"Disruptive", -2},
    {"Missing homework", -1},
    {"Unprepared for class", -1},
}};

}  // namespace penrova
