// The words an upload shows the teacher: captions, boxes and file names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "penrova/foundation/clock.h"

namespace penrova {

inline constexpr const char* READING_CAPTION = "Reading the uploaded file(s)…";
inline constexpr const char* NOTHING_READ_CAPTION = "Nothing could be read from those files.";
inline constexpr const char* UNREADABLE_FILES_TITLE = "Some files couldn't be read";
inline constexpr const char* NOTHING_TO_EXPORT_TITLE = "Nothing to export";
inline constexpr const char* NOTHING_FINISHED_TEXT =
    "No finished submissions in the queue yet. Grade some work first — or, if the queue has been cleared, open "
    "History, choose the class, assignment and dates, and press \u201cExport to Excel\u201d there.";
inline constexpr const char* NONE_GRADED_TEXT =
    "None of those submissions graded successfully, so there's nothing to put in a spreadsheet.";
/// Upload & Grade's own words where the shared grading column would speak of captures.
inline constexpr const char* UPLOAD_EMPTY_QUEUE_TEXT =
    "Nothing is grading yet \u2014 add files to the file queue and press Start grading.";
inline constexpr const char* UPLOAD_NAME_HINT = "Leave blank to read each student's name from their paper.";
inline constexpr const char* UPLOAD_FORM_NOTE =
    "The file queue doesn't use this form: each file is graded with the class, rubric and pages chosen for it when "
    "it was added to the file queue (Edit on its row changes them).";
inline constexpr const char* SAVE_RESULTS_TITLE = "Save results spreadsheet";
inline constexpr const char* SAVE_FAILED_TITLE = "Couldn't save the spreadsheet";
inline constexpr const char* RESULTS_SAVED_TITLE = "Results saved";

/// "{file name}: {message}"
std::string file_problem(const std::string& file_name, const std::string& message);

/// Past either, a file is questioned before it is read: a small file can hold
/// thousands of pages, each a model call.
inline constexpr int MAX_PAPERS_UNASKED = 200;
inline constexpr const char* LARGE_FILE_TITLE = "A very long file";
inline constexpr int MAX_PAGES_UNASKED = 400;
/// "{file} has {n} pages — that is about {p} papers. Grade them all?" for a
/// file of `pages` pages cut as the upload cuts it (runs of
/// `pages_per_student`, a paper per page at most when split by name, else
/// one), when it passes either bound; nullopt otherwise.
std::optional<std::string> large_file_question(const std::string& file_name, int pages, int pages_per_student,
                                               bool split_by_student);
std::string spreadsheet_problem(const std::string& message);
/// "Grading {n} student{s} so far — reading the next one as each finishes."
std::string grading_so_far_caption(std::size_t papers);
/// "Finished {n} submission{s} from the uploaded file(s)."
std::string finished_reading_caption(std::size_t papers);
/// "Reading {file}: page {n} of {total}…", while a file's pages are written.
std::string reading_pages_caption(const std::string& file_name, int done, int total);
/// The problems, a blank line apart, and when anything was queued the count graded.
std::string unreadable_files_text(const std::vector<std::string>& problems, std::size_t queued);
/// "Results {YYYY-MM-DD} {HHMM}.xlsx" for the local time `at`.
std::string proposed_results_name(const clock::LocalDateTime& at);
/// "{n} result{s} written to:", a line break, and the path.
std::string results_saved_text(std::size_t results, const std::string& path);

}  // namespace penrova
