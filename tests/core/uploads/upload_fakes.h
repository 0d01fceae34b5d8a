// An in-memory grading queue the test grades by hand, a page that records
// what it was told, and the upload service wired to both.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "penrova/jobs/job_runner.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/queue/queue_messages.h"
#include "penrova/uploads/upload_dialog_choice.h"
#include "penrova/uploads/upload_service.h"
#include "support/test_support.h"

namespace penrova::testing {

/// The queue: papers go in pending; grade_next() finishes the oldest one.
class FakeQueue {
 public:
  std::string enqueue(const EnqueueArgs& args) {
    std::lock_guard lock(mutex_);
    QueueItem item = make_queue_item(args);
    items_.push_back(item);
    enqueued_.push_back(item);
    int unfinished = 0;
    for (const QueueItem& i : items_)
      if (i.batch_id() == args.batch_id && i.is_unfinished()) ++unfinished;
    most_unfinished_ = std::max(most_unfinished_, unfinished);
    return item.id();
  }
  std::vector<QueueItem> items() const {
    std::lock_guard lock(mutex_);
    return items_;
  }
  /// Every item as it was queued, removed or not.
  std::vector<QueueItem> enqueued() const {
    std::lock_guard lock(mutex_);
    return enqueued_;
  }
  void remove_many(const std::vector<std::string>& ids) {
    std::lock_guard lock(mutex_);
    std::erase_if(items_, [&](const QueueItem& i) { return std::find(ids.begin(), ids.end(), i.id()) != ids.end(); });
  }
  /// Finishes the oldest pending paper: done with a History entry (filed
  /// under `class_for(student)`), or in error when its student is listed in `failing`.
  bool grade_next() {
    std::lock_guard lock(mutex_);
    for (QueueItem& item : items_) {
      if (item.status() != QueueStatus::pending) continue;
      if (failing.contains(item.student_name())) {
        item.set_status(QueueStatus::error);
        item.set_error(std::string("The service refused"));
        return true;
      }
      HistoryEntry entry = HistoryEntry::graded_paper();
      const std::string id = "h" + std::to_string(history_.size() + 1);
      entry.set_id(id);
      entry.set_student_name(item.student_name());
      auto it = class_for.find(item.student_name());
      entry.set_class_name(it == class_for.end() ? item.class_name() : it->second);
      history_[id] = entry;
      item.set_status(QueueStatus::done);
      item.set_history_entry_id(id);
      if (item.batch_position() && unfiled.contains(*item.batch_position()))
        item.set_result(GradingResult(Json{{"flags", report_failed_note("No space left on device")}}));
      return true;
    }
    return false;
  }
  /// "Grade again": the student's papers in error wait again, and grade now.
  void retry(const std::string& student) {
    std::lock_guard lock(mutex_);
    failing.erase(student);
    for (QueueItem& item : items_)
      if (item.student_name() == student && item.status() == QueueStatus::error) item.set_status(QueueStatus::pending);
  }
  std::optional<HistoryEntry> history_entry(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = history_.find(id);
    if (it == history_.end()) return std::nullopt;
    return it->second;
  }
  std::size_t history_count() const {
    std::lock_guard lock(mutex_);
    return history_.size();
  }
  int most_unfinished() const {
    std::lock_guard lock(mutex_);
    return most_unfinished_;
  }
  /// The queue's listeners, called by dispatch() (the window's pump) on the test's thread.
  std::uint64_t add_listener(std::function<void()> listener) {
    listeners_[++next_listener_] = std::move(listener);
    return next_listener_;
  }
  void remove_listener(std::uint64_t id) { listeners_.erase(id); }
  void dispatch() {
    for (const auto& [id, listener] : std::map(listeners_)) listener();
  }

  int concurrency = 3;
  std::set<std::string> failing;                 // set before grading starts
  std::set<int> unfiled;                         // positions graded whose report isn't filed
  std::map<std::string, std::string> class_for;  // student -> class filed under

 private:
  mutable std::mutex mutex_;
  std::vector<QueueItem> items_;
  std::vector<QueueItem> enqueued_;
  std::map<std::string, HistoryEntry> history_;
  int most_unfinished_ = 0;
  std::map<std::uint64_t, std::function<void()>> listeners_;
  std::uint64_t next_listener_ = 0;
};

/// The page: a rubric to grade against, a form, and everything the service told it.
class RecordingView {
 public:
  GradingTarget grading_target() const {
    GradingTarget target;
    if (has_target) target.rubric = Rubric(Json{{"id", "r1"}, {"name", "Essay"}});
    return target;
  }
  /// The form's settings for every paper, as the page decides them at its edge.
  PaperSettings form_paper() const { return form_paper_settings(form_values, grading_target()); }

