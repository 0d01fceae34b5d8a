// Answer-key import and generation over the wire: what each prompt and
// budget is, how a reply's questions are read, and the plain-structure retry
// after the model spends its whole budget.
#include <gtest/gtest.h>

#include "core/grading/ai_fixture.h"
#include "penrova/answer_keys/answer_key_authoring.h"

namespace penrova::testing {
namespace {

using AnswerKeyAuthoringTest = AiGradingTest;

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// The body is serialised and sent as the completion's text, so the code under test has to parse
// JSON out of a string, as it would with a real reply.
FakeReply json_reply(const Json& body) { return FakeReply::completion(body.dump()); }

/// The members of a question in stored order.
std::vector<std::string> member_names(const Question& question) {
  // Names are collected in the document's own iteration order, so comparing the list checks order
  // as well as presence. With alphabetically sorted members "answer" would come before "number"
  // and the comparisons below would fail.
  std::vector<std::string> names;
  for (const auto& [key, value] : question.document().items()) names.push_back(key);
  return names;
}

TEST_F(AnswerKeyAuthoringTest, PromptsNameTheTypesStrategiesAndTheText) {
  // The last argument picks the form: false asks for the full structure, true for the plain one
  // used on a retry.
  const std::string full = answer_key_import_prompt("1 | B", false);
  EXPECT_TRUE(contains(full,
                       "its question_type (one of: multiple_choice, fill_blank, unscramble, reorder, "
                       "short_answer, other), and its\nmatch_strategy (one of: exact, idea)."))
      << full;
  EXPECT_TRUE(contains(full, "Document text:\n\"\"\"\n1 | B\n\"\"\"\n"));
  EXPECT_TRUE(contains(full, DONT_OVERTHINK_HINT));
  // The two adjacent literals join into one placeholder. Finding it in the prompt would mean the
  // list of types had not been filled in.
  EXPECT_FALSE(contains(full,
                        "{"
                        "type_list}"));
  const std::string plain = answer_key_import_prompt("1 | B", true);
  EXPECT_FALSE(contains(plain, "question_type"));
  EXPECT_TRUE(contains(plain,
                       "{\"number\": \"<question number>\", \"answer\": \"<correct answer>\", \"max_points\": "
                       "<number>}"));
  const std::string generation = answer_key_generation_prompt("Q1. 2+2=", false);
  EXPECT_TRUE(contains(generation, "Test:\n\"\"\"\nQ1. 2+2=\n\"\"\"\n"));
  EXPECT_TRUE(contains(generation, "\"confidence\": \"<high, medium, or low>\""));
  EXPECT_TRUE(contains(generation,
                       "\"question_type\": \"<one of: multiple_choice, fill_blank, unscramble, reorder, "
                       "short_answer, other>\", \"match_strategy\": \"<one of: exact, idea>\""));
  // The plain form does not ask for a confidence, so a key read from it has none to rely on.
  EXPECT_FALSE(contains(answer_key_generation_prompt("x", true), "confidence"));
}

TEST_F(AnswerKeyAuthoringTest, ImportReadsEachQuestionAndItsReviewMarks) {
  // Five entries give three questions: the second is not an object and the fourth has a blank
  // answer. The questions at index 0, 1 and 2 are therefore entries 1, 3 and 5.
  fake_.push(json_reply(
      {{"name", "  Unit 4 Key "},
       {"questions", Json::array({
                         {{"number", " 1 "},
                          {"section", " Part 1 "},
                          {"answer", " B "},
                          {"max_points", 2},
                          {"question_type", "multiple_choice"},
                          {"match_strategy", "exact"},
                          {"needs_review", false}},
                         "not an object",
                         {{"answer", "photosynthesis"}, {"question_type", "essay"}, {"match_strategy", "Exact"}},
                         {{"number", "4"}, {"answer", "   "}},
                         {{"number", "5"}, {"answer", 42}, {"max_points", "many"}, {"needs_review", true}},
                     })},
       {"needs_review", false}}));
  const AnswerKeyDraft draft = parse_answer_key_with_ai("the key's text", "sk-test", "m");
  EXPECT_EQ(draft.name, "Unit 4 Key");
  EXPECT_FALSE(draft.generated);
  EXPECT_TRUE(draft.needs_review);  // question 5 asks for it
  ASSERT_EQ(draft.questions.size(), 3u);
  const Question& first = draft.questions[0];
  // These seven members are stored for an imported question. answer_text and work_shown are absent
  // here and appear on generated ones.
  EXPECT_EQ(member_names(first), (std::vector<std::string>{"number", "section", "answer", "max_points", "question_type",
                                                           "match_strategy", "needs_review"}));
  EXPECT_EQ(first.number(), "1");
  EXPECT_EQ(first.section(), "Part 1");
  EXPECT_EQ(first.answer(), "B");
  EXPECT_EQ(first.max_points(), 2.0);
  EXPECT_EQ(first.type(), "multiple_choice");
  EXPECT_EQ(first.match_strategy(), MatchStrategy::exact);
  EXPECT_FALSE(first.needs_review());
  // Its position among all entries, the skipped one included.
  const Question& third = draft.questions[1];
  EXPECT_EQ(third.number(), "3");
  // "essay" is not among the types the prompt offers, so the question falls back to short_answer.
  EXPECT_EQ(third.type(), "short_answer");
  // The capitalised "Exact" is not taken as exact; the result is idea.
  EXPECT_EQ(third.match_strategy(), MatchStrategy::idea);
  EXPECT_EQ(third.max_points(), 1.0);
  // An answer sent as the number 42 is kept as text, not dropped for having the wrong type.
  EXPECT_EQ(draft.questions[2].answer(), "42");
  // Text in place of a number is treated like the missing value in the question before it: the
  // question is worth 1 point.
  EXPECT_EQ(draft.questions[2].max_points(), 1.0);
  EXPECT_TRUE(draft.questions[2].needs_review());

  const auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The max_tokens sent is the full import budget, and the single request shows that a usable
  // first reply is not followed by another.
  EXPECT_EQ(budget(requests[0]), ANSWER_KEY_IMPORT_BUDGET);
  EXPECT_TRUE(is_text_only(requests[0]));
  EXPECT_EQ(requests[0].prompt(), answer_key_import_prompt("the key's text", false));
}

TEST_F(AnswerKeyAuthoringTest, ImportNamesAndTheKeysOwnReviewMark) {
  fake_.push(json_reply({{"questions", {{{"number", "1"}, {"answer", "A"}}}}, {"needs_review", true}}));
  const AnswerKeyDraft draft = parse_answer_key_with_ai("t", "sk-test", "m");
  EXPECT_EQ(draft.name, "Imported Answer Key");
  // The reply's own mark is enough to flag the draft even though its one question is unmarked.
  // Above it was the reverse: one marked question flagged a draft whose reply said false.
  EXPECT_TRUE(draft.needs_review);
  EXPECT_FALSE(draft.questions[0].needs_review());
  // With neither the reply nor a question asking for review, an imported draft is left unflagged.
  fake_.push(json_reply({{"questions", {{{"number", "1"}, {"answer", "A"}}}}}));
  EXPECT_FALSE(parse_answer_key_with_ai("t", "sk-test", "m").needs_review);
}

TEST_F(AnswerKeyAuthoringTest, GenerationReadsConfidenceExtrasAndEmptyAnswers) {
  fake_.push(json_reply(
      {{"name", ""},
       {"questions",
        Json::array({
            {{"number", "1"},
             {"answer", "C"},
             {"answer_text", " Paris "},
             {"work_shown", nullptr},
             {"question_type", "multiple_choice"},
             {"match_strategy", "exact"},
             {"confidence", " High "}},
            {{"number", "3b"}, {"answer", "12"}, {"work_shown", " 3 x 4 = 12 "}, {"confidence", "medium"}},
            {{"number", "4"}, {"answer", ""}, {"confidence", "high"}},
            {{"number", "5"}, {"answer", "yes"}, {"work_shown", ""}, {"confidence", "high"}, {"max_points", 3}},
        })}}));
  // Review is decided per question from the confidence: " High " counts as high despite its spaces
  // and capital, while "medium" marks the question for review.
  const AnswerKeyDraft draft = generate_answer_key("the blank test", "sk-test", "m");
  EXPECT_EQ(draft.name, "Generated Answer Key");
  EXPECT_TRUE(draft.generated);
  EXPECT_TRUE(draft.needs_review);
  ASSERT_EQ(draft.questions.size(), 4u);
  // The confidence is not stored as a member; it survives through needs_review. The null
  // work_shown still gets its member and reads back as an empty string.
  EXPECT_EQ(member_names(draft.questions[0]),
            (std::vector<std::string>{"number", "section", "answer", "max_points", "question_type", "match_strategy",
                                      "needs_review", "answer_text", "work_shown"}));
  EXPECT_FALSE(draft.questions[0].needs_review());
  EXPECT_EQ(draft.questions[0].answer_text(), "Paris");
  EXPECT_EQ(draft.questions[0].work_shown(), "");
  EXPECT_TRUE(draft.questions[1].needs_review());
  EXPECT_EQ(draft.questions[1].work_shown(), "3 x 4 = 12");
  // A high confidence does not help when the answer is blank. Import drops such an entry, but
  // generation keeps it and marks it for review.
  EXPECT_TRUE(draft.questions[2].needs_review());  // kept, but empty
  EXPECT_EQ(draft.questions[2].answer(), "");
  EXPECT_FALSE(draft.questions[3].needs_review());
  EXPECT_EQ(draft.questions[3].max_points(), 3.0);

  const auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(budget(requests[0]), ANSWER_KEY_GENERATION_BUDGET);
  EXPECT_EQ(requests[0].prompt(), answer_key_generation_prompt("the blank test", false));

  // Even a key whose every answer is confident needs review.
  fake_.push(json_reply({{"questions", {{{"number", "1"}, {"answer", "A"}, {"confidence", "high"}}}}}));
  EXPECT_TRUE(generate_answer_key("t", "sk-test", "m").needs_review);
}

// An exhausted budget is asked again in plain form; every other failure, and
// a failed retry, reaches the editor as the first attempt's failure.
TEST_F(AnswerKeyAuthoringTest, ExhaustedBudgetRetriesThePlainStructure) {
  using Call = AnswerKeyDraft (*)(const std::string&, const std::string&, const std::string&);
  // Import and generation share one signature, so a function pointer lets the same loop drive
  // both. The budgets list holds one max_tokens value per expected request, so its length is also
  // the expected number of requests.
  struct Case {
    const char* name;
    Call call;
    std::vector<FakeReply> replies;
    std::vector<int> budgets;
    bool fails;
  };
  // This reply carries a section, a type and a confidence that the plain form does not ask for.
  // The checks below expect all three to be ignored and the name, number, answer and points to be
  // read.
  const FakeReply plain_reply = json_reply({{"name", "Key"},
                                            {"questions",
                                             {{{"number", "1"},
                                               {"answer", "A"},
                                               {"max_points", 2},
                                               {"section", "ignored"},
                                               {"question_type", "multiple_choice"},
                                               {"confidence", "high"}}}}});
  // Both calls start with 24000 tokens; the plain retry gets 4000 for import and 8000 for
  // generation. A second request follows just when the first ran out of budget. In the last case
  // the text is not JSON, so there is one request and the failure goes straight out.
  const std::vector<Case> cases = {
      {"import retried", parse_answer_key_with_ai, {out_of_budget(), plain_reply}, {24000, 4000}, false},
      {"generation retried", generate_answer_key, {out_of_budget(), plain_reply}, {24000, 8000}, false},
      {"import retry fails", parse_answer_key_with_ai, {out_of_budget(), out_of_budget()}, {24000, 4000}, true},
      {"generation retry fails",
       generate_answer_key,
       {out_of_budget(), FakeReply::completion("no")},
       {24000, 8000},
       true},
      {"other failures are not retried", parse_answer_key_with_ai, {FakeReply::completion("not json")}, {24000}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake service is shared by all cases, so its queue and recorded requests are emptied
    // first. Otherwise a second case would find four requests instead of two.
    fake_.clear();
    for (const FakeReply& reply : c.replies) fake_.push(reply);
    if (c.fails) {
      try {
        c.call("text", "sk-test", "m");
        ADD_FAILURE() << "no failure";
      } catch (const GradingError& e) {
        // The first attempt's reason, not the retry's.
        EXPECT_EQ(budget_exhausted(e), c.replies.size() > 1) << e.what();
      }
    } else {
      const AnswerKeyDraft draft = c.call("text", "sk-test", "m");
      ASSERT_EQ(draft.questions.size(), 1u);
      const Question& q = draft.questions[0];
      // The 2 points come from the reply, which shows the plain structure's max_points is used and
      // not the default of 1.
      EXPECT_EQ(q.max_points(), 2.0);
      EXPECT_EQ(q.section(), "");
      EXPECT_EQ(q.type(), "short_answer");
      EXPECT_EQ(q.match_strategy(), MatchStrategy::idea);
      // The reply says "high", yet the question needs review, and this holds for import too. A key
      // read through the plain form is flagged whatever the reply claims.
      EXPECT_TRUE(q.needs_review());
      EXPECT_TRUE(draft.needs_review);
    }
    const auto requests = fake_.requests();
    // This has to be an ASSERT, because the loop below indexes c.budgets by request number and
    // would read past its end if there were more requests than budgets.
    ASSERT_EQ(requests.size(), c.budgets.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
      EXPECT_EQ(budget(requests[i]), c.budgets[i]) << i;
      const bool plain = i == 1;
      // The first request must carry the full prompt and the second the plain one. Comparing the
      // function pointer picks the builder that belongs to the call.
      const std::string expected = c.call == generate_answer_key ? answer_key_generation_prompt("text", plain)
                                                                 : answer_key_import_prompt("text", plain);
      EXPECT_EQ(requests[i].prompt(), expected) << i;
    }
  }
}

TEST_F(AnswerKeyAuthoringTest, RepliesWithoutUsableQuestionsFail) {
  // A case without a reply is one where no request may be sent, so nothing is queued for it.
  struct Case {
    const char* name;
    bool generation;
    std::optional<std::string> reply;
    std::string key;
    std::string message;
  };
  const std::string no_list = "The model's response didn't include a questions list.";
  // An object under "questions" and a top-level array both count as having no list. Blank answers
  // leave an import with nothing, but generation keeps them, so its empty case uses entries that
  // are not objects. Import and generation then word the failure differently.
  const std::vector<Case> cases = {
      {"no key", false, std::nullopt, "", "No API key is set for the AI service chosen in Settings. Add it there."},
      {"no key, generation", true, std::nullopt, "",
       "No API key is set for the AI service chosen in Settings. Add it there."},
      {"not a list", false, R"({"questions": {}})", "sk-test", no_list},
      {"not an object", true, "[1, 2]", "sk-test", no_list},
      {"every answer empty", false, R"({"questions": [{"number": "1", "answer": ""}, {"answer": null}]})", "sk-test",
       "The model didn't find any usable questions in that document."},
      {"no entries", true, R"({"questions": [3, "x"]})", "sk-test",
       "The model didn't produce any answers for that test. If the file is a scan or photo, check that the "
       "questions are legible."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.clear();
    if (c.reply) fake_.push(FakeReply::completion(*c.reply));
    try {
      if (c.generation)
        generate_answer_key("t", c.key, "m");
      else
        parse_answer_key_with_ai("t", c.key, "m");
      ADD_FAILURE() << "no failure";
    } catch (const PermanentGradingError& e) {
      // Just the missing key may arrive as this error type. A reply without usable questions has
      // to reach the second handler.
      EXPECT_TRUE(c.key.empty());
      EXPECT_EQ(e.what(), c.message);
    } catch (const GradingError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    // A missing key must fail before anything is sent. An unusable reply costs exactly one
    // request, since the plain retry is kept for an exhausted budget.
    EXPECT_EQ(fake_.request_count(), c.reply ? 1u : 0u);
  }
}

}  // namespace
}  // namespace penrova::testing
