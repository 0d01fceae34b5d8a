// Rubric authoring over the wire: criteria suggestions (what the prompt
// says, which names are dropped, the retry asking for fewer) and the
// AI-assisted import, including the failures after which the editor falls
// back to the offline reader.
#include <gtest/gtest.h>

#include "core/grading/ai_fixture.h"
#include "penrova/rubrics/rubric_authoring.h"

namespace penrova::testing {
namespace {

using RubricAuthoringTest = AiGradingTest;

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// The body travels as the text of a completion, so the code under test has to parse it just as it
// would parse a live model's answer.
FakeReply json_reply(const Json& body) { return FakeReply::completion(body.dump()); }

Json criteria_reply(const Json& criteria) { return Json{{"criteria", criteria}}; }

// Shared input for most suggestion tests. "Clarity" is the existing name that suggestions may
// collide with, and the row with a blank name is there to show that such rows stay out of the
// prompt.
RubricDraft essay_rubric() {
  RubricDraft rubric;
  rubric.name = "Essay";
  rubric.criteria = {{"Clarity", "Easy to follow.", 10.0, 0}, {"", "unnamed row", 5.0, 0}};
  rubric.exam_document_text = "Write about a river you know.";
  return rubric;
}

// An empty criteria list is a valid answer: the call returns nothing, and the single recorded
// request shows that it is not retried.
TEST_F(RubricAuthoringTest, EmptyUntitledRubricPrompt) {
  fake_.push(json_reply(criteria_reply(Json::array())));
  EXPECT_TRUE(suggest_rubric_criteria(RubricDraft{}, "sk-test", "m", {}).empty());
  const auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string prompt = requests[0].prompt();
  // One match across the line breaks fixes the order of title, criteria and request as well as the
  // wording. No count is passed, so the 6 is the default.
  EXPECT_TRUE(contains(prompt,
                       "The rubric is called: \"(untitled)\"\n\nIt currently contains these criteria:\n"
                       "(none yet \u2014 this rubric is empty)\n\nSuggest 6 ADDITIONAL criteria"))
      << prompt;
  // With an empty avoid list the whole paragraph is left out, not printed with no names under it.
  EXPECT_FALSE(contains(prompt, "already suggested"));
  EXPECT_TRUE(contains(prompt, DONT_OVERTHINK_HINT));
  EXPECT_EQ(budget(requests[0]), SUGGESTION_BUDGET);
  EXPECT_TRUE(is_text_only(requests[0]));
}

TEST_F(RubricAuthoringTest, PromptListsCriteriaExamAndAvoidedNames) {
  // The " " in the avoid list must vanish: the text matched below goes straight from "- Evidence"
  // to "- Voice".
  const std::string prompt = suggestion_prompt(essay_rubric(), {"Evidence", " ", "Voice"}, 6);
  // The two line breaks right after Clarity show that the unnamed row leaves no stray bullet
  // behind. Points print with one decimal, so 10.0 stays "10.0".
  EXPECT_TRUE(contains(prompt, "It currently contains these criteria:\n- \"Clarity\" (10.0 pts): Easy to follow.\n\n"))
      << prompt;
  EXPECT_FALSE(contains(prompt, "unnamed row"));
  EXPECT_TRUE(contains(prompt, "Write about a river you know."));
  EXPECT_TRUE(contains(prompt,
                       "\nYou have already suggested these, so do NOT suggest them again or anything that measures the "
                       "same thing \u2014 come up with genuinely different angles:\n- Evidence\n- Voice\n\nSuggest 6"))
      << prompt;
  // The exam text comes before the avoid list, which sits directly above the final request.
  EXPECT_LT(prompt.find("Write about a river"), prompt.find("You have already suggested"));
}

// Seven suggestions go in and three come out, in the model's order. Names are compared trimmed and
// without regard to case, so " clarity " matches the rubric's Clarity, "voice" matches the avoid
// list, and "EVIDENCE" loses to the earlier "Evidence". The null name is dropped too.
TEST_F(RubricAuthoringTest, SuggestionsDropKnownNamesAndFillPoints) {
  fake_.push(json_reply(criteria_reply(Json::array({
      {{"name", " clarity "}, {"description", "dup of a criterion"}, {"max_points", 5}},
      {{"name", "Evidence"}, {"description", " Quotes explained. "}, {"max_points", "ten"}},
      {{"name", "EVIDENCE"}, {"description", "second of the same name"}, {"max_points", 4}},
      {{"name", "voice"}, {"description", "avoided"}, {"max_points", 4}},
      {{"name", nullptr}, {"max_points", 4}},
      {{"name", "Structure"}, {"max_points", 0}},
      {{"name", "Sources"}, {"description", "Cites two."}, {"max_points", 2.5}},
  }))));
  const auto suggestions = suggest_rubric_criteria(essay_rubric(), "sk-test", "m", {"Voice"});
  ASSERT_EQ(suggestions.size(), 3u);
  EXPECT_EQ(suggestions[0].name, "Evidence");
  EXPECT_EQ(suggestions[0].description, "Quotes explained.");
  // Points that are not a number ("ten") become 10, and so does the 0 sent for Structure further
  // down. A positive number such as 2.5 is kept.
  EXPECT_DOUBLE_EQ(suggestions[0].max_points, 10.0);
  EXPECT_EQ(suggestions[1].name, "Structure");
  EXPECT_DOUBLE_EQ(suggestions[1].max_points, 10.0);
  // A missing description reads as an empty string and does not cost the suggestion its place.
  EXPECT_EQ(suggestions[1].description, "");
  EXPECT_EQ(suggestions[2].name, "Sources");
  EXPECT_DOUBLE_EQ(suggestions[2].max_points, 2.5);
}

TEST_F(RubricAuthoringTest, AskingAgainCarriesTheAvoidList) {
  fake_.push(json_reply(criteria_reply(Json::array({{{"name", "Evidence"}, {"max_points", 5}}}))));
  fake_.push(json_reply(criteria_reply(Json::array({{{"name", "Evidence"}}, {{"name", "Tone"}}}))));
  std::vector<std::string> offered;
  // The call in the loop header runs once, before the first push_back, so the first request goes
  // out with an empty avoid list and the names collected here reach only the second.
  for (const auto& s : suggest_rubric_criteria(essay_rubric(), "sk-test", "m", offered)) offered.push_back(s.name);
  const auto second = suggest_rubric_criteria(essay_rubric(), "sk-test", "m", offered);
  // The second reply offers Evidence again although the prompt ruled it out. The avoid list is
  // therefore also applied to the reply, which leaves only Tone.
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].name, "Tone");
  const auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(contains(requests[0].prompt(), "already suggested"));
  EXPECT_TRUE(contains(requests[1].prompt(), "genuinely different angles:\n- Evidence\n"));
}

