/*
 * Keeps the current suggestions as an ordered list of labelled criteria, next to the names offered
 * so far. The label is the key, so text from labels() must come back unchanged to find() or
 * take(). Taking a suggestion removes it from the list but leaves its name among those offered.
 */
#include "penrova/rubrics/suggestions.h"

#include <algorithm>

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"

namespace penrova {

std::string suggestion_label(const DraftCriterion& suggestion) {
  return suggestion.name + "  (" + format_short(suggestion.max_points) + " pts)";
}

std::string suggestion_hint(const DraftCriterion& suggestion) {
  std::string description = suggestion.description;
  if (text::length(description) > SUGGESTION_HINT_CHARS)
    description = text::left(description, SUGGESTION_HINT_CHARS) + "…";
  return suggestion.name + " — " + description;
}

void SuggestionSet::reset() {
  set_.clear();
  offered_.clear();
}

void SuggestionSet::offer(const std::vector<DraftCriterion>& suggestions) {
  set_.clear();
  for (const DraftCriterion& s : suggestions) {
    // The label joins name and points, so "Style" at 5 and at 10 points are two entries, while an
    // exact repeat replaces the earlier criterion.
    const std::string label = suggestion_label(s);
    auto same = std::find_if(set_.begin(), set_.end(), [&](const auto& entry) { return entry.first == label; });
    if (same != set_.end())
      same->second = s;
    else
      set_.emplace_back(label, s);
    offered_.push_back(s.name);
  }
}

std::vector<std::string> SuggestionSet::labels() const {
  std::vector<std::string> out;
  for (const auto& entry : set_) out.push_back(entry.first);
  return out;
}

// The pointer refers into the set, so do not keep it across offer(), take() or reset().
const DraftCriterion* SuggestionSet::find(const std::string& label) const {
  for (const auto& entry : set_)
    if (entry.first == label) return &entry.second;
  return nullptr;
}

std::optional<DraftCriterion> SuggestionSet::take(const std::string& label) {
  auto it = std::find_if(set_.begin(), set_.end(), [&](const auto& entry) { return entry.first == label; });
  if (it == set_.end()) return std::nullopt;
  // Copied before the erase, which invalidates the iterator.
  DraftCriterion out = it->second;
  set_.erase(it);
  return out;
}

}  // namespace penrova
