/*
 * Tracks the current page and the trail behind it.
 */
#include "penrova/shell/back_history.h"

namespace penrova {

void BackHistory::navigate(const std::string& key, bool remember) {
  if (remember && !current_.empty() && current_ != key) {
    entries_.push_back(current_);
    if (entries_.size() > MAX_ENTRIES) entries_.erase(entries_.begin(), entries_.end() - MAX_ENTRIES);
  }
  current_ = key;
}

std::optional<std::string> BackHistory::back() {
  if (entries_.empty()) return std::nullopt;
  std::string key = std::move(entries_.back());
  entries_.pop_back();
  // Not remembered: pushing the page being left would make repeated back steps bounce between two
  // pages.
  navigate(key, false);
  return key;
}

}  // namespace penrova
