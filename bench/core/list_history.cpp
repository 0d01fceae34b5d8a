// list_history over a history folder of 20,000 realistic entries (about 2 KB
// each), beside a bare loop that only reads and parses the same files.
// Target: list_history within 1.5x of the bare loop.
#include <benchmark/benchmark.h>

#include <vector>

#include "history_folder.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/json_io.h"
#include "penrova/storage/stores.h"

namespace {
using penrova::Json;

using penrova::bench::ENTRY_COUNT;
using penrova::bench::folder;

void BM_list_history(benchmark::State& state) {
  folder();
  for (auto _ : state) {
    auto entries = penrova::list_history();
    if (entries.size() != ENTRY_COUNT) state.SkipWithError("wrong entry count");
    benchmark::DoNotOptimize(entries);
  }
  state.counters["avg_entry_bytes"] = static_cast<double>(folder().bytes) / ENTRY_COUNT;
}

void BM_bare_read_and_parse(benchmark::State& state) {
  const auto& files = folder().files;
  for (auto _ : state) {
    std::vector<Json> entries;
    entries.reserve(files.size());
    for (const auto& path : files) entries.push_back(Json::parse(penrova::read_file(path)));
    benchmark::DoNotOptimize(entries);
  }
}

BENCHMARK(BM_bare_read_and_parse)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_list_history)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
