#include "penrova/queue/queue_manager.h"

#include <cmath>
#include <exception>

#include "penrova/foundation/clock.h"
#include "penrova/foundation/ids.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"
#include "penrova/queue/queue_state.h"
#include "penrova/storage/stores.h"

namespace penrova {

namespace {

constexpr auto IDLE_WAIT = std::chrono::milliseconds(400);
constexpr auto TAKE_WAIT = std::chrono::milliseconds(500);
constexpr auto SAVE_RETRY_INTERVAL = std::chrono::seconds(2);
// How long the destructor waits for idle workers to leave before it leaves
// the rest (those inside a model call) to run out on their own.
constexpr auto DESTRUCTOR_GRACE = std::chrono::seconds(2);

std::atomic<int> g_detached_workers{0};

}  // namespace

int detached_queue_workers() { return g_detached_workers.load(); }

int concurrency_from_config(const AppConfig& config) { return config.grading_concurrency(); }

QueueItem make_queue_item(const EnqueueArgs& a) {
  std::vector<std::string> pages;
  for (const auto& p : a.image_paths) pages.push_back(path_to_utf8(p));
  QueueItem item = QueueItem::pending(new_record_id(), clock::iso_now());
  item.set_pages(pages);
  item.set_settings(a.settings);
  item.set_source_text(a.source_text);
  item.set_batch_id(a.batch_id);
  item.set_source_name(a.source_name);
  if (a.batch_position) item.set_batch_position(*a.batch_position);
  return item;
}

// ---- shared state ----

QueueItem* GradeQueueManager::State::find_locked(const std::string& id) {
  for (auto& item : items) {
    if (item->id() == id) return &own(item);
  }
  return nullptr;
}

std::vector<std::shared_ptr<QueueItem>> GradeQueueManager::State::share_items() const {
  std::lock_guard lock(mutex);
  return items;
}

void GradeQueueManager::State::notify() {
  std::lock_guard lock(mutex);
  notify_locked();
}

bool GradeQueueManager::State::persist() {
  std::lock_guard file_lock(file_mutex);
  Json copy = Json::array();
  for (const auto& item : share_items()) copy.push_back(item->document());
  std::optional<std::string> failure;
  try {
    services.save_capture_queue(copy);
  } catch (const std::exception& e) {
    // A full disk or a read-only folder: the list in memory stays right, the
    // old file stays whole (writes are atomic), and the next change tries
    // again; meanwhile the lists tell the teacher.
    failure = e.what();
  }
  record_save_outcome(failure);
  return !failure;
}

void GradeQueueManager::State::retry_unsaved_queue(GateHold& hold) {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex);
    if (!save_problem || now - last_save_retry < SAVE_RETRY_INTERVAL) return;
    last_save_retry = now;
  }
  hold.acquire();
  hold.check();
  persist();
  hold.release();
}

void GradeQueueManager::State::record_save_outcome(const std::optional<std::string>& failure) {
  std::lock_guard lock(mutex);
  if (!failure) {
    if (save_problem) {
      save_problem.reset();
      notify_locked();
    }
    return;
  }
  QueueSaveProblem problem{*failure, save_problem ? save_problem->since : clock::iso_now()};
  if (save_problem != problem) {
    save_problem = std::move(problem);
    notify_locked();
  }
}

void GradeQueueManager::State::push_work(const std::string& id) {
  {
    std::lock_guard lock(work_mutex);
    work.push_back(id);
  }
  work_cv.notify_one();
}

std::optional<std::string> GradeQueueManager::State::take_work(std::chrono::milliseconds timeout) {
  std::unique_lock lock(work_mutex);
  work_cv.wait_for(lock, timeout, [&] { return !work.empty() || !running; });
  if (!running || work.empty()) return std::nullopt;
  std::string id = std::move(work.front());
  work.pop_front();
  return id;
}

int GradeQueueManager::State::concurrency() const { return concurrency_from_config(get_config()); }

std::string GradeQueueManager::State::add_item(QueueItem item) {
  std::string id = item.id();
  {
    std::lock_guard lock(mutex);
    items.push_back(std::make_shared<QueueItem>(std::move(item)));
  }
  persist();
  push_work(id);
  notify();
  return id;
}

