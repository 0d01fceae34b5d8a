// The composition root: the services first, then the window over them, and
// at the end the window gone before the services shut down.
#pragma once

#include <cstddef>
#include <memory>

#include "penrova/app/app_window.h"
#include "penrova/shell/app_services.h"

namespace penrova::ui {

class Application {
 public:
  explicit Application(ServiceOptions services = {}, const WindowOptions& window = {});
  /// Same as shut_down.
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  AppServices& services() { return *services_; }
  PenrovaApp& window() { return *window_; }

  /// Destroys the window (its pages let go of their devices and jobs), then
  /// shuts the services down, waiting a bounded time for background jobs.
  /// Returns how many jobs were let go still running. Later calls do nothing.
  std::size_t shut_down();

 private:
  std::unique_ptr<AppServices> services_;
  std::unique_ptr<PenrovaApp> window_;
};

}  // namespace penrova::ui
