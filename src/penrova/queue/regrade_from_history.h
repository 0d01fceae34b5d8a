// Grading a stored paper again: the queue item built from a history entry,
// its rubric or answer key read fresh from disk so edits made since it was
// graded apply, its result set to replace the entry under the same id. Only
// the files of this folder include it.
#pragma once

#include <optional>
#include <string>

#include "penrova/queue/queue_services.h"
#include "penrova/storage/queue_item.h"

namespace penrova {

/// Grades the entry's pages again. nullopt when refused: the entry is
/// missing or damaged, it has no pages or one is gone from disk, or its
/// rubric or answer key cannot be loaded.
std::optional<QueueItem> regrade_item_from_pages(const QueueServices& services, const std::string& entry_id);

/// Grades `transcription` (a text the teacher corrected) instead of reading
/// the pages again, so they need not still be on disk; the entry is marked
/// as graded from the teacher's text. nullopt when refused: the text is
/// blank, the entry is missing or damaged, or its rubric or answer key is gone.
std::optional<QueueItem> regrade_item_from_text(const QueueServices& services, const std::string& entry_id,
                                                const std::string& transcription);

}  // namespace penrova
