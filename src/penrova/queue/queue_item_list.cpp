/*
 * Keeps the queue's items in memory and writes them to their file. A change to a listed item swaps
 * in a changed copy under the list lock, so pointers handed out earlier still show the old state.
 * Writing is a separate step: persist() numbers its callers, copies the pointers under the lock,
 * then serialises and saves with only the file lock held. A failed save leaves a problem record,
 * by which save_retry_wait() and save_retry_due() pace new attempts.
 */
#include "penrova/queue/queue_item_list.h"

#include <exception>

namespace penrova {

namespace {

// How often an idle worker tries again to write a queue file that is behind.
constexpr auto SAVE_RETRY_INTERVAL = std::chrono::seconds(2);

}  // namespace

QueueItemList::QueueItemList(SaveFile save, Clock now, std::function<void()> changed)
    : save_(std::move(save)), now_(std::move(now)), changed_(std::move(changed)) {}

std::vector<std::shared_ptr<QueueItem>> QueueItemList::share_items() const {
  std::lock_guard lock(mutex);
  return items;
}

std::optional<QueueItem> QueueItemList::get(const std::string& id) const {
  std::shared_ptr<QueueItem> found;
  {
    std::lock_guard lock(mutex);
    for (const auto& item : items) {
      if (item->id() == id) {
        found = item;
        break;
      }
    }
  }
  // The deep copy is made after the lock is released; the pointer keeps the item alive even if it
  // is removed meanwhile.
  return found ? std::optional<QueueItem>(*found) : std::nullopt;
}

std::map<QueueStatus, int> QueueItemList::counts() const {
  std::map<QueueStatus, int> result;
  for (QueueStatus status : ALL_QUEUE_STATUSES) result[status] = 0;
  std::lock_guard lock(mutex);
  for (const auto& item : items) {
    if (auto status = item->status()) ++result[*status];
  }
  return result;
}

std::vector<std::string> QueueItemList::pending_ids() const {
  std::vector<std::string> pending;
  std::lock_guard lock(mutex);
  for (const auto& item : items) {
    if (item->status() == QueueStatus::pending) pending.push_back(item->id());
  }
  return pending;
}

bool QueueItemList::drained() const {
  std::lock_guard lock(mutex);
  for (const auto& item : items)
    if (item->is_unfinished()) return false;
  return true;
}

std::optional<QueueSaveProblem> QueueItemList::problem() const {
  std::lock_guard lock(mutex);
  return save_problem;
}

std::string QueueItemList::save_problem_reason() const {
  std::lock_guard lock(mutex);
  return save_problem ? save_problem->reason : std::string();
}

// A match is replaced with a copy at once. Use the returned pointer only while `mutex` is held:
// afterwards another change may replace that copy and free it.
QueueItem* QueueItemList::find_locked(const std::string& id) {
  for (auto& item : items) {
    if (item->id() == id) return &own(item);
  }
  return nullptr;
}

void QueueItemList::load(Json stored) {
  std::lock_guard lock(mutex);
  items.clear();
  for (auto& doc : stored) {
    if (!doc.is_object()) continue;
    QueueItem item(std::move(doc));
    if (item.is_unfinished()) {
      // An item stored as grading has no worker after a restart, so it goes back to pending and
      // start() pushes it with the others.
      item.set_status(QueueStatus::pending);
      // A retry that was waiting when the application closed starts afresh.
      item.clear_retry();
    }
    items.push_back(std::make_shared<QueueItem>(std::move(item)));
  }
  notify_locked();
}

void QueueItemList::append(QueueItem item) {
  std::lock_guard lock(mutex);
  items.push_back(std::make_shared<QueueItem>(std::move(item)));
}

bool QueueItemList::retry(const std::string& id) {
  std::lock_guard lock(mutex);
  for (auto& shared : items) {
    if (shared->id() == id && shared->status() == QueueStatus::error) {
      QueueItem& item = own(shared);
      item.set_status(QueueStatus::pending);
      item.set_error(std::nullopt);
      return true;
    }
  }
  return false;
}

bool QueueItemList::regrade(const std::string& id) {
  std::lock_guard lock(mutex);
  QueueItem* item = find_locked(id);
  if (item == nullptr || item->status() == QueueStatus::grading) return false;
  const std::string entry_id = item->history_entry_id();
  if (!entry_id.empty()) item->set_regrade_entry_id(entry_id);
  item->set_status(QueueStatus::pending);
  item->set_result(std::nullopt);
  item->set_error(std::nullopt);
  item->clear_retry();
  // A real regrade: the entry's result becomes one of its previous results.
  item->clear_saving_entry_timestamp();
  cancelled.erase(id);
  return true;
}

void QueueItemList::cancel(const std::string& id) {
  std::lock_guard lock(mutex);
  cancelled.insert(id);
  std::erase_if(items, [&](const auto& item) { return item->id() == id; });
  wake.notify_all();
}

void QueueItemList::remove(const std::set<std::string>& ids) {
  std::lock_guard lock(mutex);
  std::erase_if(items, [&](const auto& item) { return ids.count(item->id()) > 0; });
}

void QueueItemList::clear_completed() {
  std::lock_guard lock(mutex);
  std::erase_if(items, [](const auto& item) {
    const auto status = item->status();
    return status == QueueStatus::done || status == QueueStatus::error;
  });
}

void QueueItemList::wake_waiters() {
  std::lock_guard lock(mutex);
  wake.notify_all();
}

bool QueueItemList::persist() {
  std::uint64_t mine = 0;
  {
    std::lock_guard lock(mutex);
    // The caller's change must already be in the list when it takes its number. Say calls 5, 6 and
    // 7 queue behind write 4: call 5 gets the file lock, sees persist_calls_ at 7 and writes for
    // all three; 6 and 7 then find persisted_upto_ at 7 and return that outcome.
    mine = ++persist_calls_;
  }
  std::optional<std::string> failure;
  {
    std::lock_guard file_lock(file_mutex_);
    Json copy = Json::array();
    std::uint64_t upto = 0;
    std::vector<std::shared_ptr<QueueItem>> shared;
    {
      std::lock_guard lock(mutex);
      // A write that began after this call's change was made holds it.
      if (persisted_upto_ >= mine) return persisted_ok_;
      // Number and pointers are read under one lock; otherwise upto could cover a change the
      // copied list lacks.
      upto = persist_calls_;
      shared = items;
    }
    for (const auto& item : shared) copy.push_back(item->document());
    try {
      save_(copy);
    } catch (const std::exception& e) {
      // A full disk or a read-only folder: the list in memory stays right, the
      // old file stays whole (writes are atomic), and the next change tries
      // again; meanwhile the lists tell the teacher.
      failure = e.what();
    }
    record_save_outcome(failure);
    std::lock_guard lock(mutex);
    // Moves on after a failed write too, so the callers it covered get false instead of each
    // trying the disk again.
    persisted_upto_ = upto;
    persisted_ok_ = !failure;
  }
  if (failure) save_failed();
  return !failure;
}

void QueueItemList::defer_persist() {
  std::lock_guard lock(mutex);
  // Takes a number without writing. If it is 8 and the last write covered 7, flush() writes; once
  // a write has covered 8, flush() returns at once.
  deferred_upto_ = ++persist_calls_;
}

void QueueItemList::flush() {
  {
    std::lock_guard lock(mutex);
    if (persisted_upto_ >= deferred_upto_) return;
  }
  persist();
}

std::optional<std::chrono::milliseconds> QueueItemList::save_retry_wait() const {
  std::lock_guard lock(mutex);
  if (!save_problem) return std::nullopt;
  const auto since = std::chrono::steady_clock::now() - last_save_retry_;
  if (since >= SAVE_RETRY_INTERVAL) return std::chrono::milliseconds(0);
  // Rounded up so that a worker does not wake just before the retry is due: 1499.2 ms left becomes
  // 1500.
  return std::chrono::ceil<std::chrono::milliseconds>(SAVE_RETRY_INTERVAL - since);
}

bool QueueItemList::save_retry_due() {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex);
  // Test and stamp share one lock, so of several idle workers asking together just one gets true
  // per interval.
  if (!save_problem || now - last_save_retry_ < SAVE_RETRY_INTERVAL) return false;
  last_save_retry_ = now;
  return true;
}

void QueueItemList::record_save_outcome(const std::optional<std::string>& failure) {
  std::lock_guard lock(mutex);
  if (!failure) {
    if (save_problem) {
      save_problem.reset();
      notify_locked();
    }
    return;
  }
  // Keeps the time of the first failure across repeats, so the same reason again compares equal
  // and the listeners are not told.
  QueueSaveProblem problem{*failure, save_problem ? save_problem->since : clock::iso_local(now_())};
  if (save_problem != problem) {
    save_problem = std::move(problem);
    notify_locked();
  }
}

}  // namespace penrova
