/*
 * Watches jobs by polling from a QTimer: add starts it, each tick calls the entries' deliver
 * functions, and it stops once nothing is left to watch.
 */
#include "penrova/gui/design/job_poller.h"

#include <QPointer>
#include <QTimer>

namespace penrova::ui {

JobPoller::JobPoller(QWidget* owner, int interval_ms) : QObject(owner), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("job_poller"));
  timer_->setInterval(interval_ms);
  connect(timer_, &QTimer::timeout, this, &JobPoller::poll);
}

JobPoller::~JobPoller() {
  for (const Entry& entry : entries_) entry.cancel();
}

void JobPoller::add(Entry entry) {
  entries_.push_back(std::move(entry));
  if (!timer_->isActive()) timer_->start();
}

void JobPoller::poll() {
  // A delivery may watch more jobs, or even delete the owner and this poller.
  const QPointer<JobPoller> alive(this);
  // Swapping the entries out lets a delivery add new ones without invalidating this loop.
  std::vector<Entry> round;
  round.swap(entries_);
  std::vector<Entry> keep;
  for (std::size_t i = 0; i < round.size(); ++i) {
    const bool delivered = round[i].deliver();
    if (!alive) {
      for (std::size_t j = i + 1; j < round.size(); ++j) round[j].cancel();
      return;
    }
    if (!delivered) keep.push_back(std::move(round[i]));
  }
  // Jobs added during the round go behind the older ones. Merging precedes the empty check, so
  // they keep the timer running.
  for (Entry& added : entries_) keep.push_back(std::move(added));
  entries_.swap(keep);
  if (entries_.empty()) timer_->stop();
}

}  // namespace penrova::ui
