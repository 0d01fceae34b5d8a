// A window resize storm over the Capture & Grade page, whose two panels are
// shadowed cards: 50 resizes 10 ms apart, then the pause in which the
// shadows redraw. What counts is the longest single stretch of UI-thread
// work (one pass of the event loop: layout, paint, shadow rendering), which
// must stay under 16 ms at scales 1.0 and 1.5.
//
// The reported time of an iteration is its worst stretch of UI-thread time
// (worst_wall_ms beside it includes waiting for the CPU). The shadow cache
// is emptied before each storm, so the redraw at its end renders for real.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <utility>

#include "camera_window.h"
#include "penrova/gui/design/card.h"
#include "penrova/gui/design/shadow.h"

namespace {

using penrova::ui::Card;

constexpr int RESIZES = 50;
constexpr int RESIZE_GAP_MS = 10;
constexpr int PAUSE_MS = 200;  // well past the 70 ms debounce

penrova::bench::CameraWindow* fixture = nullptr;

// The UI thread's own time, so other processes on a busy machine do not
// count against it.
std::int64_t thread_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The longest pass of the event loop, in UI-thread time and in wall time.
struct Worst {
  std::int64_t thread = 0, wall = 0;
  template <typename Work>
  void pass(Work work) {
    QElapsedTimer wall_timer;
    wall_timer.start();
    const std::int64_t start = thread_ns();
    work();
    thread = std::max(thread, thread_ns() - start);
    wall = std::max<std::int64_t>(wall, wall_timer.nsecsElapsed());
  }
};

// Runs the event loop for `ms`, one pass at a time.
void pump_for(int ms, Worst& worst) {
  QElapsedTimer wall;
  wall.start();
  while (wall.elapsed() < ms) {
    worst.pass([] { QApplication::processEvents(); });
    QThread::usleep(500);
  }
}

int shadowed_cards() {
  int n = 0;
  for (Card* card : fixture->window->page("camera")->findChildren<Card*>())
    if (card->shadow_image()) ++n;
  return n;
}

void BM_ResizeStorm(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 10.0;
  fixture->window->set_ui_scale(scale);
  fixture->window->resize(1180, 800);
  Worst settle;
  pump_for(PAUSE_MS, settle);

  // During the storm the cards only repaint the shadows they have; in the
  // pause after it they render new ones. Both are reported apart.
  Worst storm_all, pause_all;
  int landing = 0;
  for (auto _ : state) {
    penrova::ui::clear_shadow_cache();
    Worst storm, pause;
    for (int i = 0; i < RESIZES; ++i) {
      // Dragging the corner out and back, by uneven steps.
      const int step = i < RESIZES / 2 ? i : RESIZES - i;
      storm.pass([step] {
        fixture->window->resize(1180 + 13 * step, 800 + 7 * step);
        QApplication::processEvents();
      });
      pump_for(RESIZE_GAP_MS, storm);
    }
    // Each storm ends on a size not drawn before, so the cards redraw.
    ++landing;
    storm.pass([landing] {
      fixture->window->resize(1180 + 8 * landing, 800 + 8 * landing);
      QApplication::processEvents();
    });
    pump_for(PAUSE_MS, pause);
    state.SetIterationTime(static_cast<double>(std::max(storm.thread, pause.thread)) / 1e9);
    for (auto [all, one] : {std::pair{&storm_all, &storm}, std::pair{&pause_all, &pause}}) {
      all->thread = std::max(all->thread, one->thread);
      all->wall = std::max(all->wall, one->wall);
    }
  }
  state.counters["storm_ui_ms"] = static_cast<double>(storm_all.thread) / 1e6;
  state.counters["redraw_ui_ms"] = static_cast<double>(pause_all.thread) / 1e6;
  state.counters["worst_wall_ms"] = static_cast<double>(std::max(storm_all.wall, pause_all.wall)) / 1e6;
  state.counters["shadowed_cards"] = shadowed_cards();
  state.counters["cached_shadows"] = static_cast<double>(penrova::ui::shadow_cache_size());
}
BENCHMARK(BM_ResizeStorm)->Arg(10)->Arg(15)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The cost of one card-sized shadow in both modes, uncached.
void BM_RenderShadow(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  for (auto _ : state) {
    penrova::ui::clear_shadow_cache();
    benchmark::DoNotOptimize(penrova::ui::image_for(width, height, 12, "sm", penrova::ui::theme::CANVAS, 1.5));
  }
}
BENCHMARK(BM_RenderShadow)->Args({560, 760})->Args({1200, 1500})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return penrova::bench::run_benchmarks(argc, argv, {1280, 720}, fixture); }
