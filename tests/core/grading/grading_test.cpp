// Grading over the wire: the corrections ladder of the two text gradings, the
// checks and paths of grade_images, direct grading and its fallback, and how
// a page's failure on a longer paper is reported.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/grading/ai_fixture.h"
#include "penrova/foundation/text.h"
#include "penrova/grading/answer_key_grading.h"
#include "penrova/grading/grading.h"
#include "penrova/grading/rubric_grading.h"
#include "penrova/grading/transcription.h"

namespace penrova::testing {
namespace {

// Drives the grading functions against a fake AI service and checks both what they return and what
// they send. Replies are queued in the order in which the engine should ask for them, so a queue
// also spells out the expected path: direct grading of all pages, or one transcription per page
// followed by a text grading. The recorded requests then confirm the number of calls, their
// budgets, images and prompts. Failures are checked for their kind as well as their message,
// because a permanent one must not be retried.
bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// A floor of 0 leaves scores as the model gave them. Tests that need a floor change a copy.
const Json RUBRIC = Json::parse(R"({"name": "Essay", "min_grade_pct": 0,
    "criteria": [{"name": "Ideas", "max_points": 10.0, "description": "Has ideas.", "page": 0}]})");
// Question 2 leaves out match_strategy and question_type, so the key also has to load without
// them.
const Json KEY = Json::parse(R"({"name": "Quiz", "questions": [
    {"number": "1", "answer": "B", "max_points": 1.0, "match_strategy": "exact", "question_type": "multiple_choice"},
    {"number": "2", "answer": "Paris", "max_points": 1.0}]})");

// Lets the same test body run for both text gradings, which differ here only in the function
// called and the budget expected.
struct LadderCase {
  const char* what;
  bool answer_key;
  int budget;
};
// The budgets are written out as numbers, so changing either one in the engine makes these tests
// fail until the table is changed too.
const LadderCase LADDERS[] = {{"rubric", false, 16000}, {"answer key", true, 24000}};

using GradingTest = AiGradingTest;

// Returns the raw document instead of the typed result, so that a test can tell an absent field
// from an empty one. The empty argument is the student's name.
Json grade_text_with(const LadderCase& c, const std::string& transcription, bool corrections) {
  const GradingResult result = c.answer_key
                                   ? grade_against_answer_key(transcription, KEY, "sk-test", "m", "", corrections)
                                   : grade_transcription(transcription, RUBRIC, "sk-test", "m", "", corrections);
  return result.document();
}

// When a reply runs out of budget with corrections on, the engine asks once more without them, and
// the result says that they were skipped.
TEST_F(GradingTest, ExhaustedBudgetDropsCorrectionsAndSaysSo) {
  for (const LadderCase& c : LADDERS) {
    SCOPED_TRACE(c.what);
    fake_.clear();
    fake_.push(out_of_budget());
    // The model's own flag has to survive: the note about skipped corrections is added after it,
    // separated by a space.
    fake_.push(grading_reply(7, 10, {{"flags", "Check Q2."}}));
    const Json result = grade_text_with(c, "I recieve it.", true);
    EXPECT_EQ(result["flags"], "Check Q2. " + std::string(CORRECTIONS_SKIPPED_NOTE));
    // Corrections that were skipped leave an empty array, not a missing field.
    EXPECT_EQ(result["corrections"], Json::array());
    // The text gradings do not echo the text they were given; it is grade_images that adds a
    // transcription to its result.
    EXPECT_FALSE(result.contains("transcription"));

    const auto requests = fake_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(budget(requests[0]), c.budget);
    // The second attempt gets the same budget. What makes room is the shorter task, since its
    // prompt no longer asks for corrections.
    EXPECT_EQ(budget(requests[1]), c.budget);
    EXPECT_TRUE(is_text_only(requests[0]));
    EXPECT_TRUE(is_text_only(requests[1]));
    EXPECT_TRUE(contains(requests[0].prompt(), "\"corrections\": ["));
    EXPECT_FALSE(contains(requests[1].prompt(), "corrections"));
    // The student's text stands between triple quotes on lines of its own, and the retry must
    // still carry it.
    EXPECT_TRUE(contains(requests[1].prompt(), "\"\"\"\nI recieve it.\n\"\"\""));
  }
}

