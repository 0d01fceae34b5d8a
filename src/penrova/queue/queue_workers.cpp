#include "penrova/queue/queue_workers.h"

#include <exception>

#include "penrova/queue/queue_manager.h"

namespace penrova {

namespace {

// A worker finding every slot out looks at the limit again this often, but
// only while papers wait (a raised limit takes effect without another push);
// with no work every worker sleeps until there is some.
constexpr auto GATED_WAIT = std::chrono::milliseconds(400);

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
  // All of them: one woken over the limit would go back to sleep and leave
  // the paper to nobody.
  work_cv_.notify_all();
}

void QueueWorkers::poke() {
  {
    std::lock_guard lock(work_mutex_);
    ++pokes_;
  }
  work_cv_.notify_all();
}

QueueWorkers::Wake QueueWorkers::wait_for_work(std::size_t index, int limit) {
  std::unique_lock lock(work_mutex_);
  if (!running_) return {};
  if (work_.empty()) {
    const std::uint64_t pokes = pokes_;
    const auto woken = [&] { return !running_ || !work_.empty() || pokes_ != pokes; };
    const std::optional<std::chrono::milliseconds> due =
        index == 0 && tasks_.idle_due ? tasks_.idle_due() : std::nullopt;
    if (due) {
      if (!work_cv_.wait_for(lock, *due, woken)) return {.id = std::nullopt, .idle = true};
    } else {
      work_cv_.wait(lock, woken);
    }
    // The limit may have changed while it slept: looked at again first.
    return {};
  }
  if (slots_taken_ >= limit) {
    // Every slot is out: woken when one comes back, or after a while to see
    // whether the limit was raised.
    work_cv_.wait_for(lock, GATED_WAIT, [&] { return !running_ || work_.empty() || slots_taken_ < limit; });
    return {};
  }
  std::string id = std::move(work_.front());
  work_.pop_front();
  ++slots_taken_;
  return {.id = std::move(id), .idle = false};
}

void QueueWorkers::give_back_slot() {
  {
    std::lock_guard lock(work_mutex_);
    --slots_taken_;
  }
  work_cv_.notify_all();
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
        const int limit = tasks_.concurrency();
        hold.release();
        Wake wake = wait_for_work(index, limit);
        if (wake.idle) {
          tasks_.idle(hold);
          continue;
        }
        if (!wake.id) continue;
        hold.slot_ = true;
        hold.acquire();
        tasks_.work(*wake.id, hold);
        hold.free_slot();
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
