// The words of the file queue: row labels, notes, captions and the names of
// the spreadsheets it writes. Pure functions of the jobs they describe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penrova/storage/file_job.h"
#include "penrova/storage/queue_item.h"
#include "penrova/uploads/upload_request.h"

namespace penrova {

/// The class menu's first entry in the job dialog.
inline constexpr const char* WORK_IT_OUT_LABEL = "Work it out from each page";
inline constexpr const char* NO_CATEGORY = "(no category)";
inline constexpr const char* ADD_CATEGORY = "+ Add a new category…";
inline constexpr const char* RUBRIC_PREFIX = "Rubric: ";
inline constexpr const char* ANSWER_KEY_PREFIX = "Answer key: ";
inline constexpr const char* NOTHING_TO_GRADE_AGAINST = "(nothing to grade against yet)";

inline constexpr const char* INTERRUPTED_NOTE = "Interrupted when the app closed — will carry on where it stopped.";
inline constexpr const char* TARGET_GONE_NOTE =
    "The rubric or answer key this file was queued against has been deleted. Edit the file to pick another one.";
inline constexpr const char* STOPPING_CAPTION = "Stopping — finishing the paper being graded, then holding here.";
inline constexpr const char* NO_JOBS_TEXT = "No files queued yet. \"Add files\" to line up a PDF for each class.";

/// The row's status label and the theme colour it is drawn in.
struct JobLabel {
  std::string text;
  std::string_view color;  // the token's name: "MUTED", "HARBOR", "SUCCESS", "WARNING", "DANGER"
};
/// A done job with failed papers reads "Done with problems ({failed})".
JobLabel job_label(const FileJob& job);

/// "{class} {target} {YYYY-MM-DD}": the class without its grade level, the
/// target's name, or the file's name without extension when both are empty.
std::string job_export_base_name(const FileJob& job, const std::string& today);

/// The note and status a job gets when its batch ends.
struct JobOutcome {
  FileJobStatus status = FileJobStatus::error;
  std::string note;
};
JobOutcome job_outcome(const FileJob& job, const BatchSummary& summary);

/// "{waiting} waiting · {done} done[ · {problems} with problems]".
std::string job_summary_line(const std::vector<FileJob>& jobs);
/// The row's second line: class, target, page split, category, corrections.
std::string job_detail_line(const FileJobSettings& settings);

/// Nothing when no job is done or in error.
std::optional<std::string> end_of_run_caption(const std::vector<FileJob>& jobs, const std::string& folder);

/// The hint beside "Papers at a time".
std::string speed_hint(int concurrency);

/// "Grading {name} — {done} paper(s) done, {left} in progress." over the
/// queue's items that came from the file named `name`.
std::string progress_caption(const std::string& name, const std::vector<QueueItem>& items);

/// The chosen files split into those the queue can grade and those it
/// refuses (by extension), each in the order chosen.
struct FileChoice {
  std::vector<std::filesystem::path> accepted;
  std::vector<std::filesystem::path> refused;
};
FileChoice sort_chosen_files(const std::vector<std::filesystem::path>& paths);

inline constexpr const char* UNSUPPORTED_FILES_TITLE = "Can't grade these files";
/// Names the refused files (the first six) and the types the queue takes;
/// `any_accepted` says whether the others are still being added.
std::string unsupported_files_text(const std::vector<std::filesystem::path>& refused, bool any_accepted);

/// The job dialog's heading when adding: "{n} file{s} to queue" and, for
/// several files, the first six names.
struct AddHeading {
  std::string title;
  std::string names;  // empty for one file
};
AddHeading add_heading(const std::vector<std::string>& file_names);

}  // namespace penrova
