// Throughput of the grading queue: 60 one-page papers through the real queue
// against the standalone fake AI server answering after a fixed delay, at
// concurrency 1, 3 and 6. Reports the wall time against the ideal (papers x
// calls per paper x delay / concurrency), against the same 60 papers graded
// in the same run by bare threads calling the grader at the same concurrency
// (the client's own cost, with no queue and no filing), and the slowest
// dispatch_pending on the polling thread, which plays the window's queue timer.
//
//   bench_queue_throughput [--benchmark_filter=...]
//   QUEUE_BENCH_DELAY_MS=250 (default) sets the server's reply delay.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "common/fake_server_process.h"
#include "penrova/ai/model_client.h"
#include "penrova/grading/grading.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/storage/config.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono;
constexpr int PAPERS = 60;
constexpr int CALLS_PER_PAPER = 1;       // a rubric paper is marked in one direct vision call
constexpr auto TICK = milliseconds(20);  // polled faster than the window's 200 ms, to see more dispatches

int delay_ms() {
  const char* v = std::getenv("QUEUE_BENCH_DELAY_MS");
  return v ? std::atoi(v) : 250;
}

/// The same papers graded by `concurrency` bare threads, each calling the
/// grader for the next paper as soon as its last one is back: no queue, no
/// filing. Returns the wall time in seconds.
double bare_client_wall(int concurrency, const std::filesystem::path& page, const penrova::Json& rubric) {
  std::atomic<int> next{0};
  std::atomic<int> failed{0};
  const auto t0 = steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < concurrency; ++t) {
    threads.emplace_back([&] {
      for (int i = next++; i < PAPERS; i = next++) {
        penrova::GradeImagesArgs args;
        args.image_paths = {page};
        args.rubric = penrova::Rubric(rubric);
        args.api_key = "sk-bench-0000";
        args.student_name = "Student " + std::to_string(i);
        try {
          penrova::grade_images(args);
        } catch (const std::exception&) {
          ++failed;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  if (failed > 0) throw std::runtime_error("the bare client failed to grade some papers");
  return duration<double>(steady_clock::now() - t0).count();
}

void BM_QueueThroughput(benchmark::State& state) {
  const int concurrency = static_cast<int>(state.range(0));
  const int delay = delay_ms();
  penrova::bench::FakeServerProcess server({"--delay-ms", std::to_string(delay)});
  for (auto _ : state) {
    state.PauseTiming();
    penrova::testing::TempAppDir app;
    penrova::ensure_dirs();
    penrova::set_base_url(server.base_url());
    penrova::AppConfig c = penrova::default_config();
    c.set_provider_field("api_key", "sk-bench-0000");
    c.set_grading_concurrency(concurrency);
    penrova::ConfigHolder config(c);
    const auto page = penrova::get_app_dir() / "captures" / "page.png";
    cv::imwrite(page.string(), cv::Mat(800, 600, CV_8UC3, cv::Scalar(250, 250, 250)));
    const penrova::Json rubric = {
        {"id", "r0000001"},
        {"name", "Essay"},
        {"criteria", penrova::Json::array({penrova::Json{{"name", "Content"}, {"max_points", 10}},
                                           penrova::Json{{"name", "Grammar"}, {"max_points", 10}}})}};
    double client_wall = 0;
    try {
      client_wall = bare_client_wall(concurrency, page, rubric);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
    auto manager = std::make_unique<penrova::GradeQueueManager>([&] { return config.snapshot(); });
    // What a queue list reads on every tick: every item's status, without
    // copying the items. get_items() (a deep copy) is timed on its own.
    std::size_t seen = 0;
    double max_listener_ms = 0;
    double max_get_items_ms = 0;
    manager->add_listener([&] {
      const auto l0 = steady_clock::now();
      for (const auto& item : manager->items_view()) seen += item->status_text().size();
      max_listener_ms = std::max(max_listener_ms, duration<double, std::milli>(steady_clock::now() - l0).count());
    });
    for (int i = 0; i < PAPERS; ++i) {
      manager->enqueue({.image_paths = {page},
                        .settings = {.target = {.rubric = rubric}, .student_name = "Student " + std::to_string(i)}});
    }
    state.ResumeTiming();

    const auto t0 = steady_clock::now();
    manager->start();
    double max_dispatch_ms = 0;
    int dispatches = 0;
    for (;;) {
      const auto d0 = steady_clock::now();
      if (manager->dispatch_pending()) ++dispatches;
      max_dispatch_ms = std::max(max_dispatch_ms, duration<double, std::milli>(steady_clock::now() - d0).count());
      const auto g0 = steady_clock::now();
      seen += manager->get_items().size();
      max_get_items_ms = std::max(max_get_items_ms, duration<double, std::milli>(steady_clock::now() - g0).count());
      auto counts = manager->counts();
      if (counts[penrova::QueueStatus::done] + counts[penrova::QueueStatus::error] == PAPERS) break;
      std::this_thread::sleep_for(TICK);
    }
    const double wall = duration<double>(steady_clock::now() - t0).count();

    state.PauseTiming();
    const auto counts = manager->counts();
    manager.reset();
    if (counts.at(penrova::QueueStatus::error) > 0) state.SkipWithError("some papers failed to grade");
    const double ideal = PAPERS * CALLS_PER_PAPER * (delay / 1000.0) / concurrency;
    state.counters["wall_s"] = wall;
    state.counters["ideal_s"] = ideal;
    state.counters["ratio"] = wall / ideal;
    state.counters["client_s"] = client_wall;
    state.counters["ratio_to_client"] = wall / client_wall;  // what the queue and filing add
    state.counters["client_ratio"] = client_wall / ideal;    // what the HTTP client adds
    state.counters["max_dispatch_ms"] = max_dispatch_ms;
    state.counters["max_view_ms"] = max_listener_ms;        // reading all 60 items through items_view()
    state.counters["max_get_items_ms"] = max_get_items_ms;  // a deep copy of all 60 items
    state.counters["dispatches"] = dispatches;
    benchmark::DoNotOptimize(seen);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_QueueThroughput)->Arg(1)->Arg(3)->Arg(6)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
