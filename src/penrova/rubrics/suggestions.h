// The criteria the AI service suggested for the rubric in the editor: the
// current set behind the suggestion menu, and every name offered since the
// last new rubric, which the next request asks the service to avoid.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penrova/rubrics/rubric_draft.h"

namespace penrova {

inline constexpr const char* NO_SUGGESTIONS_YET = "(none yet)";
inline constexpr const char* NO_SUGGESTIONS_LEFT = "(none left — ask again)";
inline constexpr const char* SUGGESTION_HINT =
    "Asks Ostrel what this rubric isn't measuring yet, based on its name, the criteria\n"
    "you already have, and the attached exam document. Ask again for a different set —\n"
    "it won't repeat anything it has already offered.";
inline constexpr const char* SUGGESTION_ASKING_HINT = "Asking Ostrel what this rubric is missing…";
inline constexpr const char* SUGGESTION_FAILED_HINT = "Couldn't get suggestions — see the message.";
inline constexpr const char* SUGGESTION_EMPTY_HINT =
    "Ostrel didn't come up with anything new this time — this rubric may already\n"
    "cover the ground. Try again after adding a name or attaching the exam document.";
inline constexpr const char* SUGGESTION_ALL_ADDED_HINT = "Added. Click \"Suggest criteria\" again for a different set.";
inline constexpr std::size_t SUGGESTION_HINT_CHARS = 180;

/// "{name}  ({points} pts)".
std::string suggestion_label(const DraftCriterion& suggestion);
/// "{name} — {description}", the description cut to 180 characters and "…".
std::string suggestion_hint(const DraftCriterion& suggestion);

class SuggestionSet {
 public:
  /// A new rubric: no set and no offered names.
  void reset();
  /// Replaces the set with `suggestions` (a non-empty list) and adds their
  /// names to the offered ones. A repeated label keeps its first place.
  void offer(const std::vector<DraftCriterion>& suggestions);
  /// The labels of the set, in order.
  std::vector<std::string> labels() const;
  const DraftCriterion* find(const std::string& label) const;
  /// Removes and returns the suggestion behind `label`.
  std::optional<DraftCriterion> take(const std::string& label);
  bool empty() const { return set_.empty(); }
  /// Every name offered since the last reset.
  const std::vector<std::string>& offered() const { return offered_; }

 private:
  std::vector<std::pair<std::string, DraftCriterion>> set_;
  std::vector<std::string> offered_;
};

}  // namespace penrova
