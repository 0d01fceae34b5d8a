// Question types and match strategies of answer-key questions, with the labels
// the editor shows. The stored words are the identifiers; labels are separate.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace penrova {

struct ChoiceLabel {
  std::string_view value;
  std::string_view label;
};

inline constexpr std::string_view DEFAULT_QUESTION_TYPE = "short_answer";
inline constexpr std::string_view DEFAULT_MATCH_STRATEGY = "idea";

inline constexpr std::array<std::string_view, 6> QUESTION_TYPES = {"multiple_choice", "fill_blank",   "unscramble",
                                                                   "reorder",         "short_answer", "other"};

inline constexpr std::array<ChoiceLabel, 6> QUESTION_TYPE_LABELS = {{
    {"multiple_choice", "Multiple choice"},
    {"fill_blank", "Fill in the blank"},
    {"unscramble", "Word unscramble"},
    {"reorder", "Sentence reorder"},
    {"short_answer", "Short / open answer"},
    {"other", "Other"},
}};

/// The strategy a question type usually takes: guidance for the model when it
/// classifies questions, not a rule the records enforce.
inline constexpr std::array<ChoiceLabel, 6> QUESTION_TYPE_USUAL_STRATEGY = {{
    {"multiple_choice", "exact"},
    {"fill_blank", "exact"},
    {"unscramble", "exact"},
    {"reorder", "idea"},
    {"short_answer", "idea"},
    {"other", "idea"},
}};

inline constexpr std::array<std::string_view, 2> MATCH_STRATEGIES = {"exact", "idea"};

inline constexpr std::array<ChoiceLabel, 2> MATCH_STRATEGY_LABELS = {{
    {"exact", "Exact match"},
    {"idea", "Meaning match"},
}};

/// The label of a question type; an identifier not in the table is returned unchanged.
std::string question_type_label(std::string_view type);
/// The identifier for a label shown in the editor; DEFAULT_QUESTION_TYPE for an unknown label.
std::string question_type_from_label(std::string_view label);
/// The usual strategy of a type; DEFAULT_MATCH_STRATEGY for an unknown type.
std::string usual_match_strategy(std::string_view type);

/// The label of a strategy; an identifier not in the table is returned unchanged.
std::string match_strategy_label(std::string_view strategy);
/// The identifier for a label; DEFAULT_MATCH_STRATEGY for an unknown label.
std::string match_strategy_from_label(std::string_view label);

}  // namespace penrova
