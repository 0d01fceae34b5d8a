// Totals that cannot be scores: kept exactly as the model sent them, flagged,
// and never shown as NaN, Infinity or a percentage made from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "penrova/foundation/numbers.h"
#include "penrova/grading/paper_checks.h"
#include "penrova/queue/queue_rows.h"
#include "penrova/reports/report_export.h"
#include "penrova/storage/grade_scale.h"
#include "penrova/storage/queue_item.h"

namespace penrova {
namespace {

GradingResult totals(const Json& awarded, const Json& possible) {
  return GradingResult(Json{{"total_awarded", awarded}, {"total_possible", possible}, {"flags", ""}});
}

TEST(ScoreBounds, ImpossibleTotalsAreFlaggedWhateverThePaperWasGradedWith) {
  struct Case {
    const char* what;
    Json awarded, possible;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"in range", 7, 10, {}},
      {"full marks as text", "10", 10.0, {}},
      {"a hundredth over", 10.005, 10, {}},
      {"absent totals", nullptr, nullptr, {}},
      {"above possible", 15, 10, {"The model's total of 15 is more than the 10 points possible."}},
      {"below zero", -5, 10, {"The model's total of -5 is below 0."}},
      {"not numbers",
       "NaN",
       "Infinity",
       {"The model's total score \"NaN\" is not a number.",
        "The model's possible points \"Infinity\" is not a number."}},
      {"text", "ten", 10, {"The model's total score ten is not a number."}},
      {"possible not a number, total below zero",
       -1,
       "inf",
       {"The model's possible points \"inf\" is not a number.", "The model's total of -1 is below 0."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GradingResult result = totals(c.awarded, c.possible);
    EXPECT_EQ(score_bound_notes(result), c.notes);
    // The hook every graded paper goes through carries them with no rubric or key.
    EXPECT_EQ(graded_paper_notes(result, std::nullopt, std::nullopt), c.notes);
    GradingResult flagged = result;
    flagged.append_flags(c.notes);
    EXPECT_EQ(flagged.total_awarded(), c.awarded);  // the score stays as sent
    EXPECT_EQ(flagged.total_possible(), c.possible);
  }
}

TEST(ScoreBounds, NoScoreLineOrQueueRowPrintsNaNOrInfinity) {
  struct Case {
    Json awarded, possible;
    const char* line;   // the report's and History detail's score line
    const char* score;  // the queue row
  };
  const Case cases[] = {
      {"NaN", "Infinity", "Total: \"NaN\" / \"Infinity\"", "Score: \"NaN\" / \"Infinity\""},
      {"nan", 10, "Total: \"nan\" / 10", "Score: \"nan\" / 10"},
      {15, 10, "Total: 15 / 10  (150.0%)  \u2014  A", "Score: 15 / 10"},
      // A quotient past the largest double: no percentage and no grade, not "inf%".
      {1e300, 1e-100, "Total: 1e+300 / 1e-100", "Score: 1e+300 / 1e-100"},
      {nullptr, 10, "Total: ? / 10", "Score: ? / 10"},
      {"ten", 10, "Total: ten / 10", "Score: ten / 10"},  // other text as stored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const GradingResult result = totals(c.awarded, c.possible);
    const std::string line = score_line_text(result, default_scale());
    EXPECT_EQ(line, c.line);
    QueueItem item(Json::object());
    item.set_status(QueueStatus::done);
    item.set_result(result);
    EXPECT_EQ(queue_row(item).score, c.score);
    for (const std::string& shown : {line, queue_row(item).score}) {
      EXPECT_EQ(shown.find("Infinity\" ("), std::string::npos);
      EXPECT_EQ(shown.find("inf%"), std::string::npos);
      EXPECT_EQ(shown.find("nan%"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace penrova