  /// Hears the events of `origin`'s uploads until the service goes.
  void listen(UploadService& service, UploadOrigin origin = UploadOrigin::capture_page) {
    service.add_listener(origin, [this, &service](const UploadEvent& event) { record(service, event); });
  }

  struct Box {
    std::string kind, title, text;
  };
  bool has_target = true;
  CaptureForm form_values{};
  bool reading_now = false;
  std::vector<std::string> captions;
  std::vector<Box> boxes;
  std::vector<std::pair<std::string, std::string>> save_questions;
  std::optional<std::filesystem::path> save_answer;
  std::vector<std::string> questions;  // yes/no boxes, each answered with question_answer
  bool question_answer = true;

 private:
  void record(UploadService& service, const UploadEvent& event) {
    switch (event.kind) {
      case UploadEvent::Kind::caption: captions.push_back(event.text); break;
      case UploadEvent::Kind::reading: reading_now = event.reading; break;
      case UploadEvent::Kind::notice: {
        const char* kind = event.notice == UploadEvent::Notice::warning ? "warning"
                           : event.notice == UploadEvent::Notice::error ? "error"
                                                                        : "info";
        boxes.push_back({kind, event.title, event.text});
        break;
      }
      case UploadEvent::Kind::export_ready:
        save_questions.push_back({event.title, event.text});
        service.save_export(event.export_id, save_answer);
        break;
      case UploadEvent::Kind::jobs_changed: break;
      case UploadEvent::Kind::question:
        questions.push_back(event.text);
        service.answer_question(event.batch_id, question_answer);
        break;
    }
  }
};

/// A file as the submission reader gives it: page files, typed text, or a failure.
struct FakeFile {
  int pages = 1;
  std::string text{};
  std::string failure{};
  std::optional<int> counted{};  // what counting its pages before reading gives
};

/// One page as the name read sees it.
struct FakeHeader {
  std::string raw_name{};
  bool has_header = false;
  bool read_failed = false;
  bool throws = false;
  std::string roster_name{};  // the roster entry the name matched; empty: not matched
};

class UploadFixture : public ::testing::Test {
 protected:
  UploadFixture() : jobs_(2), uploader_(services(), file_services()) { view_.listen(uploader_); }

  /// An upload as the page starts it: a request without a target takes the
  /// page's form and target, keeping the class and corrections it names.
  std::string start_upload(UploadService& uploader, const RecordingView& view, UploadRequest request) {
    if (request.paper.target.empty()) complete_from_form(request, view.form_values, view.grading_target());
    return uploader.start_upload(request);
  }
  std::string start_upload(UploadRequest request) { return start_upload(uploader_, view_, std::move(request)); }

  /// The file queue's list in memory; a job's target is a rubric named as the job says.
  FileQueueServices file_services() {
    FileQueueServices f;
    f.load = [this] { return stored_jobs_; };
    f.save = [this](const std::vector<FileJob>& jobs) { stored_jobs_ = jobs; };
    f.load_target = [](const FileJobSettings& settings) {
      return GradingTarget{Rubric(Json{{"id", "r1"}, {"name", settings.target_name}}), std::nullopt};
    };
    f.export_folder = [] { return std::filesystem::path("/exports"); };
    f.unique_export_path = [](const std::filesystem::path& folder, const std::string& base) {
      return folder / (base + ".xlsx");
    };
    f.today = [] { return std::string("2025-03-04"); };
    f.new_id = [this] { return "job" + std::to_string(++job_ids_); };
    f.now_iso = [] { return std::string("2025-03-04T18:00:00"); };
    return f;
  }

