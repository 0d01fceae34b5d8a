/*
 * Turns queue items and their counts into plain text and values for display, without changing the
 * items. queue_view is the widest entry: it puts queue_summary on top and calls queue_row for the
 * newest items, which in turn uses status_label and item_page_count. The counts are passed in
 * apart from the items, so the summary does not depend on how many rows are shown. The remaining
 * functions supply the ids and wording for cancelling and the warning about a failed save.
 */
#include "penrova/queue/queue_rows.h"

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"

namespace penrova {

namespace {

std::string score_part(const Json& value) { return format_score(value); }

}  // namespace

StatusLabel status_label(const QueueItem& item) {
  const std::optional<QueueStatus> status = item.status();
  if (!status) return {item.status_text(), StatusTone::muted};
  // There is no default case, so a compiler that checks switches can point out a status added
  // later; the return after it covers a value outside the four.
  switch (*status) {
    case QueueStatus::pending: return {"Pending", StatusTone::muted};
    case QueueStatus::grading: return {"Grading…", StatusTone::harbor};
    case QueueStatus::done: return {"Done", StatusTone::success};
    case QueueStatus::error: return {"Error", StatusTone::danger};
  }
  return {item.status_text(), StatusTone::muted};
}

std::size_t item_page_count(const QueueItem& item) { return item.pages().size(); }

// A status absent from the map is shown as 0, so the line has the same parts in the same order
// whatever the map holds.
std::string queue_summary(const std::map<QueueStatus, int>& counts) {
  std::vector<std::string> parts;
  for (QueueStatus status : ALL_QUEUE_STATUSES) {
    auto it = counts.find(status);
    parts.push_back(std::to_string(it == counts.end() ? 0 : it->second) + " " + std::string(queue_status_text(status)));
  }
  return text::join(parts, " · ");
}

QueueRow queue_row(const QueueItem& item) {
  QueueRow row;
  row.id = item.id();
  const std::optional<QueueStatus> status = item.status();
  row.status = status_label(item);

  std::string name = item.student_name();
  // A missing name counts as still being detected only while the item is unfinished; a done or
  // failed item without one shows "(no name)".
  if (name.empty()) name = item.auto_detect_name() && item.is_unfinished() ? "(detecting name…)" : "(no name)";
  row.title = name;
  const std::string class_name = item.class_name();
  if (!class_name.empty()) row.title += "  ·  " + class_name;
  const std::size_t pages = item_page_count(item);
  if (pages > 1) row.title += "  ·  " + std::to_string(pages) + " pages";

  if (status == QueueStatus::done) {
    row.kind = RowKind::done;
    // A done item may lack a result: has_result then stays false and score and flags stay empty,
    // but the history id is still filled in.
    if (const std::optional<GradingResult> result = item.result()) {
      row.has_result = true;
      row.score = "Score: " + score_part(result->total_awarded()) + " / " + score_part(result->total_possible());
      row.flags = text::trim(result->flags());
    }
    row.history_id = item.history_entry_id();
  } else if (status == QueueStatus::error) {
    row.kind = RowKind::error;
    row.error = item.error();
    if (row.error.empty()) row.error = "Unknown error";
  } else {
    // Pending and grading items come here, and so does an unrecognised status, since an empty
    // optional equals neither value above.
    row.kind = RowKind::waiting;
    if (const std::optional<int> attempt = item.retry_attempt()) {
      // The stored number is that of the try that failed, so the next one is shown: a stored 1
      // reads "Attempt 2".
      row.retry_note = "Attempt " + std::to_string(*attempt + 1) +
                       " — the last try didn't get through (network or rate limit). Waiting, "
                       "then trying again.";
    }
  }
  return row;
}

QueueView queue_view(const std::vector<QueueItem>& items, const std::map<QueueStatus, int>& counts) {
  QueueView view;
  view.summary = queue_summary(counts);
  // Walks from the back, where the newest items are, and stops at the row limit. With 45 items the
  // last 40 get rows and the oldest five are hidden.
  for (auto it = items.rbegin(); it != items.rend() && view.rows.size() < MAX_QUEUE_ROWS; ++it) {
    view.rows.push_back(queue_row(*it));
  }
  // Cannot wrap below zero, because each row comes from one item.
  view.hidden = items.size() - view.rows.size();
  if (view.hidden > 0) {
    view.hidden_line = "…and " + std::to_string(view.hidden) +
                       " more not shown here. The counts above cover all of them, and every "
                       "graded paper is in History.";
  }
  return view;
}

// Goes through the full list it is given, not the capped rows, so items hidden from view are
// included.
std::vector<std::string> unfinished_item_ids(const std::vector<QueueItem>& items) {
  std::vector<std::string> ids;
  for (const QueueItem& item : items) {
    if (item.is_unfinished()) ids.push_back(item.id());
  }
  return ids;
}

std::string queue_save_warning(const QueueSaveProblem& problem) {
  // The time of day the last good copy of the queue was left behind.
  const std::size_t t = problem.since.find('T');
  // Takes the five characters after the "T", so a time part of 14:05:09 gives "14:05"; text
  // without a "T" is shown whole.
  const std::string time = t == std::string::npos ? problem.since : problem.since.substr(t + 1, 5);
  return "Can't save the grading queue: " + problem.reason + ". Papers finished since " + time +
         " will be checked again after a restart.";
}

// The verb follows the count as the noun does: "1 submission that has", "3 submissions that have".
std::string cancel_queue_question(std::size_t n) {
  return "Cancel " + std::to_string(n) + " submission" + plural_s(n) + " that " + (n == 1 ? "has" : "have") +
         " not finished grading?\n\nAnything already graded stays in History and the gradebook.";
}

std::string cancelled_caption(std::size_t n) {
  return "Cancelled " + std::to_string(n) + " submission" + plural_s(n) + ".";
}

}  // namespace penrova
