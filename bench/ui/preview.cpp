// The UI thread's cost of one preview tick with a 1080p camera: take the
// newest frame, scale it to the viewfinder, convert to RGB and show it.
// Target: at most 5 ms per tick (scale 1.0 and 1.5).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <string>

#include "camera_window.h"

namespace {

penrova::bench::CameraWindow* fixture = nullptr;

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

int main(int argc, char** argv) { return penrova::bench::run_benchmarks(argc, argv, {1920, 1080}, fixture); }
