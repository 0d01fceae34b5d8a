// What closing the window says while work is under way: how many papers are
// still grading or waiting and that they carry on at the next start.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "penrova/storage/queue_item.h"

namespace penrova {

inline constexpr const char* CLOSE_WHILE_BUSY_TITLE = "Papers still in progress";
inline constexpr const char* CLOSE_ANYWAY_LABEL = "Close";
inline constexpr const char* KEEP_OPEN_LABEL = "Keep open";

/// Nothing when no paper is unfinished and no file is being read; otherwise
/// the question's text.
std::optional<std::string> close_while_busy_text(const std::vector<QueueItem>& items, bool reading_files);

}  // namespace penrova
