// Opening a class's gradebook over a history of 20,000 realistic entries, of
// which the class's 40 students x 40 assignments (1,600) are its own: the
// history index brought up to date on the job, then the grid computed.
// Targets: the first opening (cold index) within 1.2x a bare list_history
// (ratio_to_list_history); opening it again after one new paper within
// 150 ms (worst_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "history_folder.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/gradebook/gradebook.h"
#include "penrova/storage/history_index.h"
#include "penrova/storage/stores.h"

namespace {
namespace fs = std::filesystem;
using penrova::ClassRecord;
using penrova::HistoryIndex;
using penrova::Json;
using penrova::bench::ENTRY_COUNT;
using Clock = std::chrono::steady_clock;

// The product, 1,600, must stay below ENTRY_COUNT, or the history would hold no entries of other
// classes and the grid would lack some of its own.
constexpr int STUDENTS = 40, ASSIGNMENTS = 40;
const char* const CLASS_ID = "c1a55001";

double elapsed_ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// The first 1,600 entries cover each pair of student and assignment exactly once: entry 85 is
// "Pupil 5" (85 % 40) on "Task 2" (85 / 40). The rest are spread over 50 other class ids, so they
// cost indexing work without belonging to the grid.
Json class_entry(int i) {
  Json entry = penrova::bench::realistic_entry(i);
  if (i < STUDENTS * ASSIGNMENTS) {
    entry["class_id"] = CLASS_ID;
    entry["student_name"] = "Pupil " + std::to_string(i % STUDENTS);
    entry["assignment_name"] = "Task " + std::to_string(i / STUDENTS);
    entry["weight_category"] = (i / STUDENTS) % 2 ? "Writing" : "Tests";
  } else {
    entry["class_id"] = "other" + std::to_string(i % 50);
  }
  return entry;
}

// Writes the history once. The app member is constructed before the constructor's body runs, so it
// is in place when get_app_dir() is asked for the folder.
struct Folder {
  penrova::testing::TempAppDir app;
  Folder() {
    penrova::ensure_dirs();
    const fs::path dir = penrova::get_app_dir() / "history";
    for (int i = 0; i < ENTRY_COUNT; ++i) {
      char id[32];
      // The index in the name keeps ids unique although the date part repeats every 1,200 entries:
      // 1205 gives "20250106_001205_0004b5".
      std::snprintf(id, sizeof id, "2025%04d_%06d_%06x", 101 + i % 1200, i, i);
      Json entry = class_entry(i);
      entry["id"] = id;
      // The temporary stream closes at the end of the statement, so each file is complete before a
      // benchmark reads it.
      std::ofstream(dir / (std::string(id) + ".json"), std::ios::binary) << penrova::to_json_text(entry);
    }
  }
};

// Built on the first call and shared afterwards. Each benchmark calls it before its loop, which
// keeps the writing of 20,000 files out of the timings.
Folder& folder() {
  static Folder f;
  return f;
}

// The names must match those class_entry() writes. Only the 20 even tasks are listed here, so a
// full grid of 40 columns depends on the odd ones being found in the history.
ClassRecord the_class() {
  Json students = Json::array();
  for (int s = 0; s < STUDENTS; ++s) students.push_back("Pupil " + std::to_string(s));
  Json assignments = Json::array();
  for (int a = 0; a < ASSIGNMENTS; a += 2)  // half explicit, half known from the history only
    assignments.push_back({{"id", "a" + std::to_string(1000000 + a)},
                           {"name", "Task " + std::to_string(a)},
                           {"weight_category", a % 4 ? "Writing" : "Tests"},
                           {"max_points", 40.0},
                           {"date", "2025-03-01T09:00:00"},
                           {"weight_multiplier", 1.0}});
  return ClassRecord(Json{{"id", CLASS_ID},
                          {"name", "9.2"},
                          {"grade_level_id", "g1"},
                          {"students", students},
                          {"assignments", assignments},
                          {"weight_categories", Json::array({{{"name", "Writing"}, {"weight_pct", 60.0}},
                                                             {{"name", "Tests"}, {"weight_pct", 40.0}}})}});
}

// Mean time of one full listing, set by BM_list_history and read by BM_first_opening. Zero means
// it has not been measured.
double g_list_history_ms = 0;

/// Brings the index up to date and computes the grid, as opening the class does.
std::size_t open_gradebook(HistoryIndex& index, const ClassRecord& cls) {
  index.refresh();
  // Taken after the refresh so that it includes new entries, and held in a local so that it
  // outlives the grid computation that reads from it.
  const auto snapshot = index.snapshot();
  const auto grid = penrova::gradebook::build_gradebook(cls, penrova::gradebook::entries_of(*snapshot));
  // The number of cells, which gives callers a cheap check that the grid is complete.
  return grid.rows.size() * grid.assignments.size();
}

void BM_list_history(benchmark::State& state) {
  folder();
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto entries = penrova::list_history();
    total += elapsed_ms(start);
    if (entries.size() != ENTRY_COUNT) state.SkipWithError("wrong entry count");
    benchmark::DoNotOptimize(entries);
  }
  g_list_history_ms = total / static_cast<double>(state.iterations());
}

