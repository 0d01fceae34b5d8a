// A history folder of 20,000 realistic entries (about 2 KB each), written
// once per process, shared by the benchmarks of listing the history.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "penrova/foundation/json_io.h"
#include "penrova/storage/config.h"
#include "support/test_support.h"

namespace penrova::bench {
namespace fs = std::filesystem;

inline constexpr int ENTRY_COUNT = 20000;

inline Json realistic_entry(int i) {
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
  testing::TempAppDir app;
  std::vector<fs::path> files;
  std::size_t bytes = 0;

  HistoryFolder() {
    ensure_dirs();
    const fs::path dir = get_app_dir() / "history";
    for (int i = 0; i < ENTRY_COUNT; ++i) {
      char id[32];
      std::snprintf(id, sizeof id, "2025%04d_%06d_%06x", 101 + i % 1200, i, i);
      Json entry = realistic_entry(i);
      entry["id"] = id;
      const std::string text = to_json_text(entry);
      bytes += text.size();
      files.push_back(dir / (std::string(id) + ".json"));
      std::ofstream(files.back(), std::ios::binary) << text;
    }
    // The bare loop reads in the listing's order (newest name first), so both
    // touch the files the same way and only the store's own work differs.
    std::sort(files.begin(), files.end(), std::greater<>());
  }
};

inline HistoryFolder& folder() {
  static HistoryFolder f;
  return f;
}

}  // namespace penrova::bench
