// The service's record of one upload while it is open, the registry the UI
// thread and the reader threads share, and what a reader reports back.
#pragma once

#include <atomic>
#include <filesystem>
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

 private:
  mutable std::mutex mutex_;
  std::optional<PageProgress> page_progress_;
  int queued_ = 0;
  std::vector<std::string> problems_;
  bool finished_ = false;
};

}  // namespace penrova
