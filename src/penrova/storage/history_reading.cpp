/*
 * Reads stored grading results for display in two ways. earlier_results unpacks the list kept
 * inside one entry. newest_history_entries works from the folder: it gathers file names, puts them
 * in descending order a stretch at a time, and opens files in that order until it has enough
 * readable ones. The name order stands for the age of an entry, so no file is opened just to learn
 * its date.
 */
#include "penrova/storage/history_reading.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

#include "penrova/foundation/paths.h"
#include "penrova/storage/store_common.h"

namespace penrova {

namespace fs = std::filesystem;

namespace {
constexpr const char* RESULT = "result";
constexpr const char* TIMESTAMP = "timestamp";
constexpr const char* ID = "id";
}  // namespace

std::vector<EarlierResult> earlier_results(const HistoryEntry& entry) {
  const Json list = entry.previous_results();
  std::vector<EarlierResult> out;
  out.reserve(list.size());
  // Walked from the back because the last item stored is the most recent.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (!it->is_object()) continue;
    out.push_back({GradingResult(json_member(*it, RESULT)), json_text_member(*it, TIMESTAMP)});
  }
  return out;
}

std::vector<HistoryEntry> newest_history_entries(std::size_t count) {
  store_detail::prepare_dirs_for_list();
  std::vector<HistoryEntry> out;
  if (count == 0) return out;
  const fs::path folder = store_detail::history_folder();
  // Names only, and only the newest of them put in order: this runs while
  // the teacher waits for the first rows of a long history.
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    // A failed step ends the listing but keeps the names gathered so far.
    if (ec) break;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    std::string name = path_to_utf8(it->path().filename());
    if (store_detail::listed_record_stem(name)) names.push_back(std::move(name));
  }
  std::size_t sorted = 0;
  for (std::size_t next = 0; next < names.size() && out.size() < count; ++next) {
    if (next == sorted) {
      // Damaged files may use up the sorted part: sort a further stretch.
      const std::size_t upto = std::min(names.size(), sorted + count + 16);
      // Every name left after the sorted part ranks no higher than those in it, so sorting only
      // the tail continues one descending order. With count 5 and 100 names, the first pass orders
      // 21 and a second, if needed, reaches 42.
      std::partial_sort(names.begin() + static_cast<std::ptrdiff_t>(sorted),
                        names.begin() + static_cast<std::ptrdiff_t>(upto), names.end(), std::greater<>());
      sorted = upto;
    }
    auto record =
        store_detail::read_record_file(folder / utf8_to_path(names[next]), store_detail::MAX_HISTORY_FILE_BYTES);
    if (!record) continue;
    (*record)[ID] = *store_detail::listed_record_stem(names[next]);
    out.emplace_back(std::move(*record));
  }
  return out;
}

}  // namespace penrova
