// The grading queue: papers waiting to be graded, the workers that grade them,
// and the queue file that lets unfinished papers survive a restart or a crash.
// GradeQueueManager is the one face the rest of the program sees; the parts
// it is made of live beside it (queue_item_list, queue_workers,
// queue_listeners, regrade_from_history, queue_backups).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "penrova/backup/backup.h"
#include "penrova/foundation/json_io.h"
#include "penrova/storage/config.h"
#include "penrova/storage/paper_settings.h"
#include "penrova/storage/queue_item.h"

namespace penrova {

inline constexpr int MAX_GRADING_ATTEMPTS = 3;
inline constexpr std::array<int, 2> RETRY_BACKOFF_SECONDS = {5, 20};

/// What `enqueue` needs: the pages and the paper's settings, as decided where
/// the paper was made, and where it came from. Designed for designated
/// initialisers: `enqueue({.image_paths = {p}, .settings = {.target = {r, {}}}})`.
struct EnqueueArgs {
  std::vector<std::filesystem::path> image_paths{};
  PaperSettings settings{};
  std::string source_text{};
  std::string batch_id{};
  std::string source_name{};
  /// Which paper of its upload this is; stored only when given.
  std::optional<int> batch_position{};
};

/// Builds a new pending item (fresh id, `created_at` now) without queueing it.
/// queue_services.h has the same with the queue's own ids and clock.
QueueItem make_queue_item(const EnqueueArgs& args);

/// How many workers may take work under this configuration (1..6).
int concurrency_from_config(const AppConfig& config);

/// Workers left inside a model call by a destroyed manager that have not
/// come back yet. They touch nothing outside their own state, but they are
/// still inside the HTTP and TLS libraries, whose static objects the normal
/// end of the process destroys. So the process entry, once the window (and
/// with it the manager) is gone, ends with std::_Exit when this is non-zero:
/// every stored file is already whole, because writes are atomic and the
/// manager's destructor waits for a write in progress.
int detached_queue_workers();

struct QueueServices;  // queue_services.h: the outside calls, replaceable in tests

/// Why capture_queue.json could not be written, since the first failed write
/// after the last one that succeeded.
struct QueueSaveProblem {
  std::string reason;
  /// Local ISO date-time of that first failed write: papers finished since
  /// then are graded again after a restart.
  std::string since;

  bool operator==(const QueueSaveProblem&) const = default;
};

class GradeQueueManager {
 public:
  /// A copy of the live configuration, taken under its lock.
  using GetConfig = std::function<AppConfig()>;
  /// Applies an edit to the live configuration under its lock and saves it.
  using UpdateConfig = std::function<void(const std::function<void(AppConfig&)>&)>;

  explicit GradeQueueManager(GetConfig get_config, UpdateConfig update_config = nullptr);
  /// Same, with the outside calls replaced (tests, benchmarks).
  GradeQueueManager(GetConfig get_config, UpdateConfig update_config, const QueueServices& services);
  /// Stops and returns at once. Workers still inside a model call are left to
  /// run out on their own; whatever they come back with is dropped, so nothing
  /// is written after the manager is gone (the queue file still lists those
  /// papers as grading, and they are graded again at the next start).
  ~GradeQueueManager();
  GradeQueueManager(const GradeQueueManager&) = delete;
  GradeQueueManager& operator=(const GradeQueueManager&) = delete;

  /// Loads the queue file (pending and grading items become pending) and
  /// starts the workers. Does nothing when already started: a manager
  /// runs once in the life of the process.
  void start();
  /// Clears the running flag; does not wait for workers. Retry waits end early.
  void stop();
  bool running() const;

  /// How many papers may be out at the service at once (1..6), read from the
  /// configuration.
  int concurrency() const;

  using ListenerId = std::uint64_t;
  /// Listeners run only from dispatch_pending, on the UI thread. Keep the id
  /// to remove the listener again before whatever it calls goes away.
  ListenerId add_listener(std::function<void()> listener);
  /// Unknown ids are ignored. UI thread: once it returns, the listener is not
  /// called again, even by a dispatch already under way.
  void remove_listener(ListenerId id);
  bool has_listener(ListenerId id) const;
  std::uint64_t revision() const;
  /// For a thread that feeds the queue (an upload's reader): returns once the
  /// revision is past `seen`, wake_waiting() is called, or `most` has passed.
  /// Never on the UI thread.
  void wait_for_change(std::uint64_t seen, std::chrono::milliseconds most) const;
  /// Ends every wait_for_change at once.
  void wake_waiting() const;
  /// Told of every change, on the thread that made it and under the queue's
  /// lock: it may only hand the news on (the window starts its pump, which
  /// stops while nothing happens). Empty removes it; once this returns the
  /// old one is not called again.
  void set_change_hook(std::function<void()> hook);
  /// Calls every listener once if anything changed since the last call.
  /// UI thread only.
  bool dispatch_pending();

  std::string enqueue(const EnqueueArgs& args);
  /// A copy of every item, in queue order.
  std::vector<QueueItem> get_items() const;
  /// The same items without copying them: each is immutable once handed out
  /// (a change replaces it), so a redraw can read them at the cost of one
  /// pointer per item.
  std::vector<std::shared_ptr<const QueueItem>> items_view() const;
  /// The item with that id, or nullopt.
  std::optional<QueueItem> get_item(const std::string& item_id) const;
  /// Always holds the four statuses.
  std::map<QueueStatus, int> counts() const;
  /// Set while the queue file cannot be written; every change tries again,
  /// and the first write that succeeds clears it. Appearing, changing and
  /// clearing each advance the revision, so the lists redraw.
  std::optional<QueueSaveProblem> save_problem() const;

  void retry(const std::string& item_id);
  bool regrade(const std::string& item_id);
  /// Queues the paper of a stored entry to be graded again from its pages,
  /// against its rubric or answer key as they are now; the result replaces
  /// the entry under the same id. Returns the item id, or "" when refused.
  std::string regrade_history_entry(const std::string& entry_id);
  /// Same, but grades `transcription` (a text the teacher corrected) instead
  /// of reading the pages again: no page goes to the model, and the entry is
  /// marked as graded from the teacher's text. "" when refused: the entry is
  /// missing or damaged, its rubric or answer key is gone, or the text is blank.
  std::string regrade_history_entry_from_text(const std::string& entry_id, const std::string& transcription);
  void remove(const std::string& item_id);
  void cancel(const std::string& item_id);
  void remove_many(const std::vector<std::string>& item_ids);
  void clear_completed();

  /// Runs the local backup now; returns {files_copied, timestamp}. Throws
  /// BackupError unchanged. A second run waits for one already in progress.
  /// `progress` is told on the calling thread as files are dealt with.
  Json run_backup_now(const BackupProgress& progress = {});

 private:
  struct State;  // shared with the workers, so it outlives a worker left in a model call
  std::shared_ptr<State> state_;
};

}  // namespace penrova
