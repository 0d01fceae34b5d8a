/*
 * Builds the wording the file queue shows and the base names of its spreadsheets, and decides from
 * a batch's counts whether a job ends as done or as a problem. The functions keep no state between
 * calls: they take jobs, settings, summaries or queue items and return text or small structs.
 * job_outcome carries the most weight, because its status and note are stored on the job, and
 * job_label, job_summary_line and end_of_run_caption later read that status back.
 */
#include "penrova/uploads/file_queue_texts.h"

#include <algorithm>

#include "penrova/documents/submission.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"

namespace penrova {

namespace {

// The separator goes in only once `out` has text, so empty parts at the front leave no stray
// separator, while an empty part further on still adds one.
std::string join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

std::string count_of(int n, const char* what) { return std::to_string(n) + " " + what; }

}  // namespace

JobLabel job_label(const FileJob& job) {
  switch (job.status()) {
    case FileJobStatus::waiting: return {"Waiting", "MUTED"};
    case FileJobStatus::running: return {"Grading…", "HARBOR"};
    case FileJobStatus::done:
      // Green "Done" over papers left failing hid them until someone looked in the queue.
      if (job.failed() > 0) return {"Done with problems (" + std::to_string(job.failed()) + ")", "WARNING"};
      return {"Done", "SUCCESS"};
    case FileJobStatus::error: return {"Problem", "DANGER"};
  }
  return {"Waiting", "MUTED"};
}

// A class label of "Grade 7 — 7.3" with the target "Essay" gives "7.3 Essay" followed by `today`.
// The file's own name, without its extension, is used only when both the class and the target are
// blank.
std::string job_export_base_name(const FileJob& job, const std::string& today) {
  const FileJobSettings settings = job.settings();
  std::string class_part = text::trim(settings.class_label);
  if (class_part == WORK_IT_OUT_LABEL) class_part.clear();
  // "Grade 7 — 7.3" names the class 7.3 within its grade level.
  static const std::string DASH = "—";
  // rfind takes the last dash, so just the text after it is kept. The positions are byte offsets
  // and the dash takes several bytes in UTF-8, which is why the cut moves on by DASH.size() and
  // not by 1.
  if (const auto at = class_part.rfind(DASH); at != std::string::npos)
    class_part = text::trim(class_part.substr(at + DASH.size()));
  std::vector<std::string> parts;
  for (std::string part : {class_part, text::trim(settings.target_name)})
    if (!part.empty()) parts.push_back(std::move(part));
  if (parts.empty()) parts.push_back(path_to_utf8(utf8_to_path(job.file_name()).stem()));
  return join(parts, " ") + " " + today;
}

// Sentences are added in a fixed order: graded, unfiled, failed, problems. With 5 graded, 2
// unfiled and 1 failed, the note says 5 were graded, 2 of them have no filed report and 1 is left
// to retry, and the status is done.
JobOutcome job_outcome(const FileJob& job, const BatchSummary& summary) {
  std::vector<std::string> sentences;
  if (summary.graded > 0) sentences.push_back(count_of(summary.graded, "paper(s) graded."));
  // A full disk stores the grade yet files no report: say which was written.
  if (summary.unfiled > 0) {
    // A partial shortfall is worded as "of them", which relies on the graded sentence just before
    // it. When no report was filed, the wording depends on whether there was one paper or several.
    if (summary.unfiled < summary.graded)
      sentences.push_back(std::to_string(summary.unfiled) +
                          (summary.unfiled == 1 ? " of them is in History, but its report"
                                                : " of them are in History, but their reports") +
                          " couldn't be filed in the students' folders.");
    else if (summary.graded == 1)
      sentences.emplace_back("It is in History, but its report couldn't be filed in the student's folder.");
    else
      sentences.emplace_back("They are in History, but none of their reports could be filed in the students' folders.");
  }
  if (summary.failed > 0) {
    sentences.push_back(std::to_string(summary.failed) + " couldn't be graded — left in the queue to retry.");
    if (!summary.first_failure.empty()) {
      std::string why = summary.first_failure;
      // Adds a full stop only where the message lacks closing punctuation, so the sentence joined
      // after it reads properly. back() is valid because the message was checked to be non-empty.
      if (why.back() != '.' && why.back() != '!' && why.back() != '?') why += ".";
      sentences.push_back((summary.failed == 1 ? "It failed with: " : "The first failed with: ") + why);
    }
  }
  if (!summary.problems.empty()) sentences.push_back(join(summary.problems, " "));
  // Papers that were found but failed are not "nothing gradeable".
  if (summary.graded == 0 && summary.failed == 0 && summary.problems.empty())
    sentences.emplace_back("Nothing gradeable was found in this file.");
  JobOutcome out;
  // One graded paper is enough for done, even if others failed; job_label then shows the failures
  // as "Done with problems". With nothing graded the job is an error.
  out.status = summary.graded > 0 ? FileJobStatus::done : FileJobStatus::error;
  out.note = join(sentences, " ");
  // The class is mentioned only when the job had none chosen, since otherwise the user already
  // knows it. The trim removes the trailing space left when the note is empty.
  if (!summary.class_name.empty() && !job.settings().class_id)
    out.note = text::trim("Class read from the pages: " + summary.class_name + ". " + out.note);
  return out;
}

std::string job_summary_line(const std::vector<FileJob>& jobs) {
  const auto count = [&jobs](FileJobStatus status) {
    return static_cast<int>(
        std::count_if(jobs.begin(), jobs.end(), [status](const FileJob& j) { return j.status() == status; }));
  };
  std::string line =
      count_of(count(FileJobStatus::waiting), "waiting") + " · " + count_of(count(FileJobStatus::done), "done");
  if (const int problems = count(FileJobStatus::error); problems > 0)
    line += " · " + count_of(problems, "with problems");
  return line;
}

// Blank settings are spelled out as what will happen, such as "class from each page", while an
// empty category or enabled corrections add nothing to the line.
std::string job_detail_line(const FileJobSettings& s) {
  std::vector<std::string> parts;
  parts.push_back(s.class_label.empty() ? "class from each page" : s.class_label);
  parts.push_back(s.target_name.empty() ? "no rubric" : s.target_name);
  switch (s.split) {
    case FileJobSplit::fixed:
      parts.push_back(std::to_string(s.pages_per_student) + " page" +
                      plural_s(static_cast<std::size_t>(s.pages_per_student)) + " each");
      break;
    case FileJobSplit::split: parts.emplace_back("split by name"); break;
    case FileJobSplit::one: parts.emplace_back("one student"); break;
  }
  if (!s.weight_category.empty()) parts.push_back(s.weight_category);
  if (!s.corrections) parts.emplace_back("no corrections");
  return join(parts, "  ·  ");
}

// Counts the whole list and not just the latest run, so jobs finished earlier and still listed are
// included. Returns nothing when no job is done or in error, which leaves the caption as it was.
std::optional<std::string> end_of_run_caption(const std::vector<FileJob>& jobs, const std::string& folder) {
  int done = 0;
  int graded = 0;
  int problems = 0;
  int sheets = 0;
  for (const FileJob& job : jobs) {
    if (job.status() == FileJobStatus::done) {
      ++done;
      graded += job.graded();
      if (!job.export_path().empty()) ++sheets;
    } else if (job.status() == FileJobStatus::error) {
      ++problems;
    }
  }
  if (done == 0 && problems == 0) return std::nullopt;
  // Only the spreadsheets actually written are announced (a full disk writes none).
  std::string caption = "Finished. " + count_of(done, "file(s), ") + count_of(graded, "paper(s) graded");
  // The sheet count is compared with the done jobs. With 3 done and 2 export paths, the caption
  // says 2 spreadsheets are in the folder and 1 could not be written.
  if (sheets == done)
    caption += " — spreadsheets are in " + folder + ".";
  else if (sheets == 0)
    caption += " — no spreadsheet was written.";
  else
    caption += " — " + count_of(sheets, "spreadsheet(s) are in ") + folder + "; " + std::to_string(done - sheets) +
               " could not be written.";
  if (problems > 0) caption += " " + count_of(problems, "file(s) need a look.");
  return caption;
}

// Zero and negative values fall into the first case. Only 2 and 3 are quoted as a speed factor;
// from 4 upwards the hint turns into a warning about rate limits.
std::string speed_hint(int concurrency) {
  if (concurrency <= 1) return "one at a time — slowest, gentlest on the API";
  if (concurrency <= 3) return "about " + std::to_string(concurrency) + "× faster than one at a time";
  return "fast, but the AI service may start rate-limiting";
}

// Papers are matched to the file by source name, so items from other files in the same queue are
// left out of both counts.
std::string progress_caption(const std::string& name, const std::vector<QueueItem>& items) {
  int done = 0;
  int left = 0;
  for (const QueueItem& item : items) {
    if (item.source_name() != name) continue;
    if (item.is_unfinished())
      ++left;
    else
      ++done;
  }
  return "Grading " + name + " — " + count_of(done, "paper(s) done, ") + count_of(left, "in progress.");
}

// Both lists keep the order in which the files were chosen, and each path lands in exactly one of
// them.
FileChoice sort_chosen_files(const std::vector<std::filesystem::path>& paths) {
  FileChoice choice;
  for (const std::filesystem::path& path : paths)
    (is_supported(path) ? choice.accepted : choice.refused).push_back(path);
  return choice;
}

// Names at most six files and counts the rest: 8 refused files list six names and then "and 2
// more". The verb follows the number of refused files, not the number shown.
std::string unsupported_files_text(const std::vector<std::filesystem::path>& refused, bool any_accepted) {
  constexpr std::size_t SHOWN = 6;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < refused.size() && i < SHOWN; ++i)
    names.push_back("\"" + path_to_utf8(refused[i].filename()) + "\"");
  std::string listed = join(names, ", ");
  if (refused.size() > SHOWN) listed += " and " + std::to_string(refused.size() - SHOWN) + " more";
  std::string text = (refused.size() == 1 ? listed + " isn't a file type this can grade, so it wasn't added."
                                          : listed + " aren't file types this can grade, so they weren't added.");
  text += " The file queue takes PDFs, Word documents (.docx) and images (JPG, PNG, TIFF, WebP\u2026).";
  if (any_accepted) text += " The other files are added as usual.";
  return text;
}

// A single file gets a title but no name list. With 8 files the first six names are joined and
// followed by an ellipsis.
AddHeading add_heading(const std::vector<std::string>& file_names) {
  const std::size_t n = file_names.size();
  AddHeading heading;
  heading.title = std::to_string(n) + " file" + (n == 1 ? "" : "s") + " to queue";
  if (n > 1) {
    constexpr std::size_t SHOWN = 6;
    // The min keeps the end iterator inside the vector when there are fewer than six names.
    heading.names = join({file_names.begin(), file_names.begin() + static_cast<long>(std::min(n, SHOWN))}, ", ");
    if (n > SHOWN) heading.names += "…";
  }
  return heading;
}

}  // namespace penrova
