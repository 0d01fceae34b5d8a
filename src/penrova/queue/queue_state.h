// Internal: the state the manager shares with its workers, made of the
// queue's parts, and the steps a worker takes with one paper
// (process_item.cpp). Only the files of this folder include it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "penrova/queue/queue_backups.h"
#include "penrova/queue/queue_item_list.h"
#include "penrova/queue/queue_listeners.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/queue/queue_services.h"
#include "penrova/queue/queue_workers.h"

namespace penrova {

/// The worker's own copy of a paper being graded (process_item.cpp).
struct QueuedPaper;

// The item list is the base: a worker's steps read and change the items in
// place under the list lock, between the calls that take no lock.
struct GradeQueueManager::State : QueueItemList {
  State(GetConfig get_config, UpdateConfig update_config, const QueueServices& services);

  GetConfig get_config;
  UpdateConfig update_config;
  QueueServices services;
  QueueListeners listeners;
  QueueWorkers workers;
  QueueBackups backups;
  // A manager runs once in the life of the process.
  std::atomic<bool> started{false};

  using GateHold = QueueWorkers::GateHold;

  int concurrency() const;
  void save_failed() override { workers.poke(); }
  /// Appends the item, writes the file, hands the id to the workers.
  std::string add_item(QueueItem item);
  /// Worker 0's idle task: writes a queue file that is behind now and then.
  void retry_unsaved_queue(GateHold& gate_hold);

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
  void store_entry(HistoryEntry& entry);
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
