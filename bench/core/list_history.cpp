// list_history over a history folder of 20,000 realistic entries (about 2 KB
// each), beside a bare loop that only reads and parses the same files.
// Target: list_history within 1.5x of the bare loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/json_io.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using penrova::Json;

constexpr int ENTRY_COUNT = 20000;

Json realistic_entry(int i) {
  const std::string name = "Student " + std::to_string(i % 37) + " \xE5\xBC\xA0\xE4\xBC\x9F";
  Json criteria = Json::array();
  for (const char* criterion : {"Ideas and content", "Organisation", "Grammar and spelling", "Vocabulary"}) {
    criteria.push_back({{"name", criterion},
                        {"points_awarded", 7.5},
                        {"max_points", 10.0},
                        {"feedback",
                         "Clear main idea with two supporting details; the second paragraph "
                         "drifts a little from the topic."}});
  }
  Json entry = Json::object();
  entry["gradebook_excluded"] = false;
  entry["student_name"] = name;
  entry["rubric_name"] = "Book Review Rubric";
  entry["rubric_id"] = "3fa9c2d1";
  entry["answer_key_id"] = "";
  entry["image_path"] = "/home/teacher/.penrova/captures/capture_20250301_140509.jpg";
  entry["image_paths"] = {entry["image_path"]};
  entry["result"] = {
      {"total_awarded", 30.0},
      {"total_possible", 40.0},
      {"criteria_scores", criteria},
      {"overall_feedback", "A solid review. Give one more example from the book and check your past tenses."},
      {"flags", {"Name read from the page: " + name}},
      {"corrections", {{{"error", "he go"}, {"correction", "he went"}}, {{"error", "alot"}, {"correction", "a lot"}}}},
      {"transcription", std::string(300, 'w') + " \xE4\xB9\x9D\xE5\xB9\xB4\xE7\xBA\xA7"}};
  entry["timestamp"] = "2025-03-01T14:05:09";
  entry["class_id"] = "9a8b7c6d";
  entry["class_name"] = "9.2 Grade 8";
  entry["assignment_name"] = "Book Review";
  entry["weight_category"] = "Writing";
  entry["handwritten_only"] = false;
  entry["corrections"] = true;
  return entry;
}

/// The history folder, written once per process with plain writes (the
/// stores' synced atomic writes would make setup take minutes).
struct HistoryFolder {
  penrova::testing::TempAppDir app;
  std::vector<fs::path> files;
  std::size_t bytes = 0;

  HistoryFolder() {
    penrova::ensure_dirs();
    const fs::path dir = penrova::get_app_dir() / "history";
    for (int i = 0; i < ENTRY_COUNT; ++i) {
      char id[32];
      std::snprintf(id, sizeof id, "2025%04d_%06d_%06x", 101 + i % 1200, i, i);
      Json entry = realistic_entry(i);
      entry["id"] = id;
      const std::string text = penrova::to_json_text(entry);
      bytes += text.size();
      files.push_back(dir / (std::string(id) + ".json"));
      std::ofstream(files.back(), std::ios::binary) << text;
    }
    // The bare loop reads in the listing's order (newest name first), so both
    // touch the files the same way and only the store's own work differs.
    std::sort(files.begin(), files.end(), std::greater<>());
  }
};

HistoryFolder& folder() {
  static HistoryFolder f;
  return f;
}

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
