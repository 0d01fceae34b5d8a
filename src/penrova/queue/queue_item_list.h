// The queue's items in queue order and their file, capture_queue.json: what
// the lists show, and what lets unfinished papers survive a restart or a
// crash. Only the files of this folder include it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "penrova/foundation/clock.h"
#include "penrova/foundation/json_io.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/storage/queue_item.h"

namespace penrova {

class QueueItemList {
 public:
  /// Writes capture_queue.json whole; throws on failure.
  using SaveFile = std::function<void(const Json& items)>;
  using Clock = std::function<clock::TimePoint()>;

  /// `changed` is told of every change (the listeners' revision); it is
  /// called with the list lock held, so it must not take it.
  QueueItemList(SaveFile save, Clock now, std::function<void()> changed);
  virtual ~QueueItemList() = default;
  QueueItemList(const QueueItemList&) = delete;
  QueueItemList& operator=(const QueueItemList&) = delete;

  // ---- reading, from any thread ----

  /// The items as shared under the lock: a pointer each, never changed once
  /// handed out (a change replaces the item), so a reader's copy stays put.
  std::vector<std::shared_ptr<QueueItem>> share_items() const;
  /// The item with that id, or nullopt.
  std::optional<QueueItem> get(const std::string& id) const;
  /// Always holds the four statuses.
  std::map<QueueStatus, int> counts() const;
  /// The ids of the pending items, in queue order.
  std::vector<std::string> pending_ids() const;
  /// True when no item is pending or grading.
  bool drained() const;
  /// Set while capture_queue.json cannot be written.
  std::optional<QueueSaveProblem> problem() const;

  // ---- changing ----
  // Unless it says otherwise, a change neither writes the file nor tells
  // `changed`: the caller does both once it is done (persist, then notify),
  // so a change costs one write whatever it touched.

  /// Replaces the list with the stored one: pending and grading items become
  /// pending and lose a retry that was waiting. Tells `changed`.
  void load(Json stored);
  void append(QueueItem item);
  /// The first item with that id in error becomes pending again; false when
  /// there is none.
  bool retry(const std::string& id);
  /// The item becomes pending, to be graded again into the entry it made;
  /// false when it is missing or being graded.
  bool regrade(const std::string& id);
  /// Drops the item and remembers its id, so a worker grading it throws its
  /// outcome away; ends that worker's retry wait.
  void cancel(const std::string& id);
  void remove(const std::set<std::string>& ids);
  /// Drops every item done or in error.
  void clear_completed();
  /// Ends every retry wait early (stopping, closing).
  void wake_waiters();

  /// Rewrites capture_queue.json from a copy of the list, and keeps the save
  /// problem up to date (which tells `changed` when it appears, changes or
  /// clears). False when the file could not be written. When it returns, the
  /// file holds every change made before the call: callers arriving while a
  /// write is under way share the next one, so papers finishing together
  /// cost one write, not one each.
  bool persist();
  /// A change the file may take with its next write instead of one of its
  /// own; flush() writes it if no write has taken it yet.
  void defer_persist();
  /// Writes the file when a deferred change is not in it yet.
  void flush();
  /// How long an idle worker may wait before trying a write that failed
  /// again; nullopt while the file is up to date.
  std::optional<std::chrono::milliseconds> save_retry_wait() const;
  /// While the file is behind: true once every SAVE_RETRY_INTERVAL, when an
  /// idle worker should write it again, so it catches up once the disk has
  /// room again without waiting for the next change.
  bool save_retry_due();
  void notify() { changed_(); }

 protected:
  // What the worker steps (process_item.cpp) read and change in place.

  // The list lock: the items, their fields, the cancelled set and the save
  // problem. Held only for short reads and writes, never across a model
  // call, a wait or a file write.
  mutable std::mutex mutex;
  // Shared with the copies handed out, so that taking a copy under the lock
  // costs a pointer per item and the deep copy (or the serialising for the
  // queue file) happens outside it. A published item is never changed: a
  // change replaces it with a changed copy (see own()).
  std::vector<std::shared_ptr<QueueItem>> items;
  std::set<std::string> cancelled;
  std::optional<QueueSaveProblem> save_problem;
  // Ends retry waits early (stop, cancel, close); waited on with `mutex`.
  std::condition_variable wake;

  /// A fresh copy of the item put in its place, to be changed. Caller holds
  /// `mutex`. (Copying always, rather than when the item looks unshared,
  /// keeps readers that are just letting go of it out of any race.)
  static QueueItem& own(std::shared_ptr<QueueItem>& item) {
    item = std::make_shared<QueueItem>(*item);
    return *item;
  }
  /// The item with that id, owned for changing, or nullptr. Caller holds `mutex`.
  QueueItem* find_locked(const std::string& id);
  /// Caller holds `mutex`.
  void notify_locked() { changed_(); }
  std::string save_problem_reason() const;
  /// After a write failed (no lock held): an idle worker should start trying again.
  virtual void save_failed() {}

 private:
  void record_save_outcome(const std::optional<std::string>& failure);

  SaveFile save_;
  Clock now_;
  std::function<void()> changed_;
  // Serialises writes of the queue file; always taken before `mutex`.
  std::mutex file_mutex_;
  std::chrono::steady_clock::time_point last_save_retry_{};  // guarded by `mutex`
  // Group commit, guarded by `mutex`: each persist() call takes a number; a
  // write covers every number taken before its copy of the list, and what it
  // came to is kept for the callers it covered.
  std::uint64_t persist_calls_ = 0;
  std::uint64_t persisted_upto_ = 0;
  bool persisted_ok_ = true;
  std::uint64_t deferred_upto_ = 0;
};

}  // namespace penrova