void GradeQueueManager::State::worker_loop(std::size_t index) {
  try {
    while (running) {
      try {
        GateHold hold(*this);
        if (static_cast<int>(index) >= concurrency()) {
          hold.release();
          std::unique_lock lock(work_mutex);
          work_cv.wait_for(lock, IDLE_WAIT, [&] { return !running; });
          continue;
        }
        hold.release();
        std::optional<std::string> id = take_work(TAKE_WAIT);
        if (!id) {
          if (index == 0) retry_unsaved_queue(hold);
          continue;
        }
        hold.acquire();
        process_item(*id, hold);
        maybe_auto_backup(hold);
      } catch (const QueueClosed&) {
        throw;
      } catch (const std::exception&) {
        // process_item turns every failure of a paper into its error; what
        // arrives here (out of memory, a configuration getter that throws)
        // must not end the worker.
      }
    }
  } catch (const QueueClosed&) {
  }
  std::lock_guard lock(worker_mutex);
  worker_exited[index] = 1;
  if (worker_detached[index]) --g_detached_workers;
  worker_cv.notify_all();
}

void GradeQueueManager::State::maybe_auto_backup(GateHold& hold) {
  if (!BackupRunner::auto_backup_folder(get_config())) return;
  {
    // One backup once the queue has drained, not one per paper.
    std::lock_guard lock(mutex);
    for (const auto& item : items)
      if (item->is_unfinished()) return;
  }
  if (!backups.begin_auto()) return;
  struct EndAuto {
    BackupRunner& b;
    ~EndAuto() { b.end_auto(); }
  } end_auto{backups};
  try {
    backup_and_record(&hold);
  } catch (const QueueClosed&) {
    throw;
  } catch (const std::exception&) {
    // An automatic backup that fails is not the teacher's concern right now;
    // "Backup now" in Settings reports the reason.
  }
}

Json GradeQueueManager::State::backup_and_record(GateHold* hold, const BackupProgress& progress) {
  const std::string folder = BackupRunner::backup_folder(get_config());
  auto run = [&] { return backups.run(folder, progress); };
  Json summary = hold ? hold->outside(run) : run();
  if (update_config) {
    try {
      update_config([&](AppConfig& config) { BackupRunner::record(config, summary); });
    } catch (const std::exception&) {
      // The backup itself succeeded; a configuration that cannot be saved
      // only loses the "last backup" line, which the next save restores.
    }
  }
  return summary;
}

// ---- the manager ----

GradeQueueManager::GradeQueueManager(GetConfig get_config, UpdateConfig update_config)
    : GradeQueueManager(std::move(get_config), std::move(update_config), default_queue_services()) {}

GradeQueueManager::GradeQueueManager(GetConfig get_config, UpdateConfig update_config, const QueueServices& services)
    : state_(std::make_shared<State>()) {
  state_->get_config = std::move(get_config);
  state_->update_config = std::move(update_config);
  state_->services = services;
}

GradeQueueManager::~GradeQueueManager() {
  stop();
  {
    // Waits only for workers in the middle of a short file write.
    std::unique_lock gate(state_->gate);
    state_->closed = true;
  }
  {
    std::lock_guard lock(state_->mutex);
    state_->wake.notify_all();
  }
  std::unique_lock lock(state_->worker_mutex);
  state_->worker_cv.wait_for(lock, DESTRUCTOR_GRACE, [&] {
    int exited = 0;
    for (char e : state_->worker_exited) exited += e ? 1 : 0;
    return exited + state_->workers_outside >= static_cast<int>(threads_.size());
  });
  for (std::size_t i = 0; i < threads_.size(); ++i) {
    if (state_->worker_exited[i]) {
      lock.unlock();
      threads_[i].join();
      lock.lock();
    } else {
      // Inside a model call that may take minutes: the thread keeps the
      // shared state alive and leaves as soon as the call returns.
      state_->worker_detached[i] = 1;
      ++g_detached_workers;
      threads_[i].detach();
    }
  }
}

void GradeQueueManager::start() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    // One run per process: a stopped manager is not started again.
    if (s.started) return;
    s.started = true;
    s.running = true;
    s.items.clear();
    Json stored = load_capture_queue();
    for (auto& doc : stored) {
      if (!doc.is_object()) continue;
      QueueItem item(std::move(doc));
      if (item.is_unfinished()) {
        item.set_status(QueueStatus::pending);
        // A retry that was waiting when the application closed starts afresh.
        item.clear_retry();
      }
      s.items.push_back(std::make_shared<QueueItem>(std::move(item)));
    }
    s.notify_locked();
  }
  s.persist();
  std::vector<std::string> pending;
  {
    std::lock_guard lock(s.mutex);
    for (const auto& item : s.items) {
      if (item->status() == QueueStatus::pending) pending.push_back(item->id());
    }
  }
  for (const auto& id : pending) s.push_work(id);
  {
    std::lock_guard lock(s.worker_mutex);
    s.worker_exited.assign(MAX_GRADING_CONCURRENCY, 0);
    s.worker_detached.assign(MAX_GRADING_CONCURRENCY, 0);
  }
  for (std::size_t i = 0; i < MAX_GRADING_CONCURRENCY; ++i) {
    threads_.emplace_back([state = state_, i] { state->worker_loop(i); });
  }
}

