/*
 * Translates between stored identifiers and editor labels by scanning small fixed tables from the
 * header. Unknown input never fails: an identifier without a label is shown as it is, while an
 * unknown label becomes a default identifier.
 */
#include "penrova/storage/question_types.h"

namespace penrova {
namespace {

template <std::size_t N>
std::string label_of(const std::array<ChoiceLabel, N>& table, std::string_view value) {
  for (const auto& row : table)
    if (row.value == value) return std::string(row.label);
  return std::string(value);
}

// The label must match exactly, including case: "exact match" is not "Exact match", so as a
// strategy it gives the fallback "idea".
template <std::size_t N>
std::string value_of(const std::array<ChoiceLabel, N>& table, std::string_view label, std::string_view fallback) {
  for (const auto& row : table)
    if (row.label == label) return std::string(row.value);
  return std::string(fallback);
}

}  // namespace

std::string question_type_label(std::string_view type) { return label_of(QUESTION_TYPE_LABELS, type); }

std::string question_type_from_label(std::string_view label) {
  return value_of(QUESTION_TYPE_LABELS, label, DEFAULT_QUESTION_TYPE);
}

std::string usual_match_strategy(std::string_view type) {
  // In this table the label field holds a strategy identifier, not display text: "fill_blank"
  // gives "exact".
  for (const auto& row : QUESTION_TYPE_USUAL_STRATEGY)
    if (row.value == type) return std::string(row.label);
  return std::string(DEFAULT_MATCH_STRATEGY);
}

std::string match_strategy_label(std::string_view strategy) { return label_of(MATCH_STRATEGY_LABELS, strategy); }

std::string match_strategy_from_label(std::string_view label) {
  return value_of(MATCH_STRATEGY_LABELS, label, DEFAULT_MATCH_STRATEGY);
}

}  // namespace penrova
