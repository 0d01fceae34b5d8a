// The queue list of the grading pages, as data: what each row says and which
// actions it offers. The page only turns this into widgets.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "penrova/queue/queue_manager.h"

namespace penrova {

inline constexpr std::size_t MAX_QUEUE_ROWS = 40;
inline constexpr const char* EMPTY_QUEUE_TEXT = "Nothing queued yet — capture a photo to get started.";

/// The colour a status word is shown in (the page maps it to a theme token).
enum class StatusTone { muted, harbor, success, danger };

struct StatusLabel {
  std::string text;
  StatusTone tone;
};

/// "pending" → "Pending", "grading" → "Grading…", "done" → "Done", "error" →
/// "Error"; any other stored status shows its own text, muted.
StatusLabel status_label(const QueueItem& item);

enum class RowKind { done, error, waiting };

struct QueueRow {
  std::string id;
  std::string title;  // name · class · n pages
  StatusLabel status;
  RowKind kind = RowKind::waiting;
  bool has_result = false;
  std::string score;       // done with a result: "Score: a / b"
  std::string history_id;  // done: the entry to open in History (may be empty)
  std::string flags;       // done: what the teacher should check, "" when nothing
  std::string error;       // error: the message
  std::string retry_note;  // waiting: the attempt line, empty when not retrying
};

struct QueueView {
  std::string summary;
  std::vector<QueueRow> rows;  // newest first, at most MAX_QUEUE_ROWS
  std::size_t hidden = 0;
  std::string hidden_line;  // empty when nothing is hidden
};

/// Pages of an item: `image_paths`, or a lone `image_path` counting as one.
std::size_t item_page_count(const QueueItem& item);

std::string queue_summary(const std::map<QueueStatus, int>& counts);
QueueRow queue_row(const QueueItem& item);
QueueView queue_view(const std::vector<QueueItem>& items, const std::map<QueueStatus, int>& counts);

/// The ids of the items a "Cancel queue" would cancel (pending or grading).
std::vector<std::string> unfinished_item_ids(const std::vector<QueueItem>& items);
std::string cancel_queue_question(std::size_t n);

/// The warning the queue list shows while the queue file cannot be written:
/// "Can't save the grading queue: {reason}. Papers finished since {HH:MM}
/// will be checked again after a restart."
std::string queue_save_warning(const QueueSaveProblem& problem);
std::string cancelled_caption(std::size_t n);

inline constexpr const char* GRADE_AGAIN_TOOLTIP =
    "Marks this paper again from the same pages. The new score replaces this one in History "
    "and the gradebook — the old score is kept on the record so you can compare.";

}  // namespace penrova
