// The regrades the History page started and is waiting for: which queue item
// regrades which entry, and which of them the queue has since finished.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "penrova/storage/queue_item.h"

namespace penrova::history_view {

class PendingRegrades {
 public:
  void add(const std::string& item_id, const std::string& entry_id) { pending_[item_id] = entry_id; }
  bool empty() const { return pending_.empty(); }
  std::size_t size() const { return pending_.size(); }
  bool waits_for_entry(const std::string& entry_id) const;

  /// Removes the regrades whose item is gone from `items` or is neither
  /// pending nor grading, and returns their entry ids.
  std::vector<std::string> take_finished(const std::vector<QueueItem>& items);

 private:
  std::map<std::string, std::string> pending_;  // queue item id -> entry id
};

/// Why text typed over a transcription cannot be graded ("" when it can):
/// text with nothing but white space is refused.
std::string transcription_refusal(const std::string& text);

}  // namespace penrova::history_view
