// The modal "please wait" box a page shows over the window while its
// background call runs: themed, without a cancel button, closed by the page
// when the outcome arrives. The window keeps painting behind it. The teacher
// may close it: that gives up the call (the page's `on_close` cancels the
// job and drops its outcome).
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "penrova/jobs/job.h"

class QObject;
class QProgressDialog;
class QWidget;

namespace penrova::ui {

class ThemeManager;

class WaitBox {
 public:
  /// `name` is the box's object name, `title` its window title.
  WaitBox(QWidget* owner, const char* name, const QString& title);
  ~WaitBox();
  WaitBox(const WaitBox&) = delete;
  WaitBox& operator=(const WaitBox&) = delete;

  /// `on_close` runs once if the teacher closes the box before end();
  /// without one the box cannot be closed.
  void begin(ThemeManager& theme, const QString& text, std::function<void()> on_close = {});
  void end();
  /// What the teacher's closing does (tests).
  void close_for_tests();
  bool shown() const { return box_ != nullptr; }

 private:
  QWidget* owner_;
  QString name_;
  QString title_;
  QProgressDialog* box_ = nullptr;
  std::function<void()> on_close_;
  QObject* refuse_close_ = nullptr;
};

/// The wait box's `on_close` for `job`: cancels it and sets `*abandoned`, so
/// its outcome, when it comes, is dropped.
template <class Handle>
std::function<void()> abandon(Handle job, std::shared_ptr<bool> abandoned) {
  return [job, abandoned] {
    *abandoned = true;
    job.cancel();
  };
}

/// The message of a call that failed inside (its own `error`) or around it (the job's failure).
template <class T>
std::optional<std::string> failure_text(const Outcome<T>& outcome) {
  return outcome.ok() ? outcome.value().error : std::optional<std::string>(outcome.failure().message);
}

}  // namespace penrova::ui
