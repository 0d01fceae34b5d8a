// A paper's transcription and the model's reply are outside input: the scan
// for text addressed to the grader and the arithmetic check must read
// anything without crashing, hanging or leaking, and every excerpt must be
// valid UTF-8 no longer than the limit (it is stored in a JSON record).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "penrova/foundation/text.h"
#include "penrova/grading/arithmetic_check.h"
#include "penrova/grading/grader_directed_text.h"
#include "penrova/grading/paper_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (const std::string& excerpt : penrova::find_grader_directed_text(input)) {
    if (penrova::text::make_valid_utf8(excerpt) != excerpt) std::abort();
    if (penrova::text::length(excerpt) > penrova::GRADER_TEXT_EXCERPT_LIMIT) std::abort();
  }
  const penrova::Json reply = penrova::Json::parse(input, nullptr, /*allow_exceptions=*/false);
  if (!reply.is_discarded()) {
    penrova::GradingExpectation expected;
    expected.items = {{"Ideas", 10.0}, {"Grammar \u2014 Page 2", 5.5}};
    expected.total = 15.5;
    expected.floor_pct = static_cast<double>(size % 101);
    (void)penrova::arithmetic_notes(penrova::GradingResult(reply), expected);
    // Totals that cannot be scores are named in valid text, never as NaN or Infinity.
    for (const std::string& note : penrova::score_bound_notes(penrova::GradingResult(reply)))
      if (penrova::text::make_valid_utf8(note) != note) std::abort();
  }
  return 0;
}