void BM_first_opening(benchmark::State& state) {
  folder();
  const ClassRecord cls = the_class();
  double total = 0;
  for (auto _ : state) {
    // A new index in each iteration keeps every opening cold. The clock starts after its
    // construction, so total covers only the refresh and the grid.
    HistoryIndex index;
    const auto start = Clock::now();
    const std::size_t cells = open_gradebook(index, cls);
    total += elapsed_ms(start);
    if (cells != static_cast<std::size_t>(STUDENTS * ASSIGNMENTS)) state.SkipWithError("wrong grid");
  }
  // Without a listing time, as when a filter skips that benchmark, the ratio is left out rather
  // than divided by zero.
  if (g_list_history_ms > 0)
    state.counters["ratio_to_list_history"] = total / static_cast<double>(state.iterations()) / g_list_history_ms;
}

// One index is warmed before the loop, then each iteration adds a single file and opens the
// gradebook again. The slowest opening is reported, because the target is a limit on each one and
// not on the mean.
void BM_opening_after_a_new_paper(benchmark::State& state) {
  folder();
  const ClassRecord cls = the_class();
  HistoryIndex index;
  index.refresh();
  std::vector<fs::path> added;
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    char id[32];
    // The 2099 date sorts after every stored 2025 id, so the paper is the newest, and the count of
    // files added so far keeps the ids distinct.
    std::snprintf(id, sizeof id, "20991231_%06d_%06x", static_cast<int>(added.size()), static_cast<int>(added.size()));
    // The modulo stays within the class's own entries, so each added paper is a second one for an
    // existing cell and the grid keeps its size.
    Json entry = class_entry(static_cast<int>(added.size()) % (STUDENTS * ASSIGNMENTS));
    entry["id"] = id;
    added.push_back(penrova::get_app_dir() / "history" / (std::string(id) + ".json"));
    penrova::write_file_atomic(added.back(), penrova::to_json_text(entry));
    state.ResumeTiming();
    const auto start = Clock::now();
    benchmark::DoNotOptimize(open_gradebook(index, cls));
    worst = std::max(worst, elapsed_ms(start));
  }
  state.counters["worst_ms"] = worst;
  // Puts the folder back to ENTRY_COUNT files, the number BM_list_history checks for.
  for (const auto& path : added) fs::remove(path);
}

// The snapshot is taken once outside the loop, so this shows how much of an opening is the grid
// rather than the index.
void BM_grid_alone(benchmark::State& state) {
  folder();
  HistoryIndex index;
  index.refresh();
  const ClassRecord cls = the_class();
  const auto snapshot = index.snapshot();
  for (auto _ : state)
    benchmark::DoNotOptimize(penrova::gradebook::build_gradebook(cls, penrova::gradebook::entries_of(*snapshot)));
}

// Registered first because benchmarks run in this order and BM_first_opening needs the listing
// time.
BENCHMARK(BM_list_history)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_first_opening)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// A fixed count bounds the files added and takes the worst time from the same number of openings
// in each run.
BENCHMARK(BM_opening_after_a_new_paper)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_grid_alone)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
