// The queue's worker threads, a first-in first-out queue of item ids, the
// slots that let only as many papers as the concurrency allows be out at the
// service at once, and the gate that keeps a worker left inside a model call
// away from everything outside the queue once the manager is gone. A worker
// gives its slot back as soon as its paper's reply is in and files the paper
// after that, so the next paper goes out while this one is being filed; there
// are twice as many threads as slots, so filing never holds a slot empty.
// What a worker does with an id is given as tasks. Only the files of this
// folder include it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace penrova {

/// Thrown inside a worker that finds the manager gone: the worker drops what
/// it holds and leaves without touching anything outside the shared state.
struct QueueClosed {};

class QueueWorkers {
 public:
  class GateHold;

  /// What a worker does; each task runs with the gate held (see GateHold).
  struct Tasks {
    /// How many papers may be out at the service now (1..6), asked before each take.
    std::function<int()> concurrency;
    /// One id taken off the work queue, with a slot; the task may give the
    /// slot back early (GateHold::free_slot), else it goes back when the task ends.
    std::function<void(const std::string& id, GateHold& hold)> work;
    /// Worker 0, when its idle wait ran out; the gate is released.
    std::function<void(GateHold& hold)> idle;
    /// How long worker 0 may sleep without work before `idle` is due;
    /// nullopt (or empty): until there is work or a poke.
    std::function<std::optional<std::chrono::milliseconds>()> idle_due{};
  };

  explicit QueueWorkers(Tasks tasks) : tasks_(std::move(tasks)) {}

  /// Sets the running flag and starts `count` threads (twice the most
  /// slots, so a worker filing a paper never keeps a slot idle), each holding
  /// `keep_alive` (the state the tasks use) until it leaves.
  void start(std::size_t count, const std::shared_ptr<void>& keep_alive);
  /// Clears the running flag: workers leave after the paper or the short
  /// wait they are in. Does not wait for them.
  void stop();
  bool running() const { return running_; }

  /// Queues an id for the next free worker. Ids of items gone or no longer
  /// pending are the tasks' business to ignore.
  void push(const std::string& id);
  /// Wakes the sleeping workers to look again (worker 0 asks `idle_due`
  /// anew): something an idle worker acts on has changed.
  void poke();

  /// Shuts the gate: waits only for workers in the middle of a short file
  /// write; from then on a worker coming back from a model call leaves.
  void close();
  bool closed() const { return closed_; }
  /// Joins the workers that left within `grace` and leaves the rest (inside a
  /// model call that may take minutes) to run out on their own, keeping
  /// their state alive, counted by detached_queue_workers().
  void release(std::chrono::milliseconds grace);

  /// A worker's hold on the gate. Workers hold it shared except while inside
  /// a model call or an idle wait; close() takes it exclusively. It also
  /// carries the worker's slot while it has one.
  class GateHold {
   public:
    explicit GateHold(QueueWorkers& w) : w_(w), lock_(w.gate_) { check(); }
    ~GateHold() { free_slot(); }
    GateHold(const GateHold&) = delete;
    GateHold& operator=(const GateHold&) = delete;
    void check() const {
      if (w_.closed_) throw QueueClosed{};
    }
    void release() { lock_.unlock(); }
    /// Gives the slot back (the paper is done with the service): another
    /// worker may send the next paper while this one files its own. Once per take.
    void free_slot() {
      if (slot_) w_.give_back_slot();
      slot_ = false;
    }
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
        std::lock_guard l(h.w_.worker_mutex_);
        ++h.w_.workers_outside_;
        h.w_.worker_cv_.notify_all();
      }
      ~Released() {
        {
          std::lock_guard l(h.w_.worker_mutex_);
          --h.w_.workers_outside_;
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
    friend class QueueWorkers;
    QueueWorkers& w_;
    std::shared_lock<std::shared_mutex> lock_;
    bool slot_ = false;
  };

 private:
  /// What a worker's wait ended with: an id to grade, the idle task due, or
  /// neither (look at the limit again).
  struct Wake {
    std::optional<std::string> id;
    bool idle = false;
  };
  void loop(std::size_t index);
  Wake wait_for_work(std::size_t index, int limit);
  void give_back_slot();

  Tasks tasks_;
  std::atomic<bool> running_{false};

  // The work queue of item ids.
  std::mutex work_mutex_;
  std::condition_variable work_cv_;
  std::deque<std::string> work_;
  std::uint64_t pokes_ = 0;  // guarded by work_mutex_
  int slots_taken_ = 0;      // guarded by work_mutex_: papers out at the service

  std::shared_mutex gate_;
  std::atomic<bool> closed_{false};

  // How many workers have left their loop, and how many are inside a model
  // call or a backup (release() leaves those to run out on their own).
  std::mutex worker_mutex_;
  std::condition_variable worker_cv_;
  std::vector<char> worker_exited_;
  std::vector<char> worker_detached_;
  int workers_outside_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace penrova
