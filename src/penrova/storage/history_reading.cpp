#include "penrova/storage/history_reading.h"

#include "penrova/storage/store_common.h"

namespace penrova {

namespace {
constexpr const char* RESULT = "result";
constexpr const char* TIMESTAMP = "timestamp";
constexpr const char* ID = "id";
}  // namespace

std::vector<EarlierResult> earlier_results(const HistoryEntry& entry) {
  const Json list = entry.previous_results();
  std::vector<EarlierResult> out;
  out.reserve(list.size());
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
  for (const auto& file : store_detail::list_json_files(store_detail::history_folder(), true)) {
    auto record = store_detail::read_record_file(file.path);
    if (!record) continue;
    (*record)[ID] = file.stem;
    out.emplace_back(std::move(*record));
    if (out.size() == count) break;
  }
  return out;
}

}  // namespace penrova