void GradeQueueManager::stop() {
  State& s = *state_;
  s.running = false;
  { std::lock_guard lock(s.work_mutex); }
  s.work_cv.notify_all();
  std::lock_guard lock(s.mutex);
  s.wake.notify_all();
}

bool GradeQueueManager::running() const { return state_->running; }

int GradeQueueManager::concurrency() const { return state_->concurrency(); }

GradeQueueManager::ListenerId GradeQueueManager::add_listener(std::function<void()> listener) {
  std::lock_guard lock(state_->mutex);
  const ListenerId id = ++state_->next_listener_id;
  state_->listeners.emplace_back(id, std::move(listener));
  return id;
}

void GradeQueueManager::remove_listener(ListenerId id) {
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->listeners, [id](const auto& entry) { return entry.first == id; });
}

std::uint64_t GradeQueueManager::revision() const {
  std::lock_guard lock(state_->mutex);
  return state_->revision;
}

bool GradeQueueManager::dispatch_pending() {
  std::vector<std::pair<ListenerId, std::function<void()>>> listeners;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->revision == state_->dispatched) return false;
    state_->dispatched = state_->revision;
    listeners = state_->listeners;
  }
  for (auto& [id, listener] : listeners) {
    // One listener may remove another (a page closing): the removed one is skipped.
    if (!has_listener(id)) continue;
    try {
      listener();
    } catch (...) {
      // One broken view must not keep the others from redrawing.
    }
  }
  return true;
}

bool GradeQueueManager::has_listener(ListenerId id) const {
  std::lock_guard lock(state_->mutex);
  for (const auto& entry : state_->listeners) {
    if (entry.first == id) return true;
  }
  return false;
}

std::string GradeQueueManager::enqueue(const EnqueueArgs& args) { return state_->add_item(make_queue_item(args)); }

std::vector<QueueItem> GradeQueueManager::get_items() const {
  std::vector<QueueItem> copy;
  for (const auto& item : state_->share_items()) copy.push_back(*item);
  return copy;
}

std::vector<std::shared_ptr<const QueueItem>> GradeQueueManager::items_view() const {
  auto shared = state_->share_items();
  return {shared.begin(), shared.end()};
}

std::optional<QueueItem> GradeQueueManager::get_item(const std::string& item_id) const {
  std::shared_ptr<QueueItem> found;
  {
    std::lock_guard lock(state_->mutex);
    for (const auto& item : state_->items) {
      if (item->id() == item_id) {
        found = item;
        break;
      }
    }
  }
  return found ? std::optional<QueueItem>(*found) : std::nullopt;
}

std::map<QueueStatus, int> GradeQueueManager::counts() const {
  std::map<QueueStatus, int> result;
  for (QueueStatus status : ALL_QUEUE_STATUSES) result[status] = 0;
  std::lock_guard lock(state_->mutex);
  for (const auto& item : state_->items) {
    if (auto status = item->status()) ++result[*status];
  }
  return result;
}

std::optional<QueueSaveProblem> GradeQueueManager::save_problem() const {
  std::lock_guard lock(state_->mutex);
  return state_->save_problem;
}

void GradeQueueManager::retry(const std::string& item_id) {
  State& s = *state_;
  bool found = false;
  {
    std::lock_guard lock(s.mutex);
    for (auto& shared : s.items) {
      if (shared->id() == item_id && shared->status() == QueueStatus::error) {
        QueueItem& item = State::own(shared);
        item.set_status(QueueStatus::pending);
        item.set_error(std::nullopt);
        found = true;
        break;
      }
    }
  }
  if (found) s.push_work(item_id);
  s.persist();
  s.notify();
}

bool GradeQueueManager::regrade(const std::string& item_id) {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    QueueItem* item = s.find_locked(item_id);
    if (item == nullptr || item->status() == QueueStatus::grading) return false;
    const std::string entry_id = item->history_entry_id();
    if (!entry_id.empty()) item->set_regrade_entry_id(entry_id);
    item->set_status(QueueStatus::pending);
    item->set_result(std::nullopt);
    item->set_error(std::nullopt);
    item->clear_retry();
    // A real regrade: the entry's result becomes one of its previous results.
    item->clear_saving_entry_timestamp();
    s.cancelled.erase(item_id);
  }
  s.push_work(item_id);
  s.persist();
  s.notify();
  return true;
}

