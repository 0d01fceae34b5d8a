#include "penrova/uploads/upload_reader.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"
#include "penrova/uploads/paper_split.h"
#include "penrova/uploads/upload_texts.h"

namespace penrova {

bool slot_free(const std::string& batch_id, const UploadServices& services) {
  const int limit = services.concurrency();
  int unfinished = 0;
  for (const QueueItem& item : services.get_items())
    if (item.batch_id() == batch_id && item.is_unfinished()) ++unfinished;
  return unfinished < limit;
}

void wait_for_slot(const std::string& batch_id, const UploadServices& services, const std::function<bool()>& aborted) {
  const bool can_wait = services.queue_revision && services.wait_queue_change;
  while (!aborted()) {
    // Taken before looking, so a change made while counting still ends the wait.
    const std::uint64_t seen = can_wait ? services.queue_revision() : 0;
    if (slot_free(batch_id, services)) return;
    if (can_wait)
      services.wait_queue_change(seen, services.slot_wait_longest);
    else
      std::this_thread::sleep_for(services.slot_wait);
  }
}

namespace {

class Reader {
 public:
  Reader(const ReadPlan& plan, const UploadServices& services, const std::function<bool()>& aborted,
         ReaderOutcome& outcome)
      : plan_(plan), services_(services), aborted_(aborted), outcome_(outcome) {}

  void read_all() {
    for (std::size_t i = 0; i < plan_.paths.size(); ++i) {
      if (aborted_()) break;
      file_ = static_cast<int>(i);
      file_first_position_ = next_position_;
      pages_used_ = 0;
      read_file(plan_.paths[i]);
      if (!aborted_() && plan_.file_done) plan_.file_done(file_);
    }
  }

 private:
  struct Paper {
    PagePaths pages;
    std::string text;
    std::string student_name;
    std::optional<std::string> class_id;
    std::string class_name;
  };

  void read_file(const std::filesystem::path& path) {
    const std::string file_name = path_to_utf8(path.filename());
    if (services_.count_pages) {
      // Counted from the file's structure, before a page is rendered.
      if (const std::optional<int> pages = services_.count_pages(path)) {
        if (auto question = large_file_question(file_name, *pages, plan_.pages_per_student, plan_.split_by_student)) {
          // Unattended there is no one to ask: the file becomes a problem, unread.
          if (plan_.unattended) outcome_.add_problem(*question);
          if (plan_.unattended || !outcome_.ask(*question, aborted_)) return;
        }
      }
    }
    Submission submission;
    std::optional<std::string> failure;
    const SubmissionProgress progress = [&](int done, int total) {
      outcome_.set_page_progress(ReaderOutcome::PageProgress{file_name, done, total});
    };
    EarlyRuns early;
    try {
      if (plan_.pages_per_student > 0 && services_.load_submission_pages) {
        submission = services_.load_submission_pages(
            path, progress, [&](const std::filesystem::path& page) { queue_early(file_name, early, page); });
      } else {
        submission = services_.load_submission(path, progress);
      }
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "Unexpected error";
    }
    outcome_.set_page_progress(std::nullopt);
    if (failure) {
      // Papers queued from the pages before the failure are graded.
      if (early.queued > 0) wait_for_slot(plan_.batch_id, services_, aborted_);
      outcome_.add_problem(file_problem(file_name, *failure));
      return;
    }
    const bool has_text = !submission.text.empty();
    if (plan_.file_read)
      plan_.file_read(file_, has_text ? 0 : static_cast<int>(submission.image_paths.size()), file_first_position_);
    if (plan_.pages_per_student > 0 && !submission.image_paths.empty() && !has_text) {
      const std::size_t per = static_cast<std::size_t>(plan_.pages_per_student);
      // Runs already queued while the file was read are not queued again.
      const std::size_t skip = std::min(submission.image_paths.size(), early.queued * per);
      const PagePaths rest(submission.image_paths.begin() + static_cast<std::ptrdiff_t>(skip),
                           submission.image_paths.end());
      if (early.queued > 0) wait_for_slot(plan_.batch_id, services_, aborted_);
      for (PagePaths& run : fixed_page_runs(rest, per)) {
        if (aborted_()) return;
        queue_paper(file_name, typed_paper(std::move(run)));
      }
    } else if (has_text || !plan_.split_by_student || submission.image_paths.size() <= 1) {
      Paper whole = typed_paper(std::move(submission.image_paths));
      whole.text = std::move(submission.text);
      queue_paper(file_name, std::move(whole));
    } else {
      split_pages_by_name(
          submission.image_paths,
          [this](const std::filesystem::path& page) {
            return services_.detect_and_match_name(page, plan_.paper.class_id, plan_.api_key, plan_.model);
          },
          aborted_,
          [this, &file_name](PageGroup group) {
            if (aborted_()) {
              discard(group.pages);  // read, but never queued
              return;
            }
            queue_paper(file_name, group_paper(std::move(group)));
          });
    }
  }