  UploadServices services() {
    UploadServices s;
    s.count_pages = [this](const std::filesystem::path& path) { return files_.at(path.filename().string()).counted; };
    s.load_submission = [this](const std::filesystem::path& path, const SubmissionProgress& progress) {
      const FakeFile& file = files_.at(path.filename().string());
      if (!file.failure.empty()) throw std::runtime_error(file.failure);
      Submission submission;
      submission.text = file.text;
      const std::string load = std::to_string(++loads_);  // each read writes fresh page files
      for (int p = 1; p <= file.pages; ++p) {
        const auto page = dir_.path() / (path.stem().string() + "_" + load + "_" + std::to_string(p) + ".jpg");
        spit(page, "jpeg");
        submission.image_paths.push_back(page);
        if (progress) progress(p, file.pages);
        if (after_page_) after_page_(p);
      }
      return submission;
    };
    s.detect_and_match_name = [this](const std::filesystem::path& page, const std::optional<std::string>& class_id,
                                     const std::string&, const std::string&) {
      std::lock_guard lock(reads_mutex_);
      const int index = static_cast<int>(header_reads_.size());
      header_reads_.push_back({page, class_id});
      const FakeHeader header = index < static_cast<int>(headers_.size()) ? headers_[index] : FakeHeader{};
      if (header.throws) throw std::runtime_error("connection reset");
      IdentityMatch match;
      match.raw_name = header.raw_name;
      match.name = header.raw_name;
      match.matched = !header.raw_name.empty();
      match.has_header = header.has_header;
      match.read_failed = header.read_failed;
      if (match.matched) {
        match.class_id = "c7";
        match.class_name = "7.1";
      }
      return match;
    };
    s.enqueue = [this](const EnqueueArgs& args) { return queue_.enqueue(args); };
    s.get_items = [this] { return queue_.items(); };
    s.concurrency = [this] { return queue_.concurrency; };
    s.remove_file = [](const std::filesystem::path& path) { std::filesystem::remove(path); };
    s.slot_wait = std::chrono::milliseconds(1);
    s.add_queue_listener = [this](std::function<void()> listener) { return queue_.add_listener(std::move(listener)); };
    s.remove_queue_listener = [this](std::uint64_t id) { queue_.remove_listener(id); };
    s.remove_many = [this](const std::vector<std::string>& ids) { queue_.remove_many(ids); };
    s.load_class_name = [](const std::string& id) -> std::string {
      if (id == "c7") return "7.1";
      throw std::runtime_error("no such class");
    };
    s.load_history_entry = [this](const std::string& id) { return queue_.history_entry(id); };
    s.export_results_xlsx = [this](const std::vector<HistoryEntry>& entries, const std::filesystem::path& out,
                                   const GradeScale&) {
      if (!export_failure_.empty()) throw std::runtime_error(export_failure_);
      std::vector<std::string> students;
      for (const HistoryEntry& entry : entries) students.push_back(entry.student_name());
      exports_.push_back({out, entries.size(), queue_.items().size(), students});
      return out;
    };
    s.api_key = [] { return std::string("sk-test"); };
    s.model = [] { return std::string("vision-1"); };
    s.grade_scale = [] { return GradeScale(); };
    s.jobs = &jobs_;
    return s;
  }

  std::vector<std::filesystem::path> paths(std::initializer_list<std::string> names) const {
    std::vector<std::filesystem::path> out;
    for (const auto& name : names) out.push_back(dir_.path() / name);
    return out;
  }

  /// Grades one paper at a time and hands the readers' outcomes over until
  /// every reader has ended and nothing is left to grade.
  void run_until_drained(UploadService& uploader) {
    for (int round = 0; round < 100000; ++round) {
      const bool graded = queue_.grade_next();
      uploader.pump();
      if (graded) queue_.dispatch();
      if (!graded && !uploader.is_busy()) return;
      if (!graded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the upload never finished";
  }
  void run_until_drained() { run_until_drained(uploader_); }

  /// Called on the reader's thread after the fake writes each page.
  std::function<void(int page)> after_page_;

  /// Delivers what the uploader has running in the background, grading nothing.
  void settle(UploadService& uploader) {
    while (uploader.is_busy()) {
      uploader.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void settle() { settle(uploader_); }

  /// Waits until the readers have ended, grading nothing.
  void wait_for_readers(UploadService& uploader) {
    while (uploader.is_reading()) {
      uploader.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  /// The pages of each queued paper as 1-based page numbers of its file.
  std::vector<std::vector<int>> papers_as_page_numbers() const {
    std::vector<std::vector<int>> out;
    for (const QueueItem& item : queue_.items()) {
      std::vector<int> numbers;
      for (const auto& page : item.pages()) {
        const std::string stem = std::filesystem::path(page).stem().string();
        numbers.push_back(std::stoi(stem.substr(stem.rfind('_') + 1)));
      }
      out.push_back(numbers);
    }
    return out;
  }

  struct ExportCall {
    std::filesystem::path path;
    std::size_t entries;
    std::size_t queue_size_then;
    std::vector<std::string> students{};
  };

  TempDir dir_;
  FakeQueue queue_;
  std::vector<FileJob> stored_jobs_;
  int job_ids_ = 0;
  std::map<std::string, FakeFile> files_;
  std::vector<FakeHeader> headers_;
  std::mutex reads_mutex_;
  std::vector<std::pair<std::filesystem::path, std::optional<std::string>>> header_reads_;
  int loads_ = 0;
  std::string export_failure_;
  std::vector<ExportCall> exports_;
  RecordingView view_;
  JobRunner jobs_;
  UploadService uploader_;
};

}  // namespace penrova::testing