// Two budget failures in a row: the error must describe the first attempt, and there is no third.
TEST_F(GradingTest, WhenBothAttemptsFailTheFirstFailureIsReported) {
  for (const LadderCase& c : LADDERS) {
    SCOPED_TRACE(c.what);
    fake_.clear();
    // Empty content with the finish reason "length" is how a reply looks when the token limit was
    // reached before any answer. The differing third arguments let the test tell which attempt the
    // error came from.
    fake_.push(FakeReply::completion("", "length", "first attempt thoughts"));
    fake_.push(FakeReply::completion("", "length", "second attempt thoughts"));
    try {
      grade_text_with(c, "text", true);
      FAIL() << "expected a failure";
    } catch (const GradingError& error) {
      EXPECT_TRUE(contains(error.what(), "first attempt thoughts")) << error.what();
    }
    EXPECT_EQ(fake_.request_count(), 2u);
  }
}

TEST_F(GradingTest, OtherFailuresAndCorrectionsOffAreNotRetried) {
  for (const LadderCase& c : LADDERS) {
    SCOPED_TRACE(c.what);
    fake_.clear();
    // Not JSON, so this is a failure of another kind. Dropping the corrections would not help, and
    // one request is all that is made even though corrections are on.
    fake_.push(FakeReply::completion("Sorry, I can't grade this."));
    EXPECT_THROW(grade_text_with(c, "text", true), GradingError);
    EXPECT_EQ(fake_.request_count(), 1u);

    // With corrections already off there is nothing left to drop, so running out of budget fails
    // at once.
    fake_.clear();
    fake_.push(out_of_budget());
    EXPECT_THROW(grade_text_with(c, "text", false), GradingError);
    ASSERT_EQ(fake_.request_count(), 1u);
    EXPECT_EQ(budget(fake_.requests()[0]), c.budget);
    EXPECT_FALSE(contains(fake_.requests()[0].prompt(), "corrections"));
  }
}

