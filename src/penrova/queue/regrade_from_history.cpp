#include "penrova/queue/regrade_from_history.h"

#include <exception>
#include <filesystem>
#include <vector>

#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"

namespace penrova {

namespace {

/// The stored entry, or nullopt when it is missing or cannot be read.
std::optional<HistoryEntry> load_entry_quietly(const QueueServices& services, const std::string& entry_id) {
  try {
    return services.load_history_entry(entry_id);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

/// What grading the entry's paper again needs, its rubric or answer key read
/// fresh from disk so edits made since it was graded apply; nullopt when the
/// entry names neither or the one it names is gone.
std::optional<EnqueueArgs> regrade_args(const QueueServices& services, const HistoryEntry& entry) {
  EnqueueArgs args;
  PaperSettings& paper = args.settings;
  try {
    const std::string key_id = entry.answer_key_id();
    const std::string rubric_id = entry.rubric_id();
    if (!key_id.empty()) {
      paper.target.answer_key = services.load_answer_key(key_id);
    } else if (!rubric_id.empty()) {
      paper.target.rubric = services.load_rubric(rubric_id);
    } else {
      return std::nullopt;
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  for (const auto& page : entry.pages()) args.image_paths.push_back(utf8_to_path(page));
  paper.student_name = entry.student_name();
  paper.class_id = entry.class_id();
  paper.class_name = entry.class_name();
  paper.assignment_name = entry.assignment_name();
  paper.weight_category = entry.weight_category();
  paper.auto_detect = false;
  paper.handwritten_only = entry.handwritten_only();
  paper.corrections = entry.corrections();
  args.source_name = paper.assignment_name;
  paper.skip_gradebook = entry.gradebook_excluded();
  return args;
}

/// Set before the item is visible to any worker, so the result replaces the entry.
QueueItem regrade_item(const QueueServices& services, const EnqueueArgs& args, const std::string& entry_id) {
  QueueItem item = make_queue_item(args, services);
  item.set_regrade_entry_id(entry_id);
  item.set_history_entry_id(entry_id);
  return item;
}

}  // namespace

std::optional<QueueItem> regrade_item_from_pages(const QueueServices& services, const std::string& entry_id) {
  const std::optional<HistoryEntry> entry = load_entry_quietly(services, entry_id);
  if (!entry) return std::nullopt;
  const std::vector<std::string> pages = entry->pages();
  if (pages.empty()) return std::nullopt;
  for (const auto& page : pages) {
    std::error_code ec;
    if (!std::filesystem::exists(utf8_to_path(page), ec)) return std::nullopt;
  }
  const std::optional<EnqueueArgs> args = regrade_args(services, *entry);
  if (!args) return std::nullopt;
  return regrade_item(services, *args, entry_id);
}

std::optional<QueueItem> regrade_item_from_text(const QueueServices& services, const std::string& entry_id,
                                                const std::string& transcription) {
  if (text::trim(transcription).empty()) return std::nullopt;
  const std::optional<HistoryEntry> entry = load_entry_quietly(services, entry_id);
  if (!entry) return std::nullopt;
  // The pages are not read again, so they need not still be on disk; the
  // entry keeps naming them.
  std::optional<EnqueueArgs> args = regrade_args(services, *entry);
  if (!args) return std::nullopt;
  args->source_text = transcription;
  QueueItem item = regrade_item(services, *args, entry_id);
  item.set_transcription_edited_by_teacher(true);
  return item;
}

}  // namespace penrova
