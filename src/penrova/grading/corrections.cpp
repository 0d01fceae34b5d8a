#include "penrova/grading/corrections.h"

#include <string>

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"

namespace penrova {
namespace {

std::string as_trimmed_text(const Json& entry, const char* key) {
  const auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return {};
  if (it->is_string()) return text::trim(it->get_ref<const std::string&>());
  if (it->is_number()) return text::trim(format_json_number(*it));
  return text::trim(it->dump());
}

}  // namespace

Json clean_corrections(const Json& corrections, const std::string& transcription) {
  Json kept = Json::array();
  if (!corrections.is_array()) return kept;
  for (const Json& entry : corrections) {
    if (!entry.is_object()) continue;
    std::string error = as_trimmed_text(entry, "error");
    std::string correction = as_trimmed_text(entry, "correction");
    if (error.empty() || correction.empty()) continue;
    // The report strikes the error text through where it occurs, so an error
    // that isn't in the student's text verbatim has nowhere to be shown.
    if (transcription.find(error) == std::string::npos) continue;
    kept.push_back(Json{{"error", std::move(error)}, {"correction", std::move(correction)}});
  }
  return kept;
}

}  // namespace penrova
