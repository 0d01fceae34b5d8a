#include "penrova/jobs/job_runner.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace penrova {

namespace {

std::atomic<int> g_abandoned{0};

}  // namespace

// Shared with the workers, so a worker let go at shutdown keeps it alive.
struct JobRunner::Pool {
  std::size_t max_threads = 1;
  mutable std::mutex mutex;
  std::condition_variable work_cv;  // a job arrived, or stopping
  std::condition_variable idle_cv;  // a running job ended
  std::deque<std::shared_ptr<detail::JobCore>> waiting;
  std::vector<std::shared_ptr<detail::JobCore>> active;
  std::vector<std::thread> threads;
  std::size_t idle = 0;
  bool stopping = false;
  bool abandoned = false;  // shutdown let running jobs go

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle;
      work_cv.wait(lock, [this] { return stopping || !waiting.empty(); });
      --idle;
      if (waiting.empty()) return;  // stopping
      std::shared_ptr<detail::JobCore> job = std::move(waiting.front());
      waiting.pop_front();
      active.push_back(job);
      lock.unlock();
      job->run();
      lock.lock();
      std::erase(active, job);
      if (abandoned) g_abandoned.fetch_sub(1);
      idle_cv.notify_all();
    }
  }
};

JobRunner::JobRunner(std::size_t max_threads) : pool_(std::make_shared<Pool>()) {
  pool_->max_threads = max_threads == 0 ? 1 : max_threads;
}

JobRunner::~JobRunner() { shutdown(std::chrono::milliseconds::max()); }

std::size_t JobRunner::max_threads() const { return pool_->max_threads; }

std::size_t JobRunner::running() const {
  std::lock_guard lock(pool_->mutex);
  return pool_->active.size();
}

std::size_t JobRunner::queued() const {
  std::lock_guard lock(pool_->mutex);
  return pool_->waiting.size();
}

void JobRunner::enqueue(std::shared_ptr<detail::JobCore> job) {
  Pool& p = *pool_;
  {
    std::lock_guard lock(p.mutex);
    if (!p.stopping) {
      p.waiting.push_back(std::move(job));
      // A new thread only when every existing one is busy.
      if (p.idle < p.waiting.size() && p.threads.size() < p.max_threads) {
        p.threads.emplace_back([pool = pool_] { pool->work(); });
      }
      p.work_cv.notify_one();
      return;
    }
  }
  job->cancel_requested = true;
  job->run();  // records the cancellation; the work itself never runs
}

std::size_t JobRunner::shutdown(std::chrono::milliseconds wait) {
  Pool& p = *pool_;
  std::deque<std::shared_ptr<detail::JobCore>> never_started;
  std::vector<std::thread> threads;
  std::size_t left = 0;
  {
    std::unique_lock lock(p.mutex);
    if (p.stopping) return 0;
    p.stopping = true;
    never_started.swap(p.waiting);
    for (const auto& job : p.active) job->cancel_requested = true;
    p.work_cv.notify_all();
    if (wait == std::chrono::milliseconds::max()) {
      p.idle_cv.wait(lock, [&p] { return p.active.empty(); });
    } else {
      p.idle_cv.wait_for(lock, wait, [&p] { return p.active.empty(); });
    }
    left = p.active.size();
    if (left > 0) {
      p.abandoned = true;
      g_abandoned.fetch_add(static_cast<int>(left));
    }
    threads.swap(p.threads);
  }
  for (const auto& job : never_started) {
    job->cancel_requested = true;
    job->run();
  }
  for (std::thread& t : threads) {
    // A thread still inside a job is let go: it holds the pool and ends itself.
    if (left > 0) {
      t.detach();
    } else {
      t.join();
    }
  }
  return left;
}

int abandoned_jobs() { return g_abandoned.load(); }

}  // namespace penrova
