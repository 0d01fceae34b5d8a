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

void QueueListeners::set_change_hook(std::function<void()> hook) {
  std::lock_guard lock(hook_mutex_);
  hook_ = std::move(hook);
  has_hook_ = static_cast<bool>(hook_);
}

void QueueListeners::call_hook() {
  std::lock_guard lock(hook_mutex_);
  if (hook_) hook_();
}

void QueueListeners::wait_for_change(std::uint64_t seen, std::chrono::milliseconds most) {
  std::unique_lock lock(wait_mutex_);
  ++waiters_;
  const std::uint64_t wakes = wakes_;
  wait_cv_.wait_for(lock, most, [&] { return revision_.load() != seen || wakes_ != wakes; });
  --waiters_;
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
