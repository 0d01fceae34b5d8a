// The real window showing the Capture & Grade page with a fake camera, for
// benchmarks of that page. Once the page has its stream the reader is held
// in the driver: every tick then works on the same frame, and the reader's
// own copying does not blur what the UI thread is measured doing.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QThread>
#include <cstdlib>
#include <memory>

#include "core/capture/fake_camera.h"
#include "penrova/app/app_main.h"
#include "penrova/app/application.h"
#include "penrova/gui/capture/camera_page.h"
#include "support/test_support.h"

namespace penrova::bench {

struct CameraWindow {
  testing::TempAppDir app_dir;
  testing::FakeCamera camera;
  std::unique_ptr<ui::Application> app;
  ui::PenrovaApp* window = nullptr;
  ui::CameraPage* page = nullptr;

  explicit CameraWindow(testing::FakeCamera::Mode deliver)
      : camera(testing::FakeCamera::with([deliver](auto& s) { s.deliver = testing::clamp_to(deliver); })) {
    app = std::make_unique<ui::Application>(ServiceOptions{.start_queue = false, .capture_devices = camera.factory()},
                                            ui::WindowOptions{.screen_size = QSize(1920, 1080)});
    window = &app->window();
    window->show();
    window->show_page("camera");
    while (page_stream() == nullptr) {
      QApplication::processEvents();
      QThread::msleep(5);
    }
    camera.close_gate();
    camera.wait_until_read_blocked();
  }
  ~CameraWindow() {
    camera.open_gate();
    app.reset();
  }

 private:
  CameraStream* page_stream() {
    page = dynamic_cast<ui::CameraPage*>(window->page("camera"));
    if (page != nullptr) page->preview_tick();
    return page != nullptr ? page->stream() : nullptr;
  }
};

/// The main of a page benchmark: the application on the offscreen platform,
/// then one window built for all the benchmarks, reachable through `window`.
inline int run_benchmarks(int argc, char** argv, testing::FakeCamera::Mode deliver, CameraWindow*& window) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ui::prepare_application();
  benchmark::Initialize(&argc, argv);
  CameraWindow built(deliver);
  window = &built;
  benchmark::RunSpecifiedBenchmarks();
  window = nullptr;
  benchmark::Shutdown();
  return 0;
}

}  // namespace penrova::bench
