/*
 * Checks the arithmetic of a graded result against what the rubric or answer key allows, and words
 * each mismatch as a note. An expectation_of overload turns the rubric or key into a
 * GradingExpectation, which arithmetic_notes then compares with the result. Scores pass through
 * Unfloor first, so the comparisons run on the numbers from before the grade floor was applied.
 * Notes collects the sentences, and the result itself is not changed.
 */
#include "penrova/grading/arithmetic_check.h"

#include <cmath>
#include <optional>

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"
#include "penrova/grading/rubric_grading.h"
#include "penrova/grading/rubric_points.h"

namespace penrova {
namespace {

constexpr double SUM_TOLERANCE = 0.01;
// Absorbs binary floating-point error, so a value sitting exactly on a limit raises no note.
constexpr double EPSILON = 1e-9;

// Names the model may have dressed differently: case, spacing, dash kinds.
std::string loose_name(const std::string& name) {
  std::string s = text::lower(text::collapse_whitespace(name));
  for (const char* dash : {"\u2014", "\u2013", "\u2012", "\u2010"}) s = text::replace_all(s, dash, "-");
  return s;
}

std::string value_text(const Json& value) {
  if (value.is_number()) return format_json_number(value);
  if (value.is_string()) return value.get<std::string>();
  return value.is_null() ? "nothing" : value.dump();
}

std::string short_text(double value) { return format_short(round_places(value, 2)); }

// Undoes the grade floor on one awarded value out of `possible`, mirroring
// the rescaling: values it left alone (null, out of 0) come back unchanged.
struct Unfloor {
  double floor_pct = 0.0;

  // At a 100% floor, 1 - f is zero and each score has become its maximum, so nothing can be
  // recovered. Check this before relying on a recovered value or on tolerance().
  bool lossless() const { return floor_pct < 100.0; }
  /// How far a recovered value may sit from the model's own: the rescaled one
  /// was rounded to 0.01.
  double tolerance() const { return floor_pct > 0.0 ? 0.005 / (1.0 - floor_pct / 100.0) + EPSILON : EPSILON; }

  // Inverts awarded = f * p + (1 - f) * model. With a 50% floor and 8 awarded out of 10, f * p is
  // 5, so the model gave (8 - 5) / 0.5 = 6.
  double operator()(double awarded, const Json& possible) const {
    const double p = json_to_double(possible);
    if (!(floor_pct > 0.0) || !json_is_numeric(possible) || p == 0.0) return awarded;
    const double f = floor_pct / 100.0;
    return (awarded - f * p) / (1.0 - f);
  }
};

class Notes {
 public:
  explicit Notes(bool answer_key) : answer_key_(answer_key) {}

  void out_of(const Json& possible, double total) {
    notes_.push_back("The model graded out of " + value_text(possible) + ", but the " + target() + " is worth " +
                     format_short(total) + ".");
  }
  void sum(double s, const std::string& awarded) {
    notes_.push_back("The criterion scores add up to " + short_text(s) + ", not the total of " + awarded + ".");
  }
  void over(const std::string& name, const std::string& points, double max) {
    notes_.push_back("The model gave \"" + name + "\" " + points + " points, more than its maximum of " +
                     format_short(max) + ".");
  }
  void negative(const std::string& name, const std::string& points) {
    notes_.push_back("The model gave \"" + name + "\" " + points + " points, less than 0.");
  }
  void unknown(const std::string& name) {
    notes_.push_back("The model scored \"" + name + "\", which the " + target() + " does not have.");
  }
  void twice(const std::string& name) { notes_.push_back("The model scored \"" + name + "\" more than once."); }
  void missing(const std::string& name) {
    notes_.push_back("The model left out the " + target() + "'s " + (answer_key_ ? "question" : "criterion") + " \"" +
                     name + "\".");
  }
  // Moves the notes out, so call it last.
  std::vector<std::string> take() { return std::move(notes_); }