TEST_F(GradingTest, CorrectionsAreCleanedAndTheFloorApplied) {
  Json key = KEY;
  key["min_grade_pct"] = 50;
  // The first correction quotes "Londan", which is in the text, and is kept. The second quotes
  // words that the student never wrote and is removed.
  fake_.push(grading_reply(2, 4, {{"corrections", Json::parse(R"([
      {"error": "Londan", "correction": "Paris"}, {"error": "not in the text", "correction": "x"}])")}}));
  const Json result = grade_against_answer_key("1. B\n2. Londan", key, "sk-test", "m", "Anna", true).document();
  // 2 of 4 is 50%. A floor of 50 maps that to 50 + 50 * 0.5 = 75%, which is 3 of 4.
  EXPECT_EQ(result["total_awarded"], 3.0);
  // The criterion is raised along with the total, so the two still agree.
  EXPECT_EQ(result["criteria_scores"][0]["points_awarded"], 3.0);
  EXPECT_EQ(result["corrections"], Json::parse(R"([{"error": "Londan", "correction": "Paris"}])"));
  EXPECT_EQ(result["flags"],
            "Grade floor applied: this rubric is scored on a 50%\u2013100% scale, not the usual 0\u2013100%.");
  const std::string prompt = fake_.requests()[0].prompt();
  EXPECT_TRUE(contains(prompt, "The student's name on the page appears to be: Anna\n"));
  // The label comes from the question's match_strategy and question_type, and the 1.0 points are
  // printed as 1.
  EXPECT_TRUE(contains(prompt, "- Question 1 [EXACT MATCH \u2014 Multiple choice]: correct answer is \"B\" (1 pts)"));
}

// The setup function spoils one thing in a request that is otherwise valid, so each message can be
// tied to its cause.
struct RefusalCase {
  const char* what;
  std::function<void(GradeImagesArgs&)> setup;
  const char* message;
};

// All of these are refused before the service is contacted, and as permanent errors, since sending
// the same request again could not change the outcome.
TEST_F(GradingTest, RequestsThatCanNeverSucceedFailPermanentlyBeforeAnyCall) {
  const auto page = pages(1);
  const RefusalCase cases[] = {
      {"no target", [](GradeImagesArgs& a) { a.rubric.reset(); }, "No rubric or answer key selected."},
      {"both targets", [](GradeImagesArgs& a) { a.answer_key = KEY; },
       "Both a rubric and an answer key were given \u2014 pick one grading mode."},
      {"empty rubric", [](GradeImagesArgs& a) { a.rubric = Json::parse(R"({"name": "E", "criteria": []})"); },
       "This rubric has no criteria yet. Add at least one in the Rubric Editor."},
      {"empty key",
       [](GradeImagesArgs& a) {
         // The rubric has to go first; with both set, the request would be refused for having two
         // targets and never reach the empty key.
         a.rubric.reset();
         a.answer_key = Json::parse(R"({"name": "K"})");
       },
       "This answer key has no questions yet. Add at least one in the Answer Keys tab."},
      {"no key", [](GradeImagesArgs& a) { a.api_key.clear(); },
       "No API key is set for the AI service chosen in Settings. Add it there."},
      {"no pages",
       [](GradeImagesArgs& a) {
         // A transcription of nothing but whitespace does not count as text, so without images
         // there is nothing to grade.
         a.image_paths.clear();
         a.transcription = "  \n ";
       },
       "No pages to grade."},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Built afresh for each row, so one row's change cannot leak into the next.
    GradeImagesArgs args;
    args.image_paths = page;
    args.rubric = RUBRIC;
    args.api_key = "sk-test";
    c.setup(args);
    try {
      grade_images(args);
      // Records the failure without leaving the test, so the remaining rows still run.
      ADD_FAILURE() << "expected a failure";
    } catch (const PermanentGradingError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // The fake is never cleared in the loop, so this one count covers every row.
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(GradingTest, GivenTextIsGradedWithoutReadingAnyPage) {
  const std::string text = "  My essay, from a Word document.\n";
  fake_.push(grading_reply(8, 10));
  GradeImagesArgs args;
  args.rubric = RUBRIC;
  args.api_key = "sk-test";
  // Given text replaces the pages altogether: no image paths are set, and the only request is the
  // text grading.
  args.transcription = text;
  const Json result = grade_images(args).document();
  EXPECT_EQ(result["transcription"], text);  // unchanged, untrimmed
  EXPECT_EQ(result["total_awarded"], 8);
  const auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(is_text_only(requests[0]));
  EXPECT_EQ(budget(requests[0]), 16000);
}

// A rubric with page images is first tried in a single request that reads, corrects and grades at
// once, so the transcription comes from the same reply as the scores.
TEST_F(GradingTest, DirectGradingMarksAllPagesInOneCall) {
  const auto paper = pages(2);
  Json rubric = RUBRIC;
  rubric["min_grade_pct"] = 60;
  fake_.push(grading_reply(5, 10,
                           {{"transcription", "--- Page 1 ---\nI goed home."},
                            {"corrections", Json::parse(R"([{"error": "goed", "correction": "went"},
                                                                   {"error": "gone", "correction": "went"}])")},
                            {"confidence", "high"}}));
  GradeImagesArgs args;
  args.image_paths = paper;
  args.rubric = rubric;
  args.api_key = "sk-test";
  args.model = "vision-1";
  args.student_name = "Anna";
  const Json result = grade_images(args).document();

  const auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(budget(requests[0]), DIRECT_GRADING_BUDGET);
  // The images must go out in page order, each as a data URL.
  EXPECT_EQ(requests[0].image_urls(), data_urls(paper));
  EXPECT_EQ(requests[0].json["messages"][0]["content"].size(), 3u);  // two pages, then the prompt
  EXPECT_EQ(requests[0].prompt(), direct_grading_prompt(rubric, 2, "Anna", false, true));
  EXPECT_EQ(result["transcription"], "--- Page 1 ---\nI goed home.");
  EXPECT_EQ(result["corrections"], Json::parse(R"([{"error": "goed", "correction": "went"}])"));
  // 5 of 10 is 50%, and a floor of 60 makes it 60 + 40 * 0.5 = 80%, or 8 of 10.
  EXPECT_EQ(result["total_awarded"], 8.0);
  EXPECT_EQ(result["confidence"], "high");
}

TEST_F(GradingTest, DirectGradingWithCorrectionsOffLeavesTheReplyAsItCame) {
  // A string where a list belongs. It comes through untouched, which shows that the cleaning step
  // is not run when corrections are off.
  fake_.push(grading_reply(5, 10, {{"corrections", "whatever"}}));
  GradeImagesArgs args;
  args.image_paths = pages(1);
  args.rubric = RUBRIC;
  args.api_key = "sk-test";
  args.corrections = false;
  const Json result = grade_images(args).document();
  EXPECT_EQ(result["corrections"], "whatever");
  // The reply held no transcription, and none is made up for the result.
  EXPECT_FALSE(result.contains("transcription"));
  EXPECT_FALSE(contains(fake_.requests()[0].prompt(), "corrections"));
}

TEST_F(GradingTest, AnyDirectFailureFallsBackToTranscribeThenGrade) {
  // Covers a reply that is not JSON, JSON without the totals, an exhausted budget and two HTTP
  // errors. Not even the 404 ends the grading at this stage; each one leads to the two-step path.
  const FakeReply direct_failures[] = {
      FakeReply::completion("This is not JSON."),
      FakeReply::completion(R"({"criteria_scores": [], "overall_feedback": "x"})"),
      out_of_budget(),
      FakeReply::error(404, "model not found"),
      FakeReply::error(400, "bad request"),
  };
  const auto paper = pages(3);
  for (const FakeReply& failure : direct_failures) {
    SCOPED_TRACE(failure.body);
    fake_.clear();
    fake_.push(failure);
    // Without a second 400 the resend would take the first page's text as its reply, and the later
    // replies would all shift by one.
    if (failure.status == 400) fake_.push(failure);  // the client's resend without temperature
    // The padding around each text must be gone when the pages are joined below.
    for (int i = 1; i <= 3; ++i) fake_.push(FakeReply::completion(" text " + std::to_string(i) + " "));
    fake_.push(grading_reply(6, 10));
    GradeImagesArgs args;
    args.image_paths = paper;
    args.rubric = RUBRIC;
    args.api_key = "sk-test";
    args.handwritten_only = true;
    const Json result = grade_images(args).document();

    const std::string joined = "--- Page 1 ---\ntext 1\n\n--- Page 2 ---\ntext 2\n\n--- Page 3 ---\ntext 3";
    EXPECT_EQ(result["transcription"], joined);
    EXPECT_EQ(result["total_awarded"], 6);
    auto requests = fake_.requests();
    // Removes the extra request caused by the resend, so that the positions below hold for every
    // row: 0 is the direct call, 1 to 3 are the pages and 4 is the grading.
    if (failure.status == 400) requests.erase(requests.begin());
    // One direct call, three transcriptions and one grading.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].image_urls().size(), 3u);
    for (int i = 1; i <= 3; ++i) {
      // Request i carries page i alone. The list of images starts at 0, hence the i - 1.
      EXPECT_EQ(requests[i].image_urls(), std::vector<std::string>{data_urls(paper)[i - 1]});
      EXPECT_EQ(requests[i].prompt(), transcription_prompt(true));
      EXPECT_EQ(budget(requests[i]), TRANSCRIBE_BUDGET);
    }
    EXPECT_TRUE(is_text_only(requests[4]));
    EXPECT_TRUE(contains(requests[4].prompt(), "\"\"\"\n" + joined + "\n\"\"\""));
  }
}

// No direct attempt is made for a key. If there were one, it would use up "1. B", and the request
// count of two pages plus one grading would not hold.
TEST_F(GradingTest, AnswerKeysAlwaysTakeTheTwoStepPath) {
  const auto paper = pages(2);
  fake_.push(FakeReply::completion("1. B"));
  fake_.push(FakeReply::completion("2. Paris"));
  fake_.push(grading_reply(2, 2));
  GradeImagesArgs args;
  args.image_paths = paper;
  args.answer_key = KEY;
  args.api_key = "sk-test";
  const Json result = grade_images(args).document();
  EXPECT_EQ(result["transcription"], "--- Page 1 ---\n1. B\n\n--- Page 2 ---\n2. Paris");
  const auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].prompt(), transcription_prompt(false));
  EXPECT_EQ(requests[1].prompt(), transcription_prompt(false));
  EXPECT_EQ(budget(requests[2]), ANSWER_KEY_GRADING_BUDGET);
  EXPECT_TRUE(contains(requests[2].prompt(), "against an answer key"));
}

TEST_F(GradingTest, PageFailuresNameTheirPageAndKeepTheirKind) {
  const std::string rejected = "The AI service rejected the API key. Double-check it in Settings.";
  // One page: the direct call and the transcription are both rejected; the
  // transcription's failure is reported unchanged.
  fake_.push(FakeReply::error(401, "bad key"));
  fake_.push(FakeReply::error(401, "bad key"));
  GradeImagesArgs args;
  args.image_paths = pages(1);
  args.rubric = RUBRIC;
  args.api_key = "sk-bad";
  try {
    grade_images(args);
    FAIL() << "expected a failure";
  } catch (const PermanentGradingError& error) {
    EXPECT_EQ(error.what(), rejected);
  }
  // One direct call and one transcription. The rejected key does not stop the fallback from being
  // tried, but it does end it.
  EXPECT_EQ(fake_.request_count(), 2u);

  // Two pages: "Page 1 of 2: ..." and still permanent, so the queue doesn't retry a rejected key.
  fake_.clear();
  fake_.push(FakeReply::error(401, "bad key"));
  fake_.push(FakeReply::error(401, "bad key"));
  args.image_paths = pages(2);
  try {
    grade_images(args);
    FAIL() << "expected a failure";
  } catch (const PermanentGradingError& error) {
    EXPECT_EQ(error.what(), "Page 1 of 2: " + rejected);
  }
  EXPECT_EQ(fake_.request_count(), 2u);  // the second page is never sent

  // A plain failure on page 2 stays plain.
  fake_.clear();
  // The replies in turn: the direct call fails, page 1 is read, and page 2 gets a response with no
  // choices.
  fake_.push(FakeReply::completion("not json"));
  fake_.push(FakeReply::completion("page one"));
  fake_.push(FakeReply::raw(200, R"({"id": "x", "choices": []})"));
  // The first handler that fits is the one that runs, so the permanent and transient kinds are
  // listed before the general GradingError.
  try {
    grade_images(args);
    FAIL() << "expected a failure";
  } catch (const PermanentGradingError&) {
    FAIL() << "a plain failure must not become permanent";
  } catch (const TransientGradingError&) {
    FAIL() << "a plain failure must not become transient";
  } catch (const GradingError& error) {
    EXPECT_STREQ(error.what(), "Page 2 of 2: The model returned an empty response. Try again.");
  }
}

TEST_F(GradingTest, UnreadablePageFileIsRaisedUnchanged) {
  GradeImagesArgs args;
  // Paths inside the test's own directory that were never written, so reading them must fail.
  args.image_paths = {dir_.path() / "missing.png", dir_.path() / "missing2.png"};
  args.rubric = RUBRIC;
  args.api_key = "sk-test";
  try {
    grade_images(args);
    // Listed before std::exception so that a grading error is reported as a test failure. Any
    // other standard exception is the expected outcome and needs no further check.
    FAIL() << "expected a failure";
  } catch (const GradingError&) {
    FAIL() << "a missing file is not a grading failure";
  } catch (const std::exception&) {
  }
  // The files are read before anything is sent, and the fallback to transcription does not reach
  // the service either.
  EXPECT_EQ(fake_.request_count(), 0u);
}

}  // namespace
}  // namespace penrova::testing
