#include "penrova/queue/queue_workers.h"

#include <exception>

#include "penrova/queue/queue_manager.h"

namespace penrova {

namespace {

constexpr auto IDLE_WAIT = std::chrono::milliseconds(400);
constexpr auto TAKE_WAIT = std::chrono::milliseconds(500);

std::atomic<int> g_detached_workers{0};

}  // namespace

int detached_queue_workers() { return g_detached_workers.load(); }

void QueueWorkers::start(std::size_t count, const std::shared_ptr<void>& keep_alive) {
  running_ = true;
  {
    std::lock_guard lock(worker_mutex_);
    worker_exited_.assign(count, 0);
    worker_detached_.assign(count, 0);
  }
  for (std::size_t i = 0; i < count; ++i) {
    threads_.emplace_back([this, keep_alive, i] { loop(i); });
  }
}

void QueueWorkers::stop() {
  running_ = false;
  { std::lock_guard lock(work_mutex_); }
  work_cv_.notify_all();
}

void QueueWorkers::push(const std::string& id) {
  {
    std::lock_guard lock(work_mutex_);
    work_.push_back(id);
  }
  work_cv_.notify_one();
}

std::optional<std::string> QueueWorkers::take(std::chrono::milliseconds timeout) {
  std::unique_lock lock(work_mutex_);
  work_cv_.wait_for(lock, timeout, [&] { return !work_.empty() || !running_; });
  if (!running_ || work_.empty()) return std::nullopt;
  std::string id = std::move(work_.front());
  work_.pop_front();
  return id;
}

void QueueWorkers::close() {
  std::unique_lock gate(gate_);
  closed_ = true;
}

void QueueWorkers::release(std::chrono::milliseconds grace) {
  std::unique_lock lock(worker_mutex_);
  worker_cv_.wait_for(lock, grace, [&] {
    int exited = 0;
    for (char e : worker_exited_) exited += e ? 1 : 0;
    return exited + workers_outside_ >= static_cast<int>(threads_.size());
  });
  for (std::size_t i = 0; i < threads_.size(); ++i) {
    if (worker_exited_[i]) {
      lock.unlock();
      threads_[i].join();
      lock.lock();
    } else {
      // Inside a model call that may take minutes: the thread keeps the
      // shared state alive and leaves as soon as the call returns.
      worker_detached_[i] = 1;
      ++g_detached_workers;
      threads_[i].detach();
    }
  }
}

void QueueWorkers::loop(std::size_t index) {
  try {
    while (running_) {
      try {
        GateHold hold(*this);
        if (static_cast<int>(index) >= tasks_.concurrency()) {
          hold.release();
          std::unique_lock lock(work_mutex_);
          work_cv_.wait_for(lock, IDLE_WAIT, [&] { return !running_; });
          continue;
        }
        hold.release();
        std::optional<std::string> id = take(TAKE_WAIT);
        if (!id) {
          if (index == 0) tasks_.idle(hold);
          continue;
        }
        hold.acquire();
        tasks_.work(*id, hold);
      } catch (const QueueClosed&) {
        throw;
      } catch (const std::exception&) {
        // The work task turns every failure of a paper into its error; what
        // arrives here (out of memory, a configuration getter that throws)
        // must not end the worker.
      }
    }
  } catch (const QueueClosed&) {
  }
  std::lock_guard lock(worker_mutex_);
  worker_exited_[index] = 1;
  if (worker_detached_[index]) --g_detached_workers;
  worker_cv_.notify_all();
}

}  // namespace penrova
