/*
 * Keeps a list of unfinished uploads that is saved after changes, and works out from one such
 * record how to go on after a restart. new_open_upload() makes the record and begin() lists it;
 * file_read(), paper_queued() and file_done() then update it through change(), and end() removes
 * it. plan_resume() compares the record with the grading queue's positions and the files' present
 * stamps, and sorts unfinished files into those to read and those with lost pages.
 */
#include "penrova/uploads/open_uploads.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>

#include "penrova/foundation/paths.h"

namespace penrova {
namespace fs = std::filesystem;

OpenUploadLog::OpenUploadLog(Load load, Save save) : load_(std::move(load)), save_(std::move(save)) {}

// The caller must hold mutex_. The load, save and edit callbacks all run under that lock, which is
// not recursive, so none of them may call back into the log.
void OpenUploadLog::load_locked() {
  if (loaded_) return;
  loaded_ = true;
  if (load_) uploads_ = load_();
}

void OpenUploadLog::save_locked() {
  if (save_) save_(uploads_);
}

std::vector<OpenUpload> OpenUploadLog::all() {
  std::lock_guard lock(mutex_);
  load_locked();
  return uploads_;
}

void OpenUploadLog::begin(const OpenUpload& upload) {
  std::lock_guard lock(mutex_);
  load_locked();
  // A batch begun again under the same id replaces its earlier record, so an id is listed once.
  std::erase_if(uploads_, [&](const OpenUpload& u) { return u.batch_id() == upload.batch_id(); });
  uploads_.push_back(upload);
  try {
    save_locked();
  } catch (...) {
    // The lock is still held, so the last entry is the one just added.
    uploads_.pop_back();  // what is not on disk cannot be resumed: no pretending otherwise
    throw;
  }
}

// Looks the batch up by id and edits it in place under the lock; an id that is not listed, such as
// one already ended, is ignored without a write.
void OpenUploadLog::change(const std::string& batch_id, const std::function<void(OpenUpload&)>& edit) {
  std::lock_guard lock(mutex_);
  load_locked();
  const auto it =
      std::find_if(uploads_.begin(), uploads_.end(), [&](const OpenUpload& u) { return u.batch_id() == batch_id; });
  if (it == uploads_.end()) return;
  edit(*it);
  try {
    save_locked();
  } catch (const std::exception&) {
    // Kept in memory: the next note writes it along.
  }
}

void OpenUploadLog::file_read(const std::string& batch_id, int source, int pages, int first_position) {
  change(batch_id, [&](OpenUpload& u) {
    // The edit is made on a local copy, so nothing reaches the record until set_sources(). An
    // out-of-range source leaves the record as it was.
    std::vector<UploadSource> sources = u.sources();
    if (source < 0 || source >= static_cast<int>(sources.size())) return;
    sources[static_cast<std::size_t>(source)].pages = pages;
    sources[static_cast<std::size_t>(source)].first_position = first_position;
    u.set_sources(sources);
  });
}

void OpenUploadLog::paper_queued(const std::string& batch_id, const UploadedPaper& paper) {
  change(batch_id, [&](OpenUpload& u) {
    std::vector<UploadedPaper> papers = u.papers();
    // One paper is kept per position: noting position 4 a second time replaces the first note.
    std::erase_if(papers, [&](const UploadedPaper& p) { return p.position == paper.position; });
    papers.push_back(paper);
    u.set_papers(papers);
  });
}

void OpenUploadLog::file_done(const std::string& batch_id, int source) {
  change(batch_id, [&](OpenUpload& u) {
    std::vector<UploadSource> sources = u.sources();
    if (source < 0 || source >= static_cast<int>(sources.size())) return;
    sources[static_cast<std::size_t>(source)].done = true;
    u.set_sources(sources);
  });
}

void OpenUploadLog::end(const std::string& batch_id) {
  std::lock_guard lock(mutex_);
  load_locked();
  const auto removed = std::erase_if(uploads_, [&](const OpenUpload& u) { return u.batch_id() == batch_id; });
  if (removed == 0) return;
  try {
    save_locked();
  } catch (const std::exception&) {
    // Left listed on disk: the next start finds every paper queued and reads nothing.
  }
}

// The error_code overloads report failure without throwing, so a file that vanishes between these
// calls gives nullopt as well.
std::optional<SourceStamp> source_stamp(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  const fs::file_time_type modified = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return SourceStamp{size,
                     static_cast<std::int64_t>(
                         std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count())};
}

OpenUpload new_open_upload(const std::string& batch_id, const std::vector<fs::path>& paths, const PaperSettings& paper,
                           bool split_by_student, int pages_per_student, bool export_requested) {
  OpenUpload upload;
  upload.set_batch_id(batch_id);
  std::vector<UploadSource> sources;
  for (const fs::path& path : paths) {
    UploadSource source;
    source.path = path_to_utf8(path);
    if (const std::optional<SourceStamp> stamp = source_stamp(path)) {
      source.size = stamp->size;
      source.modified = stamp->modified;
    }
    sources.push_back(std::move(source));
  }
  upload.set_sources(sources);
  upload.set_paper(paper);
  upload.set_split_by_student(split_by_student);
  upload.set_pages_per_student(pages_per_student);
  upload.set_export_requested(export_requested);
  upload.set_papers({});
  return upload;
}

std::string pages_not_graded_text(const std::vector<LostPages>& lost) {
  std::string text =
      "An upload from Capture & Grade was still being read when the app closed. These pages of it were not "
      "graded, because the file was moved, changed or deleted since:\n";
  for (const LostPages& l : lost) {
    text += "\n• " + l.file_name;
    // A first page of 0 is tested first, since it makes the last page meaningless. First and last
    // page 5 and 0 read "page 5 to the end", 5 and 5 "page 5", 5 and 7 "pages 5–7".
    if (l.first_page == 0)
      text += " — the whole file";
    else if (l.last_page == 0)
      text += " — page " + std::to_string(l.first_page) + " to the end";
    else if (l.last_page == l.first_page)
      text += " — page " + std::to_string(l.first_page);
    else
      text += " — pages " + std::to_string(l.first_page) + "–" + std::to_string(l.last_page);
  }
  text += "\n\nThe papers queued before that are graded as usual. To grade these pages, upload them again.";
  return text;
}

std::string resume_not_kept_text(const std::string& reason) {
  return "The upload is being read, but it couldn't be written down (" + reason +
         "), so if the app closes before every paper is queued, the rest won't carry on by itself.";
}

std::optional<LostPages> pages_not_queued(const OpenUpload& upload, int source) {
  const std::vector<UploadSource> sources = upload.sources();
  if (source < 0 || source >= static_cast<int>(sources.size())) return std::nullopt;
  const UploadSource& file = sources[static_cast<std::size_t>(source)];
  int last_queued_page = 0;
  bool any_queued = false;
  for (const UploadedPaper& p : upload.papers()) {
    if (p.source != source) continue;
    any_queued = true;
    // The highest last page stands for everything before it, which relies on papers being queued
    // in page order.
    last_queued_page = std::max(last_queued_page, p.last_page);
  }
  // A file with papers queued but a page count of 0 has no pages to compare, so it counts as fully
  // queued.
  const bool text_queued = any_queued && file.pages == 0;
  const bool all_queued = any_queued && file.pages > 0 && last_queued_page >= file.pages;
  if (file.done || text_queued || all_queued) return std::nullopt;
  LostPages lost{path_to_utf8(utf8_to_path(file.path).filename()), 0, 0};
  if (any_queued) {
    // With 10 pages and papers queued up to page 8, pages 9 to 10 are lost. A page count that is
    // not positive gives a last page of 0, meaning to the end.
    lost.first_page = last_queued_page + 1;
    lost.last_page = std::max(file.pages, 0);
  }
  return lost;
}

// The plan rests on positions: a paper keeps its position across the restart, so a file read again
// can leave out those in already_queued. That set joins the queue's positions with the noted ones,
// because either may hold a paper the other lacks.
ResumePlan plan_resume(const OpenUpload& upload, const std::set<int>& queued,
                       const std::function<std::optional<SourceStamp>(const fs::path&)>& stamp) {
  const std::vector<UploadSource> sources = upload.sources();
  const std::vector<UploadedPaper> papers = upload.papers();
  ResumePlan plan;
  // A paper the teacher removed from the queue since is still not queued again.
  plan.already_queued = queued;
  int last_position = -1;
  for (const UploadedPaper& p : papers) {
    plan.already_queued.insert(p.position);
    last_position = std::max(last_position, p.position);
  }
  // The set is ordered, so its last element is the highest position; the check is needed because
  // an empty set has none.
  if (!queued.empty()) last_position = std::max(last_position, *queued.rbegin());

  // Files are read in order, so every finished one comes before the rest.
  std::size_t next = 0;
  while (next < sources.size() && sources[next].done) ++next;
  const int finished = static_cast<int>(next);
  // Where the next file starts: as noted when it was read, else just past
  // the papers of the files before it.
  plan.first_position = static_cast<int>(
      std::count_if(papers.begin(), papers.end(), [&](const UploadedPaper& p) { return p.source < finished; }));
  // The count alone falls short when positions have gaps: papers noted at 0, 1 and 4 count as 3,
  // but the next free position is 5.
  for (const UploadedPaper& p : papers)
    if (p.source < finished) plan.first_position = std::max(plan.first_position, p.position + 1);
  // A negative first_position means none was noted, and the estimate above stands.
  if (next < sources.size() && sources[next].first_position >= 0) plan.first_position = sources[next].first_position;

  for (std::size_t i = next; i < sources.size(); ++i) {
    const UploadSource& source = sources[i];
    if (source.done) continue;
    const std::optional<SourceStamp> now = stamp(utf8_to_path(source.path));
    // A file that can no longer be stamped counts as changed too. Pages are only read again from
    // an unchanged file, since the noted positions describe its old contents.
    const bool same = now && *now == SourceStamp{source.size, source.modified};
    if (same) {
      plan.read.push_back(static_cast<int>(i));
      continue;
    }
    // Only the first file to be read sets the start, so it moves only while none has been chosen.
    // If the lost file began at 5 and had papers at 5 and 6, the next file starts at 7; starting
    // at 5 would make its first two papers look already queued.
    if (plan.read.empty()) {
      // The files after it start past every position this one has used.
      plan.first_position = std::max(plan.first_position, last_position + 1);
    }
    if (std::optional<LostPages> gone = pages_not_queued(upload, static_cast<int>(i))) plan.lost.push_back(*gone);
  }
  plan.queued_before = static_cast<int>(std::count_if(plan.already_queued.begin(), plan.already_queued.end(),
                                                      [&](int position) { return position < plan.first_position; }));
  return plan;
}

}  // namespace penrova
