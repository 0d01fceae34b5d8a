// The History page over 20,000 realistic entries (about 2 KB each), in the
// real window on the offscreen platform, beside a full list_history.
// Targets: the first rows are drawn within 100 ms of the page being shown,
// on a cold index too (counter first_rows_ms); showing the page again after
// one new paper was graded has that paper at the top of the list in at most
// 0.1x the time of a full list_history (counter ratio_to_list_history).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "../core/history_folder.h"
#include "penrova/app/application.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/gui/history/history_list_model.h"
#include "penrova/gui/history/history_page.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/stores.h"

namespace {

namespace fs = std::filesystem;
using penrova::bench::folder;
using penrova::ui::HistoryPage;
using Clock = std::chrono::steady_clock;

struct HistoryWindow {
  std::unique_ptr<penrova::ui::Application> app;
  HistoryPage* page = nullptr;
  HistoryWindow() {
    folder();
    app = std::make_unique<penrova::ui::Application>(penrova::ServiceOptions{.start_queue = false},
                                                     penrova::ui::WindowOptions{.screen_size = QSize(1920, 1080)});
    app->window().show();
    page = dynamic_cast<HistoryPage*>(app->window().page("history"));
  }
};
HistoryWindow* window = nullptr;
double g_list_history_ms = 0;

double elapsed_ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

/// Runs the event loop until `done`, and returns how long that took.
template <class Done>
double pump_until(Clock::time_point start, Done done) {
  while (!done()) {
    QApplication::processEvents();
    QThread::usleep(200);
  }
  return elapsed_ms(start);
}

/// The rows the view shows have been drawn: their texts were asked for.
bool rows_drawn() {
  QListView* list = window->page->list_view();
  return window->page->model()->rowCount() > 0 && list->isVisible() &&
         !list->indexAt(QPoint(4, 4)).data().toString().isEmpty();
}

void leave_history() {
  window->app->window().show_page("home");
  QApplication::processEvents();
}

void BM_list_history(benchmark::State& state) {
  folder();
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(penrova::list_history());
    const double ms = elapsed_ms(start);
    total += ms;
    state.SetIterationTime(ms / 1000);
  }
  g_list_history_ms = total / static_cast<double>(state.iterations());
  state.counters["entries"] = static_cast<double>(penrova::bench::ENTRY_COUNT);
}
BENCHMARK(BM_list_history)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first show after start-up: nothing of the history has been read yet.
void BM_first_rows_cold(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    window->app->window().show_page("history");
    const double ms = pump_until(start, rows_drawn);
    state.SetIterationTime(ms / 1000);
    state.counters["first_rows_ms"] = ms;
    // The whole list follows in the background.
    state.counters["whole_list_ms"] =
        pump_until(start, [] { return window->page->model()->rowCount() >= penrova::bench::ENTRY_COUNT; });
    QApplication::processEvents();
    leave_history();
  }
}
BENCHMARK(BM_first_rows_cold)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Shown again, the index warm: the last snapshot is drawn at once.
void BM_first_rows_warm(benchmark::State& state) {
  double worst = 0;
  for (auto _ : state) {
    leave_history();
    window->page->model()->set_snapshot(nullptr);  // nothing drawn yet
    const auto start = Clock::now();
    window->app->window().show_page("history");
    const double ms = pump_until(start, rows_drawn);
    worst = std::max(worst, ms);
    state.SetIterationTime(ms / 1000);
    pump_until(Clock::now(), [] { return !window->page->busy(); });
  }
  state.counters["first_rows_ms"] = worst;
}
BENCHMARK(BM_first_rows_warm)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// A paper graded while another page showed, then History shown: until the
// new paper is the top row.
void BM_show_after_new_paper(benchmark::State& state) {
  int n = 0;
  double total = 0;
  for (auto _ : state) {
    leave_history();
    char id[32];
    std::snprintf(id, sizeof id, "20991231_%06d_%06x", n, n);
    ++n;
    penrova::Json entry = penrova::bench::realistic_entry(n);
    entry["id"] = id;
    penrova::write_file_atomic(penrova::get_app_dir() / "history" / (std::string(id) + ".json"),
                               penrova::to_json_text(entry));
    const std::string want = id;
    const auto start = Clock::now();
    window->app->window().show_page("history");
    const double ms = pump_until(start, [&want] {
      const auto top = window->page->model()->entry_at(0);
      return top && top->id() == want && rows_drawn();
    });
    total += ms;
    state.SetIterationTime(ms / 1000);
    pump_until(Clock::now(), [] { return !window->page->busy(); });
  }
  const double mean = total / static_cast<double>(state.iterations());
  state.counters["show_ms"] = mean;
  if (g_list_history_ms > 0) state.counters["ratio_to_list_history"] = mean / g_list_history_ms;
}
BENCHMARK(BM_show_after_new_paper)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  folder();
  HistoryWindow fixture;
  window = &fixture;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  window = nullptr;
  return 0;
}
