// Who hears of the queue's changes: the views register a listener, workers
// only advance the revision, and the UI thread's pump runs the listeners.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace penrova {

class QueueListeners {
 public:
  using Id = std::uint64_t;

  /// Listeners run only from dispatch_pending. Keep the id to remove the
  /// listener again before whatever it calls goes away.
  Id add(std::function<void()> listener);
  /// Unknown ids are ignored. Once it returns, the listener is not called
  /// again, even by a dispatch already under way.
  void remove(Id id);
  bool has(Id id) const;

  /// Something changed. Any thread; costs one atomic increment (and a wake
  /// while a thread waits in wait_for_change), so a worker may call it while
  /// holding the list lock.
  void notify() {
    revision_.fetch_add(1);
    wake_waiting();
    if (has_hook_.load()) call_hook();
  }
  /// `hook` is told of every change, on the thread that made it and under
  /// the queue's lock, so it may only hand the news on (the window starts
  /// its pump). Empty removes it; once this returns the old one is not called.
  void set_change_hook(std::function<void()> hook);
  std::uint64_t revision() const { return revision_.load(); }
  /// Off the UI thread: returns once the revision is past `seen`, wake_waiting
  /// is called, or `most` has passed.
  void wait_for_change(std::uint64_t seen, std::chrono::milliseconds most);
  /// Ends every wait_for_change now (a reader's upload was cancelled).
  void wake_waiting() {
    // Both seq_cst: a waiter counted after this load sees the new revision.
    if (waiters_.load() == 0) return;
    {
      std::lock_guard lock(wait_mutex_);
      ++wakes_;
    }
    wait_cv_.notify_all();
  }

  /// Calls every listener once, in the order they were added, if anything
  /// changed since the last call; however many changes piled up, they run
  /// once. A listener that throws is skipped. UI thread only.
  bool dispatch_pending();

 private:
  std::atomic<std::uint64_t> revision_{0};
  void call_hook();

  std::atomic<bool> has_hook_{false};
  std::mutex hook_mutex_;
  std::function<void()> hook_;  // guarded by hook_mutex_
  std::atomic<int> waiters_{0};
  std::mutex wait_mutex_;
  std::condition_variable wait_cv_;
  std::uint64_t wakes_ = 0;  // guarded by wait_mutex_
  mutable std::mutex mutex_;
  std::uint64_t dispatched_ = 0;  // the revision the listeners last saw
  std::vector<std::pair<Id, std::function<void()>>> listeners_;
  Id next_id_ = 0;
};

}  // namespace penrova
