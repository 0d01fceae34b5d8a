#include "penrova/queue/queue_listeners.h"

namespace penrova {

QueueListeners::Id QueueListeners::add(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  const Id id = ++next_id_;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void QueueListeners::remove(Id id) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

bool QueueListeners::has(Id id) const {
  std::lock_guard lock(mutex_);
  for (const auto& entry : listeners_) {
    if (entry.first == id) return true;
  }
  return false;
}

bool QueueListeners::dispatch_pending() {
  std::vector<std::pair<Id, std::function<void()>>> listeners;
  {
    std::lock_guard lock(mutex_);
    const std::uint64_t revision = revision_.load();
    if (revision == dispatched_) return false;
    dispatched_ = revision;
    // A copy, so a listener may add or remove listeners while they run.
    listeners = listeners_;
  }
  for (auto& [id, listener] : listeners) {
    // One listener may remove another (a page closing): the removed one is skipped.
    if (!has(id)) continue;
    try {
      listener();
    } catch (...) {
      // One broken view must not keep the others from redrawing.
    }
  }
  return true;
}

}  // namespace penrova
