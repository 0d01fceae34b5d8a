// Reading history entries for views that show them: the earlier results a
// regrade kept, and the newest few entries straight from the folder so a
// list can show its top rows before the whole history has been read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "penrova/storage/grading_result.h"
#include "penrova/storage/history_entry.h"

namespace penrova {

/// A score a regrade replaced, with when it had been given ("" when unknown).
struct EarlierResult {
  GradingResult result;
  std::string timestamp;
};

/// The entry's earlier results, the most recent first; items that are not
/// objects are left out.
std::vector<EarlierResult> earlier_results(const HistoryEntry& entry);

/// The first `count` entries list_history would give, read without reading
/// the rest: the folder is listed, and only the newest files are opened.
/// Damaged files are skipped as the listing skips them.
std::vector<HistoryEntry> newest_history_entries(std::size_t count);

}  // namespace penrova
