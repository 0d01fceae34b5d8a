/*
 * Filters writing corrections down to those that can be shown against the transcription. The rules
 * sit in the overload that takes a vector, and the other entry points end up there, so a change to
 * it affects them too.
 */
#include "penrova/grading/corrections.h"

#include <string>

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"

namespace penrova {
namespace {

// Numbers and other JSON values become text as well, so a correction of 5 is kept as "5". Null
// gives an empty string, which makes the caller drop the entry.
std::string as_trimmed_text(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return text::trim(value.get_ref<const std::string&>());
  if (value.is_number()) return text::trim(format_json_number(value));
  return text::trim(value.dump());
}

}  // namespace

std::vector<WritingCorrection> clean_corrections(const std::vector<WritingCorrection>& corrections,
                                                 const std::string& transcription) {
  std::vector<WritingCorrection> kept;
  for (const WritingCorrection& entry : corrections) {
    std::string error = as_trimmed_text(entry.error);
    std::string correction = as_trimmed_text(entry.correction);
    // An empty error would be found at position 0 of any transcription, so the search below could
    // not reject it.
    if (error.empty() || correction.empty()) continue;
    // The report strikes the error text through where it occurs, so an error
    // that isn't in the student's text verbatim has nowhere to be shown.
    if (transcription.find(error) == std::string::npos) continue;
    kept.push_back({Json(std::move(error)), Json(std::move(correction))});
  }
  return kept;
}

Json clean_corrections(const Json& corrections, const std::string& transcription) {
  return writing_corrections_document(clean_corrections(writing_corrections(corrections), transcription));
}

void keep_shown_corrections(GradingResult& result, const std::string& transcription) {
  result.set_corrections(clean_corrections(result.writing_corrections(), transcription));
}

}  // namespace penrova
