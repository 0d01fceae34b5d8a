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

#include "core/camera/fake_camera.h"
#include "penrova/pages/camera_page.h"
#include "penrova/ui/app_main.h"
#include "penrova/ui/app_window.h"
#include "support/test_support.h"

namespace penrova::bench {

struct CameraWindow {
  testing::TempAppDir app_dir;
  testing::FakeCamera camera;
  std::unique_ptr<ui::PenrovaApp> window;
  ui::CameraPage* page = nullptr;

  explicit CameraWindow(testing::FakeCamera::Mode deliver)
      : camera(testing::FakeCamera::with([deliver](auto& s) { s.deliver = testing::clamp_to(deliver); })) {
    ui::CameraPage::set_capture_device_factory_for_tests(camera.factory());
    ui::PenrovaApp::Options options;
    options.screen_size = QSize(1920, 1080);
    options.start_queue = false;
    window = std::make_unique<ui::PenrovaApp>(options);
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
    window.reset();
    ui::CameraPage::set_capture_device_factory_for_tests(nullptr);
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
