/*
 * Turns queue items, which are JSON records, into the rows, counts and messages the queue list
 * shows. queue_view is the entry point for the list: it summarises the counts and calls queue_row
 * for the items at the end of the queue, up to a limit. Each row's status decides whether it
 * carries a score, an error or a retry note. Missing or mistyped fields fall back to neutral text,
 * so an incomplete item still gets a row.
 */
#include "penrova/capture/queue_rows.h"

#include "penrova/capture/capture_texts.h"
#include "penrova/foundation/numbers.h"

namespace penrova {

namespace {

std::string score_part(const Json& result, const char* key) {
  auto it = result.find(key);
  // A missing or non-numeric score shows as "?", so a partial result still reads as "Score: ? /
  // 20".
  if (it == result.end() || !json_is_numeric(*it)) return "?";
  return format_json_number(*it);
}

}  // namespace

StatusLabel status_label(const std::string& status) {
  if (status == STATUS_PENDING) return {"Pending", StatusTone::muted};
  if (status == STATUS_GRADING) return {"Grading…", StatusTone::harbor};
  if (status == STATUS_DONE) return {"Done", StatusTone::success};
  if (status == STATUS_ERROR) return {"Error", StatusTone::danger};
  // An unknown status is shown as stored instead of being hidden.
  return {status, StatusTone::muted};
}

std::size_t item_page_count(const QueueItem& item) {
  if (item.is_object()) {
    auto it = item.find("image_paths");
    // A non-empty image_paths array takes precedence; otherwise a single image_path counts as one
    // page, and an item with neither has 0.
    if (it != item.end() && it->is_array() && !it->empty()) return it->size();
    if (!json_text_member(item, "image_path").empty()) return 1;
  }
  return 0;
}

std::string queue_summary(const std::map<std::string, int>& counts) {
  auto count = [&](const char* status) {
    // A status absent from the map counts as 0, so all four figures appear even for an empty
    // queue.
    auto it = counts.find(status);
    return std::to_string(it == counts.end() ? 0 : it->second);
  };
  return count(STATUS_PENDING) + " pending · " + count(STATUS_GRADING) + " grading · " + count(STATUS_DONE) +
         " done · " + count(STATUS_ERROR) + " error";
}

QueueRow queue_row(const QueueItem& item) {
  QueueRow row;
  row.id = json_text_member(item, "id");
  const std::string status = json_text_member(item, "status");
  row.status = status_label(status);

  std::string name = json_text_member(item, "student_name");
  if (name.empty()) {
    // Detection can only still be pending while the item is unfinished; a done or failed item
    // without a name reads "(no name)" even with auto-detection on.
    const bool working = status == STATUS_PENDING || status == STATUS_GRADING;
    name = json_bool_member(item, "auto_detect_name") && working ? "(detecting name…)" : "(no name)";
  }
  row.title = name;
  const std::string class_name = json_text_member(item, "class_name");
  if (!class_name.empty()) row.title += "  ·  " + class_name;
  const std::size_t pages = item_page_count(item);
  if (pages > 1) row.title += "  ·  " + std::to_string(pages) + " pages";

  if (status == STATUS_DONE) {
    row.kind = RowKind::done;
    auto it = item.find("result");
    // The score needs a result object; without one the row is still of the done kind, only with no
    // score.
    if (it != item.end() && it->is_object()) {
      row.has_result = true;
      row.score = "Score: " + score_part(*it, "total_awarded") + " / " + score_part(*it, "total_possible");
    }
    row.history_id = json_text_member(item, "history_entry_id");
  } else if (status == STATUS_ERROR) {
    row.kind = RowKind::error;
    row.error = json_text_member(item, "error");
    if (row.error.empty()) row.error = "Unknown error";
  } else {
    // Pending, grading and unknown statuses all end up here.
    row.kind = RowKind::waiting;
    auto it = item.find("retry_attempt");
    if (it != item.end() && it->is_number_integer()) {
      // The stored number is one behind the attempt shown: retry_attempt 1 gives "Attempt 2". An
      // item without an integer there gets no note.
      row.retry_note = "Attempt " + std::to_string(it->get<long long>() + 1) +
                       " — the last try didn't get through (network or rate limit). Waiting, "
                       "then trying again.";
    }
  }
  return row;
}

QueueView queue_view(const std::vector<QueueItem>& items, const std::map<std::string, int>& counts) {
  QueueView view;
  view.summary = queue_summary(counts);
  // Walking from the back puts the last items of the queue first and leaves the earliest ones
  // hidden once MAX_QUEUE_ROWS is reached.
  for (auto it = items.rbegin(); it != items.rend() && view.rows.size() < MAX_QUEUE_ROWS; ++it) {
    view.rows.push_back(queue_row(*it));
  }
  // The rows never outnumber the items, so this unsigned subtraction can't wrap; three items over
  // the limit give 3.
  view.hidden = items.size() - view.rows.size();
  if (view.hidden > 0) {
    view.hidden_line = "…and " + std::to_string(view.hidden) +
                       " more not shown here. The counts above cover all of them, and every "
                       "graded paper is in History.";
  }
  return view;
}

std::vector<std::string> unfinished_item_ids(const std::vector<QueueItem>& items) {
  std::vector<std::string> ids;
  for (const QueueItem& item : items) {
    const std::string status = json_text_member(item, "status");
    // Items being graded count as unfinished too, not just those still waiting.
    if (status == STATUS_PENDING || status == STATUS_GRADING) ids.push_back(json_text_member(item, "id"));
  }
  return ids;
}

std::string cancel_queue_question(std::size_t n) {
  // The verb follows the count: 1 gives "has", while 0 and 2 give "have".
  return "Cancel " + std::to_string(n) + " submission" + plural_s(n) + " that " + (n == 1 ? "has" : "have") +
         " not finished grading?\n\nAnything already graded stays in History and the gradebook.";
}

std::string cancelled_caption(std::size_t n) {
  return "Cancelled " + std::to_string(n) + " submission" + plural_s(n) + ".";
}

}  // namespace penrova
