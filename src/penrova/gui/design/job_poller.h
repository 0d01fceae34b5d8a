// Brings background jobs' progress and outcomes to the UI thread. A poller
// belongs to the widget that started the jobs: it is that widget's child, so
// it dies with it, and then it cancels what it was watching and delivers
// nothing more. Nothing on a worker thread ever touches a widget.
#pragma once

#include <QObject>
#include <QWidget>
#include <functional>
#include <vector>

#include "penrova/jobs/job.h"

class QTimer;

namespace penrova::ui {

class JobPoller : public QObject {
  Q_OBJECT

 public:
  static constexpr int POLL_MS = 50;

  explicit JobPoller(QWidget* owner, int interval_ms = POLL_MS);
  /// Cancels every job still watched; their outcomes are dropped.
  ~JobPoller() override;

  /// Calls `on_outcome` once, on the UI thread, when `job` has ended, and
  /// `on_progress` for each new progress report seen before that. An outcome
  /// that someone else took first is not delivered.
  template <class T>
  void watch(JobHandle<T> job, std::function<void(Outcome<T>)> on_outcome,
             std::function<void(const JobProgress&)> on_progress = {}) {
    Entry entry;
    entry.cancel = [job] { job.cancel(); };
    entry.deliver = [job, on_outcome = std::move(on_outcome), on_progress = std::move(on_progress),
                     seen = std::uint64_t{0}]() mutable {
      if (on_progress) {
        auto [progress, serial] = job.progress();
        if (serial != seen) {
          seen = serial;
          on_progress(progress);
        }
      }
      // Read before taking: an outcome missing from a job that had already
      // ended was taken by its owner (a camera start let go), not lost.
      const bool ended = job.finished();
      std::optional<Outcome<T>> outcome = job.take_outcome();
      if (!outcome) return ended;
      if (on_outcome) on_outcome(std::move(*outcome));
      return true;
    };
    add(std::move(entry));
  }

  /// Jobs watched whose outcome has not been delivered yet.
  std::size_t watching() const { return entries_.size(); }

  /// One round of delivery (the timer calls this while anything is watched).
  void poll();

 private:
  struct Entry {
    std::function<void()> cancel;
    std::function<bool()> deliver;  // true once the outcome went out
  };
  void add(Entry entry);

  std::vector<Entry> entries_;
  QTimer* timer_;
};

}  // namespace penrova::ui
