// The modal "please wait" box a page shows over the window while its
// background call runs: themed, without a cancel button, closed by the page
// when the outcome arrives. The window keeps painting behind it.
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "penrova/jobs/job.h"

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

  void begin(ThemeManager& theme, const QString& text);
  void end();
  bool shown() const { return box_ != nullptr; }

 private:
  QWidget* owner_;
  QString name_;
  QString title_;
  QProgressDialog* box_ = nullptr;
};

/// The message of a call that failed inside (its own `error`) or around it (the job's failure).
template <class T>
std::optional<std::string> failure_text(const Outcome<T>& outcome) {
  return outcome.ok() ? outcome.value().error : std::optional<std::string>(outcome.failure().message);
}

}  // namespace penrova::ui
