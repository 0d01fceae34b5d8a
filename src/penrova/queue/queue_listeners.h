// Who hears of the queue's changes: the views register a listener, workers
// only advance the revision, and the UI thread's pump runs the listeners.
#pragma once

#include <atomic>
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

  /// Something changed. Any thread; costs one atomic increment, so a worker
  /// may call it while holding the list lock.
  void notify() { revision_.fetch_add(1); }
  std::uint64_t revision() const { return revision_.load(); }

  /// Calls every listener once, in the order they were added, if anything
  /// changed since the last call; however many changes piled up, they run
  /// once. A listener that throws is skipped. UI thread only.
  bool dispatch_pending();

 private:
  std::atomic<std::uint64_t> revision_{0};
  mutable std::mutex mutex_;
  std::uint64_t dispatched_ = 0;  // the revision the listeners last saw
  std::vector<std::pair<Id, std::function<void()>>> listeners_;
  Id next_id_ = 0;
};

}  // namespace penrova