 private:
  std::string target() const { return answer_key_ ? "answer key" : "rubric"; }
  bool answer_key_;
  std::vector<std::string> notes_;
};

}  // namespace

GradingExpectation expectation_of(const Rubric& rubric) {
  GradingExpectation expected;
  const std::vector<Criterion> criteria =
      rubric.per_page_scoring() ? expand_per_page_criteria(rubric) : rubric.criteria();
  for (const Criterion& c : criteria) expected.items.push_back({c.name(), c.max_points()});
  expected.total = json_to_double(rubric_total_points(rubric));
  expected.floor_pct = rubric.min_grade_pct();
  return expected;
}

GradingExpectation expectation_of(const AnswerKey& key) {
  GradingExpectation expected;
  expected.answer_key = true;
  for (const Question& q : key.questions()) {
    expected.items.push_back({"Question " + (q.has_number() ? q.number() : std::string("?")), q.max_points()});
    expected.total += q.max_points();
  }
  expected.floor_pct = key.min_grade_pct();
  return expected;
}

std::vector<std::string> arithmetic_notes(const GradingResult& result, const GradingExpectation& expected) {
  Notes notes(expected.answer_key);
  const Json& possible = result.total_possible();
  // A total that is not numeric is noted too; value_text prints null as "nothing".
  if (!json_is_numeric(possible) || std::abs(json_to_double(possible) - expected.total) > SUM_TOLERANCE) {
    notes.out_of(possible, expected.total);
  }

  const Unfloor unfloor{expected.floor_pct};
  // Dividing by 1 - f magnifies the rounding error of 0.005: a 50% floor gives about 0.01, a 90%
  // floor about 0.05.
  const double tolerance = unfloor.tolerance();
  std::vector<bool> seen(expected.items.size(), false);
  double sum = 0.0;
  std::size_t counted = 0;
  for (const CriterionScore& score : result.criterion_scores()) {
    const std::string name = score.name.is_string() ? score.name.get<std::string>() : value_text(score.name);
    std::optional<std::size_t> match;
    // The loose pass runs only when no item matches exactly, so two items whose names differ only
    // in case stay apart.
    for (int pass = 0; pass < 2 && !match; ++pass) {
      for (std::size_t i = 0; i < expected.items.size() && !match; ++i) {
        const std::string& want = expected.items[i].name;
        if (pass == 0 ? want == name : loose_name(want) == loose_name(name)) match = i;
      }
    }
    // An unknown or repeated name does not end the checks: its score still counts towards the sum,
    // since the model's total may include it.
    if (!match) {
      notes.unknown(name);
    } else if (seen[*match]) {
      notes.twice(name);
    } else {
      seen[*match] = true;
    }
    // A score without a number adds nothing to the sum, but a matched item is already marked as
    // seen, so it is not reported as missing.
    if (!json_is_numeric(score.points_awarded)) continue;
    const double model_points = unfloor(json_to_double(score.points_awarded), score.max_points);
    sum += model_points;
    ++counted;
    if (!unfloor.lossless()) continue;
    const std::string shown = expected.floor_pct > 0.0 ? short_text(model_points) : value_text(score.points_awarded);
    // A score with no matching item is held to the maximum it states itself, or to none if that is
    // not numeric.
    const double max = match ? expected.items[*match].max_points : json_to_double(score.max_points);
    if (model_points > max + tolerance && (match || json_is_numeric(score.max_points))) notes.over(name, shown, max);
    if (model_points < -tolerance) notes.negative(name, shown);
  }
  for (std::size_t i = 0; i < expected.items.size(); ++i) {
    if (!seen[i]) notes.missing(expected.items[i].name);
  }

  const Json& awarded = result.total_awarded();
  if (unfloor.lossless() && json_is_numeric(awarded)) {
    const double total = unfloor(json_to_double(awarded), possible);
    // Each recovered score and the recovered total can carry a rounding error of its own, hence
    // counted + 1. With a 50% floor and four scores the room is about 0.01 + 5 * 0.01 = 0.06;
    // without a floor it stays at 0.01.
    const double room = SUM_TOLERANCE + static_cast<double>(counted + 1) * (tolerance - EPSILON) + EPSILON;
    if (std::abs(sum - total) > room) {
      notes.sum(sum, expected.floor_pct > 0.0 ? short_text(total) : value_text(awarded));
    }
  }
  return notes.take();
}

}  // namespace penrova
