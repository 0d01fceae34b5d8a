// History entries as stored documents, so a test builds and reads exactly
// what the store writes, members and order included.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "penrova/foundation/json_io.h"
#include "penrova/storage/stores.h"

namespace penrova::testing {

/// Saves a document as a history entry; `doc` gets its id as the store set it.
inline std::string save_entry(Json& doc) {
  HistoryEntry entry(doc);
  const std::string id = save_history_entry(entry);
  doc = entry.document();
  return id;
}

/// The stored entry's document, or nullopt.
inline std::optional<Json> stored_entry(const std::string& id) {
  auto entry = load_history_entry(id);
  return entry ? std::optional<Json>(entry->document()) : std::nullopt;
}

/// Every listed entry's document, newest first.
inline std::vector<Json> stored_history() {
  std::vector<Json> docs;
  for (const auto& entry : list_history()) docs.push_back(entry.document());
  return docs;
}

}  // namespace penrova::testing
