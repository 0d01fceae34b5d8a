/*
 * Marks a transcription with a text call and adjusts the outcome. grade_text_call builds an
 * attempt from the caller's prompt, hands it to the corrections ladder, which may run it a second
 * time without corrections, and applies the grade floor to the result that comes back. Both the
 * ladder and the floor leave a note in the flags when they change something.
 */
#include "penrova/grading/grading_steps.h"

#include <exception>
#include <string>

#include "penrova/ai/model_client.h"
#include "penrova/ai/reply_reader.h"
#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"
#include "penrova/grading/corrections.h"

namespace penrova {

const char* const CORRECTIONS_SKIPPED_NOTE =
    "Corrections couldn't be generated for this submission (Ostrel ran out of room thinking it through) \u2014 the "
    "score and feedback below are still complete.";

namespace {

// Rescales one awarded/possible pair in place; a missing or zero possible value
// leaves the pair as it is.
void rescale(const ScorePair& pair, double floor_pct) {
  if (pair.awarded == nullptr || pair.awarded->is_null()) return;
  if (pair.possible == nullptr || pair.possible->is_null()) return;
  const Json& awarded = *pair.awarded;
  const Json& possible = *pair.possible;
  // A possible value of 0 would be a division by zero below. Such a pair is skipped before the
  // type check, so its awarded value isn't examined.
  if (possible.is_number() && possible.get<double>() == 0.0) return;
  if (!awarded.is_number() || !possible.is_number()) {
    const auto shown = [](const Json& value) { return text::left(value.dump(), 80); };
    throw GradingError("The model's scores weren't numbers (" + std::string(pair.awarded_name) + ": " + shown(awarded) +
                       ", " + pair.possible_name + ": " + shown(possible) +
                       "), so the grade floor couldn't be applied.");
  }
  const double a = awarded.get<double>();
  const double p = possible.get<double>();
  const double raw = 100.0 * a / p;
  // With a floor of 40, 15 of 20 is raw 75, scaled 40 + 60 * 75 / 100 = 85, so 17 is stored. 0 of
  // 20 becomes 8, and 20 of 20 stays 20.
  const double scaled = floor_pct + (100.0 - floor_pct) * raw / 100.0;
  *pair.awarded = round_places(scaled / 100.0 * p, 2);
}

}  // namespace

void apply_grade_floor(GradingResult& result, double floor_pct) {
  // Written as a negation so that a NaN floor returns here as well.
  if (!(floor_pct > 0.0)) return;
  // Check every pair before changing any, so a bad score leaves the reply whole.
  GradingResult rescaled = result;
  // The pairs point into the copy, so rescale writes there and a throw midway leaves the caller's
  // result untouched.
  for (const ScorePair& pair : rescaled.score_pairs()) rescale(pair, floor_pct);
  rescaled.append_flag_note("Grade floor applied: this rubric is scored on a " + format_short(floor_pct) +
                            "%\u2013100% scale, not the usual 0\u2013100%.");
  result = std::move(rescaled);
}

GradingResult grade_with_corrections_ladder(const std::function<GradingResult(bool corrections)>& attempt,
                                            bool corrections) {
  if (!corrections) return attempt(false);
  std::exception_ptr first_failure;
  try {
    return attempt(true);
  } catch (const GradingError& error) {
    // Other failures go up as they are, with their own kind, because dropping the corrections only
    // helps when room was the problem.
    if (!budget_exhausted(error)) throw;
    first_failure = std::current_exception();
  }
  // The corrections are the first thing to give up when the model runs out of
  // room: the score matters more, and the first failure is the telling one.
  GradingResult result;
  try {
    result = attempt(false);
  } catch (const GradingError&) {
    // The second failure is discarded. Exceptions that aren't GradingError are not caught here and
    // leave directly.
    std::rethrow_exception(first_failure);
  }
  result.append_flag_note(CORRECTIONS_SKIPPED_NOTE);
  return result;
}

GradingResult grade_text_call(const TextGrading& grading, const std::string& transcription, const std::string& api_key,
                              const std::string& model, bool corrections) {
  const auto attempt = [&](bool with_corrections) {
    const std::string prompt = grading.prompt(with_corrections);
    GradingResult result(read_grading_reply(call_model(text_messages(prompt), api_key, model, grading.budget)));
    keep_shown_corrections(result, transcription);
    return result;
  };
  GradingResult result = grade_with_corrections_ladder(attempt, corrections);
  // The floor comes after the ladder, once, on whichever attempt succeeded. A second pass would
  // raise marks again: at floor 40, 15 of 20 would become 17 and then 18.2.
  apply_grade_floor(result, grading.floor_pct);
  return result;
}

}  // namespace penrova
