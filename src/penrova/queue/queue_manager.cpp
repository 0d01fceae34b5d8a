// The facade: composes the item list, the workers, the listeners, regrading
// from History and the backups into the one queue the program uses, and
// keeps the order of each operation's steps (change, write, hand to the
// workers, notify).
#include "penrova/queue/queue_manager.h"

#include "penrova/foundation/clock.h"
#include "penrova/foundation/ids.h"
#include "penrova/foundation/paths.h"
#include "penrova/queue/queue_state.h"
#include "penrova/queue/regrade_from_history.h"
#include "penrova/storage/stores.h"

namespace penrova {

namespace {

// How long the destructor waits for idle workers to leave before it leaves
// the rest (those inside a model call) to run out on their own.
constexpr auto DESTRUCTOR_GRACE = std::chrono::seconds(2);

// Fills a new pending item from the arguments; id and time come from the caller, so both
// make_queue_item overloads share it. Without a batch position the setter is not called.
QueueItem build_item(const EnqueueArgs& a, std::string id, std::string created_at) {
  std::vector<std::string> pages;
  for (const auto& p : a.image_paths) pages.push_back(path_to_utf8(p));
  QueueItem item = QueueItem::pending(std::move(id), std::move(created_at));
  item.set_pages(pages);
  item.set_settings(a.settings);
  item.set_source_text(a.source_text);
  item.set_batch_id(a.batch_id);
  item.set_source_name(a.source_name);
  if (a.batch_position) item.set_batch_position(*a.batch_position);
  return item;
}

}  // namespace

int concurrency_from_config(const AppConfig& config) { return config.grading_concurrency(); }

QueueItem make_queue_item(const EnqueueArgs& args) { return build_item(args, new_record_id(), clock::iso_now()); }

QueueItem make_queue_item(const EnqueueArgs& args, const QueueServices& services) {
  return build_item(args, services.new_item_id(), clock::iso_local(services.now()));
}

// ---- the shared state ----

GradeQueueManager::State::State(GetConfig get_config_fn, UpdateConfig update_config_fn,
                                const QueueServices& services_in)
    : QueueItemList(services_in.save_capture_queue, services_in.now, [this] { listeners.notify(); }),
      get_config(std::move(get_config_fn)),
      update_config(std::move(update_config_fn)),
      services(services_in),
      workers(QueueWorkers::Tasks{
          .concurrency = [this] { return concurrency(); },
          .work =
              [this](const std::string& id, GateHold& hold) {
                process_item(id, hold);
                // Comes after process_item because drained() is false while this paper is still
                // pending or grading: asked earlier, the last paper of a queue would start no
                // backup.
                backups.after_paper([this] { return drained(); }, hold);
              },
          .idle = [this](GateHold& hold) { retry_unsaved_queue(hold); },
          .idle_due = [this] { return save_retry_wait(); },
      }),
      backups(services_in.run_backup, get_config, update_config) {}

int GradeQueueManager::State::concurrency() const { return concurrency_from_config(get_config()); }

// The shared path for new items. The id is copied before the item is moved away, and the write is
// tried before the push, so a worker does not start on a paper ahead of that attempt. A failed
// write does not stop the grading: the result of persist() is not used here, and
// retry_unsaved_queue() tries the file again.
std::string GradeQueueManager::State::add_item(QueueItem item) {
  std::string id = item.id();
  append(std::move(item));
  persist();
  workers.push(id);
  notify();
  return id;
}

void GradeQueueManager::State::retry_unsaved_queue(GateHold& hold) {
  // A true answer also stamps the attempt, so a write that fails again is next due two seconds
  // later rather than at once.
  if (!save_retry_due()) return;
  // The write is made under the gate, since the destructor counts on no worker being inside one
  // once the gate is shut.
  hold.acquire();
  hold.check();
  persist();
  hold.release();
}

// ---- the manager ----

GradeQueueManager::GradeQueueManager(GetConfig get_config, UpdateConfig update_config)
    : GradeQueueManager(std::move(get_config), std::move(update_config), default_queue_services()) {}

GradeQueueManager::GradeQueueManager(GetConfig get_config, UpdateConfig update_config, const QueueServices& services)
    : state_(std::make_shared<State>(std::move(get_config), std::move(update_config), services)) {}

// The order matters. Stop and close come before the waits are ended, so a woken worker finds the
// queue already closing; flush() needs the gate shut; release() comes last because it may leave
// threads running after the manager is gone.
GradeQueueManager::~GradeQueueManager() {
  stop();
  state_->workers.close();
  state_->wake_waiters();
  // No worker is inside a write once the gate is shut: a paper finished
  // while others were grading reaches the file now rather than being graded
  // again at the next start.
  state_->flush();
  state_->workers.release(DESTRUCTOR_GRACE);
}

void GradeQueueManager::start() {
  State& s = *state_;
  // Only the first caller gets past this; a second load would replace the live list and push its
  // ids twice.
  if (s.started.exchange(true)) return;
  s.load(load_capture_queue());
  // load() may have turned grading items back to pending; this brings the file into line before
  // the workers start.
  s.persist();
  for (const auto& id : s.pending_ids()) s.workers.push(id);
  // Handing over the shared pointer lets the state outlive the manager while a worker is still
  // inside a model call.
  s.workers.start(2 * MAX_GRADING_CONCURRENCY, state_);
}

void GradeQueueManager::stop() {
  state_->workers.stop();
  state_->wake_waiters();
}

bool GradeQueueManager::running() const { return state_->workers.running(); }

int GradeQueueManager::concurrency() const { return state_->concurrency(); }

GradeQueueManager::ListenerId GradeQueueManager::add_listener(std::function<void()> listener) {
  return state_->listeners.add(std::move(listener));
}

void GradeQueueManager::remove_listener(ListenerId id) { state_->listeners.remove(id); }

bool GradeQueueManager::has_listener(ListenerId id) const { return state_->listeners.has(id); }

std::uint64_t GradeQueueManager::revision() const { return state_->listeners.revision(); }

// Pass the revision read before looking at the items. If that was 12 and a change makes it 13
// before the wait begins, the call returns at once and the change is not missed.
void GradeQueueManager::wait_for_change(std::uint64_t seen, std::chrono::milliseconds most) const {
  state_->listeners.wait_for_change(seen, most);
}

void GradeQueueManager::wake_waiting() const { state_->listeners.wake_waiting(); }

void GradeQueueManager::set_change_hook(std::function<void()> hook) {
  state_->listeners.set_change_hook(std::move(hook));
}

bool GradeQueueManager::dispatch_pending() { return state_->listeners.dispatch_pending(); }

std::string GradeQueueManager::enqueue(const EnqueueArgs& args) {
  return state_->add_item(make_queue_item(args, state_->services));
}

std::vector<QueueItem> GradeQueueManager::get_items() const {
  std::vector<QueueItem> copy;
  for (const auto& item : state_->share_items()) copy.push_back(*item);
  return copy;
}

// Copies pointers, not items. The view stays as it was, since later changes put new items in the
// list instead of altering these.
std::vector<std::shared_ptr<const QueueItem>> GradeQueueManager::items_view() const {
  auto shared = state_->share_items();
  return {shared.begin(), shared.end()};
}

std::optional<QueueItem> GradeQueueManager::get_item(const std::string& item_id) const { return state_->get(item_id); }

std::map<QueueStatus, int> GradeQueueManager::counts() const { return state_->counts(); }

std::optional<QueueSaveProblem> GradeQueueManager::save_problem() const { return state_->problem(); }

void GradeQueueManager::retry(const std::string& item_id) {
  State& s = *state_;
  // The first call leaves the item pending, so a second one for the same id finds nothing in error
  // and pushes nothing: one failure gives one new run.
  if (s.retry(item_id)) s.workers.push(item_id);
  s.persist();
  s.notify();
}

bool GradeQueueManager::regrade(const std::string& item_id) {
  State& s = *state_;
  if (!s.regrade(item_id)) return false;
  s.workers.push(item_id);
  s.persist();
  s.notify();
  return true;
}

// Queues a new item with its own id. An empty string means no item could be made from the entry,
// and nothing was queued.
std::string GradeQueueManager::regrade_history_entry(const std::string& entry_id) {
  std::optional<QueueItem> item = regrade_item_from_pages(state_->services, entry_id);
  return item ? state_->add_item(std::move(*item)) : std::string();
}

std::string GradeQueueManager::regrade_history_entry_from_text(const std::string& entry_id,
                                                               const std::string& transcription) {
  std::optional<QueueItem> item = regrade_item_from_text(state_->services, entry_id, transcription);
  return item ? state_->add_item(std::move(*item)) : std::string();
}

void GradeQueueManager::remove(const std::string& item_id) { remove_many({item_id}); }

void GradeQueueManager::cancel(const std::string& item_id) {
  State& s = *state_;
  s.cancel(item_id);
  s.persist();
  s.notify();
}

void GradeQueueManager::remove_many(const std::vector<std::string>& item_ids) {
  if (item_ids.empty()) return;
  State& s = *state_;
  // The set folds repeated ids together, and however many items go, the file is written once.
  s.remove(std::set<std::string>(item_ids.begin(), item_ids.end()));
  s.persist();
  s.notify();
}

void GradeQueueManager::clear_completed() {
  State& s = *state_;
  s.clear_completed();
  s.persist();
  s.notify();
}

// Runs with no gate hold and lets a failure reach the caller, unlike the automatic backup after a
// paper.
Json GradeQueueManager::run_backup_now(const BackupProgress& progress) { return state_->backups.run_now(progress); }

}  // namespace penrova
