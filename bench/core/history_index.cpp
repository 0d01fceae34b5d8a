// The history index over 20,000 realistic entries, beside a full list_history.
// Targets: bringing a warm index up to date after one new paper takes at most
// 0.1x a full list_history (counter ratio_to_list_history); the first rows of
// a page shown on a warm index are there within 100 ms (first_rows_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "history_folder.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/platform.h"
#include "penrova/storage/history_index.h"
#include "penrova/storage/stores.h"

namespace {
namespace fs = std::filesystem;
using penrova::HistoryIndex;
using penrova::bench::ENTRY_COUNT;
using penrova::bench::folder;
using Clock = std::chrono::steady_clock;

double g_list_history_ms = 0;  // mean of one full listing, measured first

double elapsed_ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double list_history_ms() {
  if (g_list_history_ms == 0) {
    // Run alone (a filter skipped the listing benchmark): measure it here.
    folder();
    const auto start = Clock::now();
    for (int i = 0; i < 3; ++i) benchmark::DoNotOptimize(penrova::list_history());
    g_list_history_ms = elapsed_ms(start) / 3;
  }
  return g_list_history_ms;
}

HistoryIndex& warm_index() {
  static HistoryIndex index;
  static const bool warmed = [] {
    folder();
    index.refresh();
    return true;
  }();
  (void)warmed;
  return index;
}

/// A new graded paper, newer than every stored one, as a grading worker adds it.
fs::path write_new_entry(int n) {
  char id[32];
  std::snprintf(id, sizeof id, "20991231_%06d_%06x", n, n);
  penrova::Json entry = penrova::bench::realistic_entry(n);
  entry["id"] = id;
  const fs::path path = penrova::get_app_dir() / "history" / (std::string(id) + ".json");
  penrova::write_file_atomic(path, penrova::to_json_text(entry));
  return path;
}

/// What a page draws first: the row texts of the newest entries.
std::size_t first_rows(const penrova::HistorySnapshot& snapshot) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < snapshot.size() && i < 40; ++i) {
    const auto& entry = snapshot[i];
    const auto result = entry.result();
    chars += entry.student_name().size() + entry.rubric_name().size() + result.total_awarded().dump().size() +
             result.total_possible().dump().size();
  }
  return chars;
}

void BM_list_history(benchmark::State& state) {
  folder();
  double total_ms = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto entries = penrova::list_history();
    total_ms += elapsed_ms(start);
    if (entries.size() != ENTRY_COUNT) state.SkipWithError("wrong entry count");
    benchmark::DoNotOptimize(entries);
  }
  g_list_history_ms = total_ms / static_cast<double>(state.iterations());
}

void BM_index_first_refresh(benchmark::State& state) {
  folder();
  double total_ms = 0;
  for (auto _ : state) {
    HistoryIndex index;
    const auto start = Clock::now();
    index.refresh();
    total_ms += elapsed_ms(start);
    if (index.snapshot()->size() != ENTRY_COUNT) state.SkipWithError("wrong entry count");
  }
  state.counters["ratio_to_list_history"] = total_ms / static_cast<double>(state.iterations()) / list_history_ms();
}

// A refresh after one new paper: listing the folder, or, once the queue has
// told the index the new entry's id, reading just that entry.
void refresh_after_one_new_entry(benchmark::State& state, bool told_the_id) {
  HistoryIndex& index = warm_index();
  std::vector<fs::path> added;
  double total_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    added.push_back(write_new_entry(static_cast<int>(added.size())));
    if (told_the_id) index.note_written(added.back().stem().string());
    state.ResumeTiming();
    const auto start = Clock::now();
    if (told_the_id)
      index.refresh_written();
    else
      index.refresh();
    const auto snapshot = index.snapshot();
    total_ms += elapsed_ms(start);
    if (snapshot->size() != ENTRY_COUNT + added.size()) state.SkipWithError("the new entry is missing");
  }
  state.counters["ratio_to_list_history"] = total_ms / static_cast<double>(state.iterations()) / list_history_ms();
  // The folder goes back to its 20,000 entries for the benchmarks after this one.
  for (const auto& path : added) fs::remove(path);
  index.refresh();
}

void BM_index_refresh_after_one_new_entry(benchmark::State& state) { refresh_after_one_new_entry(state, false); }
void BM_index_refresh_written_after_one_new_entry(benchmark::State& state) { refresh_after_one_new_entry(state, true); }

// The floor under a later refresh: listing the folder with every file's stamp.
void BM_folder_listing_alone(benchmark::State& state) {
  folder();
  const fs::path dir = penrova::get_app_dir() / "history";
  for (auto _ : state) benchmark::DoNotOptimize(penrova::platform::list_folder_files(dir));
}

// The page is shown: it draws the index's current snapshot at once and starts
// the refresh on a job, which swaps in the new rows when it ends.
void BM_first_rows_on_warm_index(benchmark::State& state) {
  HistoryIndex& index = warm_index();
  double worst_ms = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto snapshot = index.snapshot();
    benchmark::DoNotOptimize(first_rows(*snapshot));
    worst_ms = std::max(worst_ms, elapsed_ms(start));
  }
  state.counters["first_rows_ms"] = worst_ms;
}

BENCHMARK(BM_list_history)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_index_first_refresh)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_index_refresh_after_one_new_entry)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_index_refresh_written_after_one_new_entry)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_folder_listing_alone)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_first_rows_on_warm_index)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
