// The model's arithmetic against the rubric or answer key: replies scripted
// on the fake service, graded through the real engine (so a grade floor is
// applied as it is for a real paper), then checked. The score itself is never
// changed; only notes are added.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/grading/ai_fixture.h"
#include "penrova/grading/arithmetic_check.h"
#include "penrova/grading/grading.h"
#include "penrova/grading/paper_checks.h"

namespace penrova::testing {
namespace {

// Scripts a model reply, grades it with grade_images and compares the notes from
// graded_paper_notes with an expected list. Small builders supply the rubrics, the answer key and
// the reply; the fixture's grade() joins them and hands back both the graded result and the notes.
// The first test runs a table of cases through that path, and the second uses it to show that the
// numbers themselves stay put. The last test needs no reply: it calls expectation_of directly to
// check the maxima and totals derived from a rubric or key.
Json two_criteria_rubric(double floor = 0) {
  return Json{{"name", "Essay"},
              {"min_grade_pct", floor},
              {"criteria", Json::array({Json{{"name", "Ideas"}, {"max_points", 10}, {"description", "Has ideas."}},
                                        Json{{"name", "Grammar"}, {"max_points", 10}, {"description", "Correct."}}})}};
}

// Page points 50 and 50: "Writing Quality" (any page, 20) and "Task" (page 2,
// 10) spread into Writing Quality — Page 1 (50), — Page 2 (33.33) and Task — Page 2 (16.67).
Json per_page_rubric() {
  // Page 1 holds only the any-page criterion, which takes all 50 points. Page 2 holds both, so its
  // 50 points split 20 to 10: 50 * 20 / 30 = 33.33 and 50 * 10 / 30 = 16.67.
  return Json{{"name", "Two pages"},
              {"per_page_scoring", true},
              {"page_points", Json::array({50, 50})},
              {"criteria", Json::array({Json{{"name", "Writing Quality"}, {"max_points", 20}, {"page", 0}},
                                        Json{{"name", "Task"}, {"max_points", 10}, {"page", 2}}})}};
}

// Worth 1 + 2 = 3 points. The questions carry only a number, so the checks below know them as
// "Question 1" and "Question 2".
Json key_of_three_points() {
  return Json{{"name", "Quiz"},
              {"questions", Json::array({Json{{"number", "1"}, {"answer", "B"}, {"max_points", 1.0}},
                                         Json{{"number", "2"}, {"answer", "Paris"}, {"max_points", 2.0}}})}};
}

using Scores = std::vector<std::pair<std::string, double>>;

// Whole numbers as the model writes them (12, not 12.0).
Json num(double value) {
  // The cast drops the fraction: 12.0 survives the round trip and becomes the integer 12, while
  // 8.333 turns into 8, differs, and stays a double. The value must fit a long long, or the cast
  // is undefined.
  return value == static_cast<double>(static_cast<long long>(value)) ? Json(static_cast<long long>(value))
                                                                     : Json(value);
}

// One max_each is written to every criterion. The consistent per-page case awards 40 under a
// stated maximum of 10 and expects no note, which shows that points are held against the rubric's
// maximum and not the one in the reply.
FakeReply reply(const Scores& scores, double awarded, double possible, double max_each = 10) {
  Json list = Json::array();
  for (const auto& [name, points] : scores)
    list.push_back(
        {{"name", name}, {"points_awarded", num(points)}, {"max_points", num(max_each)}, {"feedback", "Fine."}});
  return FakeReply::completion(Json{
      {"criteria_scores", list},
      {"total_awarded", num(awarded)},
      {"total_possible", num(possible)},
      {"overall_feedback", "Well done."},
      {"flags", ""}}.dump());
}

// One row of the table. An empty notes list means that the reply must pass without any note.
struct Case {
  const char* what;
  Json rubric;  // null: the answer key
  FakeReply reply;
  // Compared as a whole vector, so the order and number of notes matter as well as their wording.
  std::vector<std::string> notes;
};

class ArithmeticCheckTest : public AiGradingTest {
 protected:
  // Grades `transcription` through the engine with the scripted reply, then checks it.
  std::pair<GradingResult, std::vector<std::string>> grade(const Case& c) {
    // One fixture serves all rows of the table, so whatever an earlier row left in the fake must
    // go before this row's reply is queued.
    fake_.clear();
    fake_.push(c.reply);
    GradeImagesArgs args;
    // Sets exactly one grading target; the engine refuses a request with both or neither.
    if (c.rubric.is_null()) {
      args.answer_key = AnswerKey(key_of_three_points());
    } else {
      args.rubric = Rubric(c.rubric);
    }
    args.api_key = "sk-test";
    // Text given up front means that no page has to be read, so the one scripted reply goes to the
    // grading call.
    args.transcription = "My essay about the sea.";
    // With corrections off there is no second attempt without them, which keeps each case to a
    // single request.
    args.corrections = false;
    const GradingResult result(grade_images(args));
    // The notes are worked out from the finished result, after any grade floor has been applied,
    // with the same rubric or key that was graded against.
    return {result, graded_paper_notes(result, args.rubric, args.answer_key)};
  }
};

TEST_F(ArithmeticCheckTest, RepliesThatDoNotAddUpAreNotedOneLineEach) {
  // Sums are compared with some tolerance: 8.333 + 7 = 15.333 against 15.33 gives no note. With a
  // floor, the notes still speak of the model's own numbers: 8 + 7 against 17 is reported as 15
  // and 17, not as the raised scores. When several notes apply, the wrong total comes first, then
  // criteria the rubric lacks, then those left out in rubric order.
  const Case cases[] = {
      {"consistent", two_criteria_rubric(), reply({{"Ideas", 8}, {"Grammar", 7}}, 15, 20), {}},
      {"wrong total possible",
       two_criteria_rubric(),
       reply({{"Ideas", 8}, {"Grammar", 7}}, 15, 25),
       {"The model graded out of 25, but the rubric is worth 20."}},
      {"criteria do not add up",
       two_criteria_rubric(),
       reply({{"Ideas", 8}, {"Grammar", 7}}, 17, 20),
       {"The criterion scores add up to 15, not the total of 17."}},
      {"within a hundredth", two_criteria_rubric(), reply({{"Ideas", 8.333}, {"Grammar", 7}}, 15.33, 20), {}},
      {"over its maximum",
       two_criteria_rubric(),
       reply({{"Ideas", 12}, {"Grammar", 7}}, 19, 20),
       {"The model gave \"Ideas\" 12 points, more than its maximum of 10."}},
      {"below zero",
       two_criteria_rubric(),
       reply({{"Ideas", 8}, {"Grammar", -1}}, 7, 20),
       {"The model gave \"Grammar\" -1 points, less than 0."}},
      {"missing and extra criterion",
       two_criteria_rubric(),
       reply({{"Ideas", 8}, {"Spelling", 5}}, 13, 20),
       {"The model scored \"Spelling\", which the rubric does not have.",
        "The model left out the rubric's criterion \"Grammar\"."}},
      {"names differing only in case and spacing",
       two_criteria_rubric(),
       reply({{"ideas ", 8}, {"GRAMMAR", 7}}, 15, 20),
       {}},
      {"per-page rubric, page by page",
       per_page_rubric(),
       reply({{"Writing Quality \u2014 Page 1", 40}, {"Writing Quality \u2014 Page 2", 30}, {"Task \u2014 Page 2", 10}},
             80, 100),
       {}},
      {"per-page rubric, a page's share exceeded and a page left out",
       per_page_rubric(),
       reply({{"Writing Quality \u2014 Page 1", 40}, {"Task \u2014 Page 2", 20}}, 60, 100),
       {"The model gave \"Task \u2014 Page 2\" 20 points, more than its maximum of 16.67.",
        "The model left out the rubric's criterion \"Writing Quality \u2014 Page 2\"."}},
      {"per-page rubric scored as a whole",
       per_page_rubric(),
       reply({{"Writing Quality", 18}, {"Task", 8}}, 26, 30, 20),
       {"The model graded out of 30, but the rubric is worth 100.",
        "The model scored \"Writing Quality\", which the rubric does not have.",
        "The model scored \"Task\", which the rubric does not have.",
        "The model left out the rubric's criterion \"Writing Quality \u2014 Page 1\".",
        "The model left out the rubric's criterion \"Writing Quality \u2014 Page 2\".",
        "The model left out the rubric's criterion \"Task \u2014 Page 2\"."}},
      {"floor of 60, consistent", two_criteria_rubric(60), reply({{"Ideas", 8}, {"Grammar", 7}}, 15, 20), {}},
      {"floor of 60, odd maxima rounding",
       Json{{"name", "Odd"},
            {"min_grade_pct", 60},
            {"criteria", Json::array({Json{{"name", "A"}, {"max_points", 7}}, Json{{"name", "B"}, {"max_points", 3}},
                                      Json{{"name", "C"}, {"max_points", 11}}})}},
       FakeReply::completion(Json{
           {"criteria_scores", Json::array({Json{{"name", "A"}, {"points_awarded", 5}, {"max_points", 7}},
                                            Json{{"name", "B"}, {"points_awarded", 2}, {"max_points", 3}},
                                            Json{{"name", "C"}, {"points_awarded", 4}, {"max_points", 11}}})},
           {"total_awarded", 11},
           {"total_possible", 21},
           {"overall_feedback",
            "Fine."}}.dump()),
       {}},
      {"floor of 60, the model's own numbers do not add up",
       two_criteria_rubric(60),
       reply({{"Ideas", 8}, {"Grammar", 7}}, 17, 20),
       {"The criterion scores add up to 15, not the total of 17."}},
      {"answer key worth the sum of its questions",
       Json(),
       FakeReply::completion(Json{
           {"criteria_scores", Json::array({Json{{"name", "Question 1"}, {"points_awarded", 1}, {"max_points", 1}},
                                            Json{{"name", "Question 2"}, {"points_awarded", 1}, {"max_points", 1}}})},
           {"total_awarded", 2},
           {"total_possible", 2},
           {"overall_feedback",
            "Fine."}}.dump()),
       {"The model graded out of 2, but the answer key is worth 3."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [result, notes] = grade(c);
    EXPECT_EQ(notes, c.notes);
  }
}

// The reply has three faults: it is graded out of 25 instead of 20, 12 + 7 = 19 is not 17, and 12
// exceeds the maximum of 10. The floor is 0, so the engine has no reason to rescale, and every
// number must come back as sent.
TEST_F(ArithmeticCheckTest, TheScoreStaysAsTheModelSentIt) {
  const Case c{"", two_criteria_rubric(), reply({{"Ideas", 12}, {"Grammar", 7}}, 17, 25), {}};
  const auto [result, notes] = grade(c);
  EXPECT_EQ(notes.size(), 3u);
  EXPECT_EQ(result.total_awarded(), 17);
  EXPECT_EQ(result.total_possible(), 25);
  EXPECT_EQ(result.criterion_scores()[0].points_awarded, 12);
}

TEST(ArithmeticExpectation, RubricAndKeyTotals) {
  const GradingExpectation rubric = expectation_of(Rubric(per_page_rubric()));
  // Fatal on a mismatch, because the lines below index into items.
  ASSERT_EQ(rubric.items.size(), 3u);
  // Items run criterion by criterion, then page by page, so index 1 is the second page of the
  // first criterion and Task comes last.
  EXPECT_EQ(rubric.items[1].name, "Writing Quality \u2014 Page 2");
  // The share is held rounded to two decimals; an unrounded 33.3333 would fail this near-exact
  // comparison. The rounded shares still add up: 50 + 33.33 + 16.67 = 100.
  EXPECT_DOUBLE_EQ(rubric.items[1].max_points, 33.33);
  EXPECT_DOUBLE_EQ(rubric.total, 100);
  const GradingExpectation key = expectation_of(AnswerKey(key_of_three_points()));
  EXPECT_TRUE(key.answer_key);
  EXPECT_DOUBLE_EQ(key.total, 3);
  EXPECT_EQ(key.items[1].name, "Question 2");
}

}  // namespace
}  // namespace penrova::testing
