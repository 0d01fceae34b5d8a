/*
 * Turns counts, file names and error messages into the wording a teacher reads while files are
 * read, graded and exported. The functions keep nothing between calls, so they can be called in
 * any order; only large_file_question also decides whether there is anything to say.
 */
#include "penrova/uploads/upload_texts.h"

#include <algorithm>
#include <cstdio>

#include "penrova/capture/capture_texts.h"
#include "penrova/foundation/text.h"

namespace penrova {

std::string file_problem(const std::string& file_name, const std::string& message) {
  return file_name + ": " + message;
}

std::string spreadsheet_problem(const std::string& message) { return "Couldn't write the spreadsheet: " + message; }

std::string grading_so_far_caption(std::size_t papers) {
  return "Grading " + std::to_string(papers) + " student" + plural_s(papers) +
         " so far — reading the next one as each finishes.";
}

// `done` counts finished pages, so the page shown is the one after it: 0 of 5 gives page 1. The
// cap keeps 5 of 5 at page 5, not 6.
std::string reading_pages_caption(const std::string& file_name, int done, int total) {
  return "Reading " + file_name + ": page " + std::to_string(std::min(done + 1, total)) + " of " +
         std::to_string(total) + "…";
}

std::string finished_reading_caption(std::size_t papers) {
  return "Finished " + std::to_string(papers) + " submission" + plural_s(papers) + " from the uploaded file(s).";
}

// With nothing queued, the text is the problems alone, a blank line between them.
std::string unreadable_files_text(const std::vector<std::string>& problems, std::size_t queued) {
  std::string text = text::join(problems, "\n\n");
  if (queued > 0) text += "\n\n" + std::to_string(queued) + " submission(s) were graded.";
  return text;
}

// Hour and minute run together because Windows forbids a colon in file names: 09:07 becomes 0907.
std::string proposed_results_name(const clock::LocalDateTime& at) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d%02d", at.year, at.month, at.day, at.hour, at.minute);
  return std::string("Results ") + stamp + ".xlsx";
}

std::string results_saved_text(std::size_t results, const std::string& path) {
  return std::to_string(results) + " result" + plural_s(results) + " written to:\n" + path;
}

std::optional<std::string> large_file_question(const std::string& file_name, int pages, int pages_per_student,
                                               bool split_by_student) {
  // Rounds up, since a short last run is still a paper: 31 pages at 2 each give (31 + 1) / 2 = 16.
  // A fixed page count wins over splitting by name, where one paper per page is the upper bound.
  const long long papers = pages_per_student > 0
                               ? (static_cast<long long>(pages) + pages_per_student - 1) / pages_per_student
                           : split_by_student ? pages
                                              : 1;
  // Both limits are inclusive, and passing either one is enough to ask.
  if (papers <= MAX_PAPERS_UNASKED && pages <= MAX_PAGES_UNASKED) return std::nullopt;
  return file_name + " has " + std::to_string(pages) + " pages — that is about " + std::to_string(papers) +
         (papers == 1 ? " paper" : " papers") + ". Grade them all?";
}

}  // namespace penrova
