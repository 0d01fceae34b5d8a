// The one way the application runs work in the background: a bounded pool of
// threads taking jobs in the order they were submitted. A job's exceptions are
// caught at its edge and become its failure, so nothing escapes a worker.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

#include "penrova/jobs/job.h"

namespace penrova {

inline constexpr std::size_t DEFAULT_JOB_THREADS = 4;

class JobRunner {
 public:
  /// Threads are started only as jobs arrive, never more than `max_threads`.
  explicit JobRunner(std::size_t max_threads = DEFAULT_JOB_THREADS);
  /// Shuts down and waits for every running job to end (see shutdown for a
  /// bounded wait).
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  /// Queues `work`, called as work(JobContext&) on a worker thread. A job
  /// submitted after shutdown ends at once as cancelled.
  template <class F>
  auto submit(F work) {
    using Raw = std::invoke_result_t<F&, JobContext&>;
    if constexpr (std::is_void_v<Raw>) {
      return submit_record<Done>([work = std::move(work)](JobContext& context) mutable {
        work(context);
        return Done{};
      });
    } else {
      return submit_record<Raw>(std::function<Raw(JobContext&)>(std::move(work)));
    }
  }

  std::size_t max_threads() const;
  /// Jobs inside their work right now.
  std::size_t running() const;
  /// Jobs waiting for a free thread.
  std::size_t queued() const;

  /// Cancels every job: those not started end as cancelled without running;
  /// those running are waited for up to `wait`. Returns how many were still
  /// running then; their threads are let go and finish on their own (see
  /// abandoned_jobs). Later submissions end at once as cancelled.
  std::size_t shutdown(std::chrono::milliseconds wait);

  struct Pool;

 private:
  template <class T>
  JobHandle<T> submit_record(std::function<T(JobContext&)> work) {
    auto record = std::make_shared<detail::JobRecord<T>>(std::move(work));
    enqueue(record);
    return JobHandle<T>(std::move(record));
  }
  void enqueue(std::shared_ptr<detail::JobCore> job);

  std::shared_ptr<Pool> pool_;
};

/// Jobs that a shut-down runner let go while they were still inside their
/// work, and that have not come back yet. Like detached_queue_workers, the
/// process entry ends with std::_Exit while this is non-zero, so library
/// teardown never runs under a job still inside a driver or a network call.
int abandoned_jobs();

}  // namespace penrova
