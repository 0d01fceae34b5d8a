// The UI thread's cost of one preview tick with a 1080p camera: take the
// newest frame, scale it to the viewfinder, convert to RGB and show it.
// Target: at most 5 ms per tick (scale 1.0 and 1.5).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QThread>
#include <cstdlib>
#include <memory>

#include "core/camera/fake_camera.h"
#include "penrova/app/app_main.h"
#include "penrova/app/application.h"
#include "penrova/pages/camera_page.h"
#include "support/test_support.h"

namespace {

using penrova::testing::FakeCamera;
using penrova::ui::Application;
using penrova::ui::CameraPage;

struct Fixture {
  penrova::testing::TempAppDir app_dir;
  FakeCamera camera = FakeCamera::with([](auto& s) { s.deliver = penrova::testing::clamp_to({1920, 1080}); });
  std::unique_ptr<Application> app;
  penrova::ui::PenrovaApp* window = nullptr;
  CameraPage* page = nullptr;

  Fixture() {
    app = std::make_unique<Application>(
        penrova::ServiceOptions{.start_queue = false, .capture_devices = camera.factory()},
        penrova::ui::WindowOptions{.screen_size = QSize(1920, 1080)});
    window = &app->window();
    window->show();
    window->show_page("camera");
    while (page_stream() == nullptr) {
      QApplication::processEvents();
      QThread::msleep(5);
    }
    // Hold the reader in the driver: every tick then works on the same 1080p
    // frame, and the reader's own copying does not blur the measurement.
    camera.close_gate();
    camera.wait_until_read_blocked();
  }
  ~Fixture() {
    camera.open_gate();
    app.reset();
  }
  penrova::CameraStream* page_stream() {
    page = dynamic_cast<CameraPage*>(window->page("camera"));
    if (page != nullptr) page->preview_tick();
    return page != nullptr ? page->stream() : nullptr;
  }
};

Fixture* fixture = nullptr;

void BM_PreviewTick1080p(benchmark::State& state) {
  fixture->window->set_ui_scale(static_cast<double>(state.range(0)) / 10.0);
  // Large enough for the full-size viewfinder at either scale.
  fixture->window->resize(2560, 1600);
  QApplication::processEvents();
  QApplication::processEvents();
  for (auto _ : state) {
    benchmark::DoNotOptimize(fixture->page->show_latest_frame());
  }
  const QSize view = fixture->page->findChild<QLabel*>(QStringLiteral("viewfinder"))->size();
  state.SetLabel("viewfinder " + std::to_string(view.width()) + "x" + std::to_string(view.height()));
}
BENCHMARK(BM_PreviewTick1080p)->Arg(10)->Arg(15)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  penrova::ui::prepare_application();
  benchmark::Initialize(&argc, argv);
  Fixture f;
  fixture = &f;
  benchmark::RunSpecifiedBenchmarks();
  fixture = nullptr;
  benchmark::Shutdown();
  return 0;
}