namespace {

/// The stored entry, or nullopt when it is missing or cannot be read.
std::optional<HistoryEntry> load_entry_quietly(const QueueServices& services, const std::string& entry_id) {
  try {
    return services.load_history_entry(entry_id);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

/// What grading the entry's paper again needs, its rubric or answer key read
/// fresh from disk so edits made since it was graded apply; nullopt when the
/// entry names neither or the one it names is gone.
std::optional<EnqueueArgs> regrade_args(const QueueServices& services, const HistoryEntry& entry) {
  EnqueueArgs args;
  PaperSettings& paper = args.settings;
  try {
    const std::string key_id = entry.answer_key_id();
    const std::string rubric_id = entry.rubric_id();
    if (!key_id.empty()) {
      paper.target.answer_key = services.load_answer_key(key_id);
    } else if (!rubric_id.empty()) {
      paper.target.rubric = services.load_rubric(rubric_id);
    } else {
      return std::nullopt;
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  for (const auto& page : entry.pages()) args.image_paths.push_back(utf8_to_path(page));
  paper.student_name = entry.student_name();
  paper.class_id = entry.class_id();
  paper.class_name = entry.class_name();
  paper.assignment_name = entry.assignment_name();
  paper.weight_category = entry.weight_category();
  paper.auto_detect = false;
  paper.handwritten_only = entry.handwritten_only();
  paper.corrections = entry.corrections();
  args.source_name = paper.assignment_name;
  paper.skip_gradebook = entry.gradebook_excluded();
  return args;
}

/// Set before the item is visible to any worker, so the result replaces the entry.
QueueItem regrade_item(const EnqueueArgs& args, const std::string& entry_id) {
  QueueItem item = make_queue_item(args);
  item.set_regrade_entry_id(entry_id);
  item.set_history_entry_id(entry_id);
  return item;
}

}  // namespace

std::string GradeQueueManager::regrade_history_entry(const std::string& entry_id) {
  State& s = *state_;
  const std::optional<HistoryEntry> entry = load_entry_quietly(s.services, entry_id);
  if (!entry) return {};
  const std::vector<std::string> pages = entry->pages();
  if (pages.empty()) return {};
  for (const auto& page : pages) {
    std::error_code ec;
    if (!std::filesystem::exists(utf8_to_path(page), ec)) return {};
  }
  const std::optional<EnqueueArgs> args = regrade_args(s.services, *entry);
  if (!args) return {};
  return s.add_item(regrade_item(*args, entry_id));
}

std::string GradeQueueManager::regrade_history_entry_from_text(const std::string& entry_id,
                                                               const std::string& transcription) {
  if (text::trim(transcription).empty()) return {};
  State& s = *state_;
  const std::optional<HistoryEntry> entry = load_entry_quietly(s.services, entry_id);
  if (!entry) return {};
  // The pages are not read again, so they need not still be on disk; the
  // entry keeps naming them.
  std::optional<EnqueueArgs> args = regrade_args(s.services, *entry);
  if (!args) return {};
  args->source_text = transcription;
  QueueItem item = regrade_item(*args, entry_id);
  item.set_transcription_edited_by_teacher(true);
  return s.add_item(std::move(item));
}

void GradeQueueManager::remove(const std::string& item_id) { remove_many({item_id}); }

void GradeQueueManager::cancel(const std::string& item_id) {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    s.cancelled.insert(item_id);
    std::erase_if(s.items, [&](const auto& item) { return item->id() == item_id; });
    s.wake.notify_all();
  }
  s.persist();
  s.notify();
}

void GradeQueueManager::remove_many(const std::vector<std::string>& item_ids) {
  if (item_ids.empty()) return;
  State& s = *state_;
  std::set<std::string> ids(item_ids.begin(), item_ids.end());
  {
    std::lock_guard lock(s.mutex);
    std::erase_if(s.items, [&](const auto& item) { return ids.count(item->id()) > 0; });
  }
  s.persist();
  s.notify();
}

void GradeQueueManager::clear_completed() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    std::erase_if(s.items, [](const auto& item) {
      const auto status = item->status();
      return status == QueueStatus::done || status == QueueStatus::error;
    });
  }
  s.persist();
  s.notify();
}

Json GradeQueueManager::run_backup_now(const BackupProgress& progress) {
  return state_->backup_and_record(nullptr, progress);
}

}  // namespace penrova
