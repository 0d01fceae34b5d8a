/*
 * Follows regrades from queue item to entry: a pair stays in pending_ until take_finished, given
 * the queue's current items, removes it and hands back the entry id.
 */
#include "penrova/history/pending_regrades.h"

#include <unordered_map>

#include "penrova/foundation/text.h"
#include "penrova/history/history_texts.h"

namespace penrova::history_view {

bool PendingRegrades::waits_for_entry(const std::string& entry_id) const {
  // The map is keyed by item id, so finding an entry means a scan. An entry with two queued items
  // is waited for until both are gone.
  for (const auto& [item, entry] : pending_)
    if (entry == entry_id) return true;
  return false;
}

std::vector<std::string> PendingRegrades::take_finished(const std::vector<QueueItem>& items) {
  std::unordered_map<std::string, const QueueItem*> by_id;
  // The pointers refer into `items` and are used only within this call.
  for (const QueueItem& item : items) by_id.emplace(item.id(), &item);
  std::vector<std::string> finished;
  for (auto it = pending_.begin(); it != pending_.end();) {
    const auto found = by_id.find(it->first);
    // The end() test must come first, as a missing item has nothing to dereference.
    if (found == by_id.end() || !found->second->is_unfinished()) {
      finished.push_back(it->second);
      // erase returns the next position, which is why the loop header does not advance.
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  return finished;
}

std::string transcription_refusal(const std::string& text) {
  return text::trim(text).empty() ? BLANK_TRANSCRIPTION_TEXT : std::string();
}

}  // namespace penrova::history_view
