// Extra page states for the screenshot tool (screenshots.cpp):
// beside each page's plain look, a page can have named states (a camera frame
// in the viewfinder, rows in the queue list...) that the tool sets up, grabs
// in every appearance mode and scale, and tears down again.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <string>
#include <vector>

namespace penrova::ui {

class PenrovaApp;

struct ScreenshotState {
  std::string page;                        // page key, e.g. "camera"
  std::string name;                        // file-name part, e.g. "queue_rows"
  std::function<void(PenrovaApp&)> enter;  // called after the page is shown
  std::function<void(PenrovaApp&)> leave;  // may be empty
};

/// The registered states, in registration order.
inline std::vector<ScreenshotState>& screenshot_states() {
  static std::vector<ScreenshotState> states;
  return states;
}

inline void register_screenshot_state(ScreenshotState state) { screenshot_states().push_back(std::move(state)); }

/// Lets the event loop run while `waiting()` holds, for at most `timeout_ms`.
inline void process_events_while(const std::function<bool()>& waiting, int timeout_ms) {
  QElapsedTimer timer;
  timer.start();
  while (waiting() && timer.elapsed() < timeout_ms) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
}

}  // namespace penrova::ui
