// What a batch's finished papers come to: their History entries, the class
// most of them were filed under, and the counts of the summary.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "penrova/storage/history_entry.h"
#include "penrova/storage/queue_item.h"

namespace penrova {

using HistoryLookup = std::function<std::optional<HistoryEntry>(const std::string& id)>;

/// The entries of the items that have one, in the items' order; ids whose
/// entry is gone are left out.
std::vector<HistoryEntry> history_entries_of(const std::vector<QueueItem>& items, const HistoryLookup& lookup);

/// The trimmed non-empty class name most entries carry; a tie goes to the one
/// met first. Empty when none has a class name.
std::string dominant_class_name(const std::vector<HistoryEntry>& entries);

/// The items of one batch, in queue order.
std::vector<QueueItem> batch_items(const std::vector<QueueItem>& items, const std::string& batch_id);

/// The items that are done and have a History entry ("Export to Excel").
std::vector<QueueItem> exportable_items(const std::vector<QueueItem>& items);

int count_status(const std::vector<QueueItem>& items, QueueStatus status);

}  // namespace penrova
