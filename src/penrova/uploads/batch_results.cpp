/*
 * Small read-only passes over queue items and History entries that the uploader uses to pick a
 * batch's papers, gather their entries and count them for its summary. Lists come back as new
 * vectors in the order of the input, and empty input gives an empty result or 0.
 */
#include "penrova/uploads/batch_results.h"

#include <algorithm>
#include <utility>

#include "penrova/foundation/text.h"

namespace penrova {

std::vector<HistoryEntry> history_entries_of(const std::vector<QueueItem>& items, const HistoryLookup& lookup) {
  std::vector<HistoryEntry> entries;
  for (const QueueItem& item : items) {
    const std::string id = item.history_entry_id();
    if (id.empty()) continue;
    // A lookup without a result is skipped silently, so the result can be shorter than items.
    if (std::optional<HistoryEntry> entry = lookup(id)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::string dominant_class_name(const std::vector<HistoryEntry>& entries) {
  // A vector rather than a map keeps the first-met order that settles ties.
  std::vector<std::pair<std::string, int>> counts;  // in order of first appearance
  for (const HistoryEntry& entry : entries) {
    const std::string name = text::trim(entry.class_name());
    if (name.empty()) continue;
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == name; });
    if (it == counts.end())
      counts.emplace_back(name, 1);
    else
      ++it->second;
  }
  std::string best;
  int best_count = 0;
  for (const auto& [name, count] : counts) {
    // Strictly greater, so with Biology 2 and Physics 2 the one met first stays; no named entry
    // leaves best empty.
    if (count > best_count) {
      best = name;
      best_count = count;
    }
  }
  return best;
}

std::vector<QueueItem> batch_items(const std::vector<QueueItem>& items, const std::string& batch_id) {
  std::vector<QueueItem> out;
  for (const QueueItem& item : items)
    if (item.batch_id() == batch_id) out.push_back(item);
  return out;
}

std::vector<QueueItem> exportable_items(const std::vector<QueueItem>& items) {
  std::vector<QueueItem> out;
  for (const QueueItem& item : items)
    if (item.status() == QueueStatus::done && !item.history_entry_id().empty()) out.push_back(item);
  return out;
}

int count_status(const std::vector<QueueItem>& items, QueueStatus status) {
  return static_cast<int>(
      std::count_if(items.begin(), items.end(), [status](const QueueItem& i) { return i.status() == status; }));
}

}  // namespace penrova
