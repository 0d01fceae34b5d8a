// The service's record of one upload while it is open, the registry the UI
// thread and the reader threads share, and what a reader reports back.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "penrova/uploads/upload_request.h"

namespace penrova {

/// Only `abort` is touched off the UI thread.
struct UploadBatch {
  std::string id;
  bool export_requested = false;
  int expected = 0;  // papers queued so far; final once reading ends
  bool scanning = true;
  std::atomic<bool> abort{false};
  bool done = false;
  UploadOrigin origin = UploadOrigin::capture_page;
  BatchOptions options;
  std::vector<std::string> problems;
};

/// The open batches by id. A reader asks only whether its batch still wants papers.
class BatchRegistry {
 public:
  void add(std::shared_ptr<UploadBatch> batch);
  /// Null when not registered.
  std::shared_ptr<UploadBatch> find(const std::string& id) const;
  void forget(const std::string& id);
  /// Every registered batch, in id order.
  std::vector<std::shared_ptr<UploadBatch>> all() const;
  /// True when the batch has its abort mark or is no longer registered.
  bool aborted(const std::string& id) const;
  void abort_all();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<UploadBatch>> batches_;
};

/// What a reader has done so far; shared between its thread and the UI thread.
class ReaderOutcome {
 public:
  void add_queued() {
    std::lock_guard lock(mutex_);
    ++queued_;
  }
  void add_problem(std::string problem) {
    std::lock_guard lock(mutex_);
    problems_.push_back(std::move(problem));
  }
  void finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  int queued() const {
    std::lock_guard lock(mutex_);
    return queued_;
  }
  std::vector<std::string> problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
  }
  bool finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
  }
  /// The file being read and how far its pages are, while one is read.
  struct PageProgress {
    std::string file_name;
    int done = 0;
    int total = 0;
  };
  void set_page_progress(std::optional<PageProgress> progress) {
    std::lock_guard lock(mutex_);
    page_progress_ = std::move(progress);
  }
  std::optional<PageProgress> page_progress() const {
    std::lock_guard lock(mutex_);
    return page_progress_;
  }

  /// Asks the teacher `question` from the reader's thread and waits for the
  /// answer (the UI side takes it with take_question and gives it to answer);
  /// false once `aborted` says so first.
  bool ask(std::string question, const std::function<bool()>& aborted) {
    {
      std::lock_guard lock(mutex_);
      question_ = std::move(question);
      question_taken_ = false;
      answer_.reset();
    }
    for (;;) {
      const bool stop = aborted();
      std::unique_lock lock(mutex_);
      if (answer_ || stop) {
        const bool yes = answer_.value_or(false) && !stop;
        question_.reset();
        answer_.reset();
        return yes;
      }
      answered_.wait_for(lock, std::chrono::milliseconds(20), [this] { return answer_.has_value(); });
    }
  }
  /// The question waiting for the teacher, handed out once.
  std::optional<std::string> take_question() {
    std::lock_guard lock(mutex_);
    if (!question_ || question_taken_) return std::nullopt;
    question_taken_ = true;
    return question_;
  }
  void answer(bool yes) {
    {
      std::lock_guard lock(mutex_);
      if (!question_) return;
      answer_ = yes;
    }
    answered_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  std::optional<PageProgress> page_progress_;
  int queued_ = 0;
  std::vector<std::string> problems_;
  bool finished_ = false;
  std::condition_variable answered_;
  std::optional<std::string> question_;
  bool question_taken_ = false;
  std::optional<bool> answer_;
};

}  // namespace penrova
