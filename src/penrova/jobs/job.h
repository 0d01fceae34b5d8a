// One piece of background work as the caller sees it: a cancel flag, the
// progress it reports, and an outcome that is either a value or a failure
// carrying its kind and the message for the teacher.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "penrova/foundation/failure.h"

namespace penrova {

struct JobProgress {
  std::size_t done = 0;
  std::size_t total = 0;
  std::string text;
};

struct JobFailure {
  FailureKind kind = FailureKind::failed;
  std::string message;  // shown to the teacher as it is
};

/// Thrown by a job that has seen its cancel flag.
class JobCancelled : public Failure {
 public:
  JobCancelled() : Failure(FailureKind::cancelled, "Cancelled.") {}
};

/// Turns whatever a job threw into a failure (called at the job's edge).
JobFailure failure_from(const std::exception_ptr& error);

/// A value, or the failure that stopped the job.
template <class T>
class Outcome {
 public:
  static Outcome success(T value) { return Outcome(std::in_place_index<0>, std::move(value)); }
  static Outcome failure(JobFailure failure) { return Outcome(std::in_place_index<1>, std::move(failure)); }

  bool ok() const { return held_.index() == 0; }
  T& value() { return std::get<0>(held_); }
  const T& value() const { return std::get<0>(held_); }
  const JobFailure& failure() const { return std::get<1>(held_); }

 private:
  template <std::size_t I, class V>
  Outcome(std::in_place_index_t<I> index, V&& v) : held_(index, std::forward<V>(v)) {}
  std::variant<T, JobFailure> held_;
};

/// The value of a job that computes nothing.
using Done = std::monostate;

namespace detail {

// State shared by the worker running the job and the handles the caller keeps.
class JobCore {
 public:
  virtual ~JobCore() = default;
  /// Runs the work (or, when cancelled before it started, records that); never throws.
  virtual void run() = 0;

  std::atomic<bool> cancel_requested{false};

  void report(JobProgress progress) {
    std::lock_guard lock(mutex_);
    progress_ = std::move(progress);
    ++progress_serial_;
  }
  std::pair<JobProgress, std::uint64_t> progress() const {
    std::lock_guard lock(mutex_);
    return {progress_, progress_serial_};
  }
  bool finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
  }
  bool wait(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return finished_cv_.wait_for(lock, timeout, [this] { return finished_; });
  }

 protected:
  mutable std::mutex mutex_;
  mutable std::condition_variable finished_cv_;
  bool finished_ = false;  // with mutex_

 private:
  JobProgress progress_;
  std::uint64_t progress_serial_ = 0;
};

}  // namespace detail

/// What a running job may ask of its runner.
class JobContext {
 public:
  explicit JobContext(detail::JobCore& core) : core_(core) {}
  bool cancelled() const { return core_.cancel_requested.load(); }
  /// Throws JobCancelled once the job has been cancelled.
  void check_cancelled() const {
    if (cancelled()) throw JobCancelled();
  }
  void report(std::size_t done, std::size_t total, std::string text = {}) {
    core_.report(JobProgress{done, total, std::move(text)});
  }

 private:
  detail::JobCore& core_;
};

namespace detail {

template <class T>
class JobRecord final : public JobCore {
 public:
  explicit JobRecord(std::function<T(JobContext&)> work) : work_(std::move(work)) {}

  void run() override {
    std::optional<Outcome<T>> result;
    if (cancel_requested) {
      result = Outcome<T>::failure(failure_from(std::make_exception_ptr(JobCancelled())));
    } else {
      try {
        JobContext context(*this);
        result = Outcome<T>::success(work_(context));
      } catch (...) {
        result = Outcome<T>::failure(failure_from(std::current_exception()));
      }
    }
    work_ = nullptr;  // what the work held goes now, on the worker
    std::lock_guard lock(mutex_);
    outcome_ = std::move(result);
    finished_ = true;
    finished_cv_.notify_all();
  }

  std::optional<Outcome<T>> take_outcome() {
    std::lock_guard lock(mutex_);
    std::optional<Outcome<T>> out = std::move(outcome_);
    outcome_.reset();
    return out;
  }

 private:
  std::function<T(JobContext&)> work_;
  std::optional<Outcome<T>> outcome_;  // with mutex_
};

}  // namespace detail

/// The caller's side of a submitted job; cheap to copy (all copies share it).
template <class T>
class JobHandle {
 public:
  JobHandle() = default;
  explicit JobHandle(std::shared_ptr<detail::JobRecord<T>> record) : record_(std::move(record)) {}

  explicit operator bool() const { return record_ != nullptr; }
  void cancel() const { record_->cancel_requested = true; }
  bool cancelled() const { return record_->cancel_requested.load(); }
  bool finished() const { return record_->finished(); }
  /// Waits for the job to end; false when it is still running after `timeout`.
  bool wait(std::chrono::milliseconds timeout) const { return record_->wait(timeout); }
  /// The latest progress, and a number that grows with every report.
  std::pair<JobProgress, std::uint64_t> progress() const { return record_->progress(); }
  /// The outcome once the job has ended; handed out once.
  std::optional<Outcome<T>> take_outcome() const { return record_->take_outcome(); }

 private:
  std::shared_ptr<detail::JobRecord<T>> record_;
};

}  // namespace penrova
