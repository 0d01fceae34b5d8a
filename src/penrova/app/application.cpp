/*
 * Ties the window's lifetime to the services it refers to; shut_down empties window_ but keeps
 * services_ allocated, so the destructor can call it again.
 */
#include "penrova/app/application.h"

namespace penrova::ui {

Application::Application(ServiceOptions services, const WindowOptions& window)
    : services_(std::make_unique<AppServices>(std::move(services))),
      window_(std::make_unique<PenrovaApp>(*services_, window)) {}

Application::~Application() { shut_down(); }

std::size_t Application::shut_down() {
  window_.reset();
  return services_->shut_down();
}

}  // namespace penrova::ui
