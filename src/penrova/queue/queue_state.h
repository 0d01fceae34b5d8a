// Internal: the state the manager shares with its workers. Only the files of
// this folder include it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "penrova/backup/backup_runner.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/queue/queue_services.h"

namespace penrova {

/// Thrown inside a worker that finds the manager gone: the worker drops what
/// it holds and leaves without touching anything outside the shared state.
struct QueueClosed {};

/// The worker's own copy of a paper being graded (process_item.cpp).
struct QueuedPaper;

struct GradeQueueManager::State {
  GetConfig get_config;
  UpdateConfig update_config;
  QueueServices services;

  // The list lock: items, their fields, the revisions, the cancelled set, the
  // backing-up flag and the listeners.
  mutable std::mutex mutex;
  // Items are shared with the copies handed out, so that taking a copy under
  // the lock costs a pointer per item and the deep copy (or the serialising
  // for the queue file) happens outside it. A published item is never changed:
  // a change replaces it with a changed copy (see own()), so a reader's copy
  // never changes under it.
  std::vector<std::shared_ptr<QueueItem>> items;

  /// A fresh copy of the item put in its place, to be changed. Caller holds
  /// `mutex`. (Copying always, rather than when the item looks unshared,
  /// keeps readers that are just letting go of it out of any race.)
  static QueueItem& own(std::shared_ptr<QueueItem>& item) {
    item = std::make_shared<QueueItem>(*item);
    return *item;
  }
  /// The items as shared under the lock.
  std::vector<std::shared_ptr<QueueItem>> share_items() const;
  std::set<std::string> cancelled;
  std::uint64_t revision = 0;
  std::uint64_t dispatched = 0;
  bool started = false;
  // Set while the queue file cannot be written (guarded by `mutex`).
  std::optional<QueueSaveProblem> save_problem;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners;  // by listener id
  std::uint64_t next_listener_id = 0;
  // Ends retry waits early (stop, cancel, close); waited on with `mutex`.
  std::condition_variable wake;

  // Serialises writes of the queue file; always taken before `mutex`.
  std::mutex file_mutex;

  // The work queue of item ids.
  std::mutex work_mutex;
  std::condition_variable work_cv;
  std::deque<std::string> work;

  std::atomic<bool> running{false};

  // The gate keeps workers away from everything outside this state (the
  // configuration, the stores, the queue file) once the manager is gone.
  // Workers hold it shared except while inside a model call or an idle wait;
  // the destructor takes it exclusively and sets `closed`.
  std::shared_mutex gate;
  std::atomic<bool> closed{false};

  // "Backup now" and the automatic backup after the queue drains.
  BackupRunner backups{[this](const std::string& folder, const BackupProgress& progress) {
    return services.run_backup(folder, progress);
  }};

  // How many workers have left their loop, and how many are inside a model
  // call or a backup (the destructor leaves those to run out on their own).
  std::mutex worker_mutex;
  std::condition_variable worker_cv;
  std::vector<char> worker_exited;
  std::vector<char> worker_detached;
  int workers_outside = 0;

  QueueItem* find_locked(const std::string& id);
  void notify();
  void notify_locked() { ++revision; }
  /// Rewrites capture_queue.json from a copy of the list, and keeps
  /// `save_problem` up to date. False when the file could not be written.
  bool persist();
  std::string save_problem_reason() const {
    std::lock_guard lock(mutex);
    return save_problem ? save_problem->reason : std::string();
  }
  std::chrono::steady_clock::time_point last_save_retry{};
  void record_save_outcome(const std::optional<std::string>& failure);
  void push_work(const std::string& id);
  std::optional<std::string> take_work(std::chrono::milliseconds timeout);
  int concurrency() const;
  std::string add_item(QueueItem item);

  /// A worker's hold on the gate.
  class GateHold {
   public:
    explicit GateHold(State& s) : s_(s), lock_(s.gate) { check(); }
    void check() const {
      if (s_.closed) throw QueueClosed{};
    }
    void release() { lock_.unlock(); }
    void acquire() {
      lock_.lock();
      check();
    }
    /// Runs `fn` with the gate released and counted as outside (a model call
    /// or a backup), then takes the gate back; throws QueueClosed when the
    /// manager went away meanwhile.
    template <class F>
    auto outside(F&& fn) -> decltype(fn()) {
      if constexpr (std::is_void_v<decltype(fn())>) {
        run_released(fn);
        check();
      } else {
        auto result = run_released(fn);
        check();
        return result;
      }
    }

   private:
    struct Released {
      GateHold& h;
      explicit Released(GateHold& hold) : h(hold) {
        h.lock_.unlock();
        std::lock_guard l(h.s_.worker_mutex);
        ++h.s_.workers_outside;
        h.s_.worker_cv.notify_all();
      }
      ~Released() {
        {
          std::lock_guard l(h.s_.worker_mutex);
          --h.s_.workers_outside;
        }
        h.lock_.lock();
      }
      Released(const Released&) = delete;
      Released& operator=(const Released&) = delete;
    };
    template <class F>
    auto run_released(F& fn) -> decltype(fn()) {
      Released released(*this);
      return fn();
    }
    State& s_;
    std::shared_lock<std::shared_mutex> lock_;
  };

  void worker_loop(std::size_t index);
  void maybe_auto_backup(GateHold& gate_hold);
  Json backup_and_record(GateHold* gate_hold, const BackupProgress& progress = {});

  // One paper's road (process_item.cpp).
  using Paper = QueuedPaper;
  void process_item(const std::string& id, GateHold& gate_hold);
  std::optional<Paper> take_pending(const std::string& id);
  void check_pages(const Paper& paper) const;
  void detect_identity(Paper& paper, GateHold& gate_hold);
  GradingResult grade_with_retries(const std::string& id, const GradeImagesArgs& args, GateHold& gate_hold);
  void clear_retry_fields(const std::string& id);
  void wait_retry(const std::string& id, std::chrono::milliseconds delay, GateHold& gate_hold);
  bool drop_if_cancelled(const std::string& id);
  void reserve_entry(Paper& paper, HistoryEntry& entry, GateHold& gate_hold);
  /// While the file is behind, an idle worker writes it again now and then,
  /// so it catches up once the disk has room again without waiting for the
  /// next change.
  void retry_unsaved_queue(GateHold& gate_hold);
  void file_report(const Paper& paper, HistoryEntry& entry);
  void mark_done(const std::string& id, const HistoryEntry& entry);
  void mark_failed(const std::string& id, const std::string& message, GateHold& gate_hold);
};

/// The entry to store for a paper being graded again: takes the old entry's
/// id and carries its results in `previous_results` (at most 5). When the old
/// entry was written by this same grading before it was cut short, only what
/// that entry carried is kept, so a crash never counts as a regrade.
HistoryEntry regrade_overwrite(const QueueItem& item, HistoryEntry entry,
                               const std::function<std::optional<HistoryEntry>(const std::string&)>& load_entry);

}  // namespace penrova
