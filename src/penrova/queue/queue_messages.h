// The queue's words for the teacher: the notes added to a paper's flags and
// the message of a paper that failed every attempt.
#pragma once

#include <string>
#include <vector>

#include "penrova/storage/queue_item.h"

namespace penrova {

/// The notes explaining any doubt about the student's identity, in order.
std::vector<std::string> identity_notes(const QueueItem& item);

/// The report could not be filed at all ({message} is why).
std::string filing_note(const std::string& message);

/// The Word report failed ({reason} is why); whatever else was filed.
std::string report_failed_note(const std::string& reason);

/// The graded paper is in History, but a note about it could not be added there.
std::string note_not_in_history_note(const std::string& reason);

/// True when `flags` hold a note from filing_note or report_failed_note: the
/// paper's report did not reach the student's folder.
bool has_filing_note(const std::string& flags);

/// The last failure's message, a blank line, and the attempts sentence.
std::string all_attempts_failed(const std::string& last_message);

/// The queue file could not record the paper's entry id, so nothing was stored.
std::string queue_not_saved_message(const std::string& reason);

/// A page that cannot be read cannot fix itself: the paper fails at once.
std::string missing_page_message(std::size_t page_number, const std::string& path);

}  // namespace penrova
