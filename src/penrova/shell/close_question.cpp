/*
 * Words the question shown before closing, from up to two sentences on the work under way and a
 * fixed ending.
 */
#include "penrova/shell/close_question.h"

#include <algorithm>

namespace penrova {

std::optional<std::string> close_while_busy_text(const std::vector<QueueItem>& items, bool reading_files) {
  const auto unfinished =
      std::count_if(items.begin(), items.end(), [](const QueueItem& item) { return item.is_unfinished(); });
  if (unfinished == 0 && !reading_files) return std::nullopt;
  std::string text;
  if (unfinished > 0)
    text = unfinished == 1 ? "1 paper is still being graded or waiting to be graded."
                           : std::to_string(unfinished) + " papers are still being graded or waiting to be graded.";
  // The space is added only after a sentence about papers, so when just a file is being read the
  // text has no leading blank.
  if (reading_files) text += std::string(text.empty() ? "" : " ") + "A file is still being read into papers.";
  text += " If you close now, they carry on where they stopped the next time you start the app.";
  return text;
}

}  // namespace penrova