TEST_F(RubricAuthoringTest, ExhaustedBudgetRetriesAskingForThree) {
  // A row gives the replies to queue and the requests they should cause. The length of asked is
  // the expected number of requests, so a missing or an extra retry fails the row.
  struct Case {
    const char* name;
    int count;
    std::vector<FakeReply> replies;
    std::vector<std::string> asked;  // "Suggest {n}" per request
    bool fails;
  };
  const Json one = criteria_reply(Json::array({{{"name", "Tone"}}}));
  const std::vector<Case> cases = {
      {"an empty reply is retried with 3", 6, {out_of_budget(), json_reply(one)}, {"Suggest 6", "Suggest 3"}, false},
      {"the retry's failure is final", 6, {out_of_budget(), out_of_budget()}, {"Suggest 6", "Suggest 3"}, true},
      {"asking for 3 at the start is not retried", 3, {out_of_budget()}, {"Suggest 3"}, true},
      {"other failures are not retried", 6, {FakeReply::completion("no JSON here")}, {"Suggest 6"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests are counted per row, so those recorded for the row before must go first.
    fake_.clear();
    for (const auto& reply : c.replies) fake_.push(reply);
    if (c.fails) {
      EXPECT_THROW(suggest_rubric_criteria(essay_rubric(), "sk-test", "m", {}, c.count), GradingError);
    } else {
      EXPECT_EQ(suggest_rubric_criteria(essay_rubric(), "sk-test", "m", {}, c.count).size(), 1u);
    }
    const auto requests = fake_.requests();
    // Stops the test on a mismatch, because the loop below indexes asked by request number.
    ASSERT_EQ(requests.size(), c.asked.size());
    for (std::size_t i = 0; i < requests.size(); ++i)
      EXPECT_TRUE(contains(requests[i].prompt(), c.asked[i] + " ADDITIONAL")) << i;
  }
}

// Four shapes are refused: a list at the top, criteria that is not a list, a list item that is not
// an object, and text that is not JSON. This is stricter than the import, which skips an item that
// is not an object and keeps the rest.
TEST_F(RubricAuthoringTest, SuggestionRepliesOfTheWrongShapeFail) {
  for (const std::string body : {"[1, 2]", R"({"criteria": "none"})", R"({"criteria": [1]})", "not json"}) {
    SCOPED_TRACE(body);
    fake_.push(FakeReply::completion(body));
    EXPECT_THROW(suggest_rubric_criteria(essay_rubric(), "sk-test", "m", {}), GradingError);
  }
  fake_.push(FakeReply::completion(R"({"ideas": []})"));  // no list at all counts as empty
  EXPECT_TRUE(suggest_rubric_criteria(essay_rubric(), "sk-test", "m", {}).empty());
}

TEST_F(RubricAuthoringTest, ImportReadsTheModelsRubric) {
  // The reply is fenced and indented to show that neither hinders the reading. Of its five items,
  // the one with a blank name and the bare string are skipped, which leaves Method, Data and
  // Graph.
  fake_.push(FakeReply::completion("```json\n" +
                                   Json{{"name", "  Lab Report "},
                                        {"criteria", Json::array({{{"name", "Method"}, {"description", " Steps. "}},
                                                                  {{"name", "Data"}, {"max_points", 12.5}},
                                                                  {{"name", " "}, {"max_points", 3}},
                                                                  "not an object",
                                                                  {{"name", "Graph"}, {"max_points", "many"}}})},
                                        {"needs_review", true}}
                                       .dump(2) +
                                   "\n```"));
  const RubricDraft draft = parse_rubric_with_ai("Criterion | Points\nMethod | ?", "sk-test", "m");
  EXPECT_EQ(draft.name, "Lab Report");
  EXPECT_TRUE(draft.needs_review);
  ASSERT_EQ(draft.criteria.size(), 3u);
  EXPECT_EQ(draft.criteria[0].name, "Method");
  EXPECT_EQ(draft.criteria[0].description, "Steps.");
  // Method has no points and Graph has "many"; both become 10, while Data keeps its 12.5.
  EXPECT_DOUBLE_EQ(draft.criteria[0].max_points, 10.0);
  EXPECT_DOUBLE_EQ(draft.criteria[1].max_points, 12.5);
  EXPECT_DOUBLE_EQ(draft.criteria[2].max_points, 10.0);

  const auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(budget(requests[0]), RUBRIC_IMPORT_BUDGET);
  // The document text is passed on unchanged between triple quotes, its line break included.
  EXPECT_TRUE(contains(requests[0].prompt(), "Document text:\n\"\"\"\nCriterion | Points\nMethod | ?\n\"\"\"\n"));

  // A reply with only a criteria list gets the defaults: the name "Imported Rubric" and no review
  // mark. A max_points of 0 is kept here, whereas a suggestion with 0 is raised to 10.
  fake_.push(json_reply({{"criteria", Json::array({{{"name", "Ideas"}, {"max_points", 0}}})}}));
  const RubricDraft plain = parse_rubric_with_ai("text", "sk-test", "m");
  EXPECT_EQ(plain.name, "Imported Rubric");
  EXPECT_FALSE(plain.needs_review);
  EXPECT_DOUBLE_EQ(plain.criteria[0].max_points, 0.0);
}

// Each failure is a GradingError, the editor's signal to use the offline reader.
TEST_F(RubricAuthoringTest, ImportFailuresLetTheEditorFallBack) {
  // A row without a reply expects the call to fail before anything is sent. message_start is only
  // a prefix, and an empty one matches any message, so the rejected key row checks the error type
  // and the request count alone.
  struct Case {
    const char* name;
    std::optional<FakeReply> reply;
    std::string key;
    std::string message_start;
  };
  const std::vector<Case> cases = {
      {"no key", std::nullopt, "", "No API key is set for the AI service chosen in Settings. Add it there."},
      {"a sentence before the JSON", FakeReply::completion("Here is the rubric: {\"criteria\": []}"), "sk-test",
       "Couldn't parse the model's response as JSON ("},
      {"no criteria list", FakeReply::completion(R"({"name": "X", "criteria": {}})"), "sk-test",
       "The model's response didn't include a criteria list."},
      {"a reply that is not an object", FakeReply::completion("[1]"), "sk-test",
       "The model's response didn't include a criteria list."},
      {"no usable criteria", FakeReply::completion(R"({"criteria": [{"name": ""}, 4]})"), "sk-test",
       "The model didn't find any usable criteria in that document."},
      {"a rejected key", FakeReply::error(401, "Incorrect API key provided"), "sk-bad", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.clear();
    if (c.reply) fake_.push(*c.reply);
    try {
      parse_rubric_with_ai("Rubric text", c.key, "m");
      // Reached only when nothing was thrown. ADD_FAILURE records the failure without leaving the
      // test, so the remaining rows still run.
      ADD_FAILURE() << "no failure";
    } catch (const GradingError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.message_start)) << e.what();
      // The message must not carry the model's raw reply.
      EXPECT_FALSE(contains(e.what(), "Raw response"));
    }
    // One request for each row with a reply shows that the import does not retry, and none without
    // a key shows that the key is checked first.
    EXPECT_EQ(fake_.request_count(), c.reply ? 1u : 0u);
  }
  // The loop catches the base type, so the rejected key is run once more to pin the narrower
  // PermanentGradingError.
  fake_.push(FakeReply::error(401, "Incorrect API key provided"));
  EXPECT_THROW(parse_rubric_with_ai("Rubric text", "sk-bad", "m"), PermanentGradingError);
}

// This step accepts any JSON value, lists and strings included. Whether it is an object with a
// criteria list is checked later, which is why the reply "[1]" above fails over its missing list
// and not over its JSON.
TEST(ImportJson, ReadsAnyValueInsideOneFence) {
  // Blanks outside the fence are trimmed before the fence is looked for.
  EXPECT_EQ(parse_import_json("  ```json\n[1, 2]\n```  "), Json::parse("[1, 2]"));
  EXPECT_EQ(parse_import_json("\"text\""), Json("text"));
  EXPECT_EQ(parse_import_json("```\n{\"a\": 1}\n```"), Json::parse(R"({"a": 1})"));
  EXPECT_THROW(parse_import_json("```JSON\n{}\n```"), GradingError);  // only a lower-case label is dropped
  // An empty reply is a failure, not an empty value.
  EXPECT_THROW(parse_import_json(""), GradingError);
}

}  // namespace
}  // namespace penrova::testing