  Paper typed_paper(PagePaths pages) const {
    return Paper{std::move(pages), {}, plan_.paper.student_name, plan_.paper.class_id, plan_.paper.class_name};
  }

  Paper group_paper(PageGroup group) const {
    Paper paper{
        std::move(group.pages), {}, std::move(group.student_name), plan_.paper.class_id, plan_.paper.class_name};
    if (group.class_id) paper.class_id = group.class_id;
    if (!group.class_name.empty()) paper.class_name = group.class_name;
    return paper;
  }

  // Fixed runs queued while their file is still being read: a run is queued
  // once its last page is written and the batch has a free slot (looked at
  // again with each page written); whatever finds none is queued once the
  // reading ends.
  struct EarlyRuns {
    PagePaths pages;         // written and not queued yet, in order
    std::size_t queued = 0;  // runs queued so far
    bool stopped = false;    // something went wrong: the rest waits for the end
  };

  void queue_early(const std::string& file_name, EarlyRuns& early, const std::filesystem::path& page) {
    early.pages.push_back(page);
    const std::size_t per = static_cast<std::size_t>(plan_.pages_per_student);
    // Told inside the document reader, which must not see an exception.
    try {
      while (!early.stopped && early.pages.size() >= per) {
        if (aborted_() || !slot_free(plan_.batch_id, services_)) return;
        PagePaths run(early.pages.begin(), early.pages.begin() + static_cast<std::ptrdiff_t>(per));
        early.pages.erase(early.pages.begin(), early.pages.begin() + static_cast<std::ptrdiff_t>(per));
        queue_paper_now(file_name, typed_paper(std::move(run)));
        ++early.queued;
      }
    } catch (...) {
      early.stopped = true;
    }
  }

  void queue_paper(const std::string& file_name, Paper paper) {
    queue_paper_now(file_name, std::move(paper));
    wait_for_slot(plan_.batch_id, services_, aborted_);
  }

  /// Queues the paper without waiting for a slot afterwards.
  void queue_paper_now(const std::string& file_name, Paper paper) {
    // A file read while the batch was being cancelled is not queued after all.
    if (aborted_()) {
      discard(paper.pages);
      return;
    }
    const int position = next_position_++;
    // Papers take a file's pages in order.
    UploadedPaper placed{position, file_, 0, 0};
    if (!paper.pages.empty()) {
      placed.first_page = pages_used_ + 1;
      placed.last_page = pages_used_ + static_cast<int>(paper.pages.size());
      pages_used_ = placed.last_page;
    }
    if (plan_.already_queued.contains(position)) {
      // A resumed batch: the queue holds this paper from the earlier run, and
      // the pages just written are copies nobody will look at.
      discard(paper.pages);
      outcome_.add_queued();
      if (plan_.paper_queued) plan_.paper_queued(placed);
      return;
    }
    EnqueueArgs args;
    args.image_paths = std::move(paper.pages);
    args.settings = plan_.paper;
    args.settings.student_name = paper.student_name;
    args.settings.class_id = paper.class_id;
    args.settings.class_name = paper.class_name;
    // A name read off the page needs no reading again at grading time.
    args.settings.auto_detect = plan_.paper.auto_detect && paper.student_name.empty();
    args.source_text = std::move(paper.text);
    args.batch_id = plan_.batch_id;
    args.source_name = file_name;
    args.batch_position = position;
    services_.enqueue(args);
    outcome_.add_queued();
    if (plan_.paper_queued) plan_.paper_queued(placed);
  }

  void discard(const PagePaths& pages) const {
    if (!services_.remove_file) return;
    for (const auto& page : pages) {
      try {
        services_.remove_file(page);
      } catch (...) {
        // A stray copy in the captures folder harms nothing.
      }
    }
  }

  const ReadPlan& plan_;
  const UploadServices& services_;
  const std::function<bool()>& aborted_;
  ReaderOutcome& outcome_;
  int next_position_ = plan_.first_position;
  int file_ = 0;                 // the index of the file being read
  int file_first_position_ = 0;  // the position of its first paper
  int pages_used_ = 0;           // its pages the papers so far hold
};

}  // namespace

void read_upload(const ReadPlan& plan, const UploadServices& services, const std::function<bool()>& aborted,
                 ReaderOutcome& outcome) {
  try {
    Reader(plan, services, aborted, outcome).read_all();
  } catch (const std::exception& e) {
    outcome.add_problem(std::string("Unexpected error: ") + e.what());
  } catch (...) {
    outcome.add_problem("Unexpected error");
  }
  outcome.finish();
}

}  // namespace penrova
