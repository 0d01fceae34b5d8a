// Rubric and answer-key readers, the question tables and the folded number.
#include <gtest/gtest.h>

#include "penrova/storage/answer_key.h"
#include "penrova/storage/question_types.h"
#include "penrova/storage/rubric.h"

namespace penrova {
namespace {

TEST(RubricReaders, MissingMembersGiveTheDefaults) {
  // The bare string between the two criteria is dropped on reading, so three stored items give two
  // criteria and "Style" moves up to index 1.
  const Rubric old = Json{{"name", "Old"}, {"criteria", {{{"name", "Ideas"}}, "not a criterion", {{"name", "Style"}}}}};
  EXPECT_EQ(old.name(), "Old");
  EXPECT_EQ(old.min_grade_pct(), 0.0);
  EXPECT_FALSE(old.per_page_scoring());
  EXPECT_EQ(old.page_points_list(), Json::array());
  // Having no override is kept apart from any number by an empty optional.
  EXPECT_EQ(old.total_points_override(), std::nullopt);
  EXPECT_EQ(old.exam_document_text(), "");
  const std::vector<Criterion> criteria = old.criteria();
  ASSERT_EQ(criteria.size(), 2u);
  // Page 0 means that the criterion belongs to no particular page.
  EXPECT_EQ(criteria[0].page(), 0);
  EXPECT_EQ(criteria[0].max_points(), 0.0);
  EXPECT_EQ(criteria[0].description(), "");
  EXPECT_TRUE(Rubric(Json::object()).criteria().empty());

  const Rubric set = Json{{"min_grade_pct", 62.5}, {"per_page_scoring", true}, {"total_points_override", 25}};
  EXPECT_EQ(set.min_grade_pct(), 62.5);
  EXPECT_TRUE(set.per_page_scoring());
  // Stored as the integer 25 but read as a floating-point number.
  EXPECT_EQ(set.total_points_override(), 25.0);
}

TEST(QuestionReaders, MissingTypeAndStrategyAreShortAnswerAndIdea) {
  // The "answer" member is separate from "answer_text", so answer_text() stays empty below even
  // though an answer is given.
  const Json bare_doc = {{"number", "1"}, {"answer", "Paris"}};
  const Question bare(bare_doc);
  EXPECT_EQ(bare.type(), "short_answer");
  EXPECT_EQ(bare.match_strategy(), MatchStrategy::idea);
  EXPECT_EQ(bare.max_points(), 1.0);
  EXPECT_EQ(bare.section(), "");
  EXPECT_EQ(bare.answer_text(), "");

  const Json full_doc = {{"max_points", 2.5},
                         {"question_type", "multiple_choice"},
                         {"match_strategy", "exact"},
                         {"answer_text", "Paris"},
                         {"work_shown", "3 x 4"}};
  const Question full(full_doc);
  EXPECT_EQ(full.type(), "multiple_choice");
  EXPECT_EQ(full.match_strategy(), MatchStrategy::exact);
  EXPECT_EQ(full.max_points(), 2.5);
  EXPECT_EQ(full.work_shown(), "3 x 4");
  // A stored 0 reads as 1 point, the same as a missing value. Criteria differ here: without points
  // they read as 0.
  EXPECT_EQ(Question(Json{{"max_points", 0}}).max_points(), 1.0);

  // The stray 7 is passed over, leaving two of the three items as questions.
  const AnswerKey key = Json{{"questions", {bare_doc, 7, full_doc}}, {"source_test_path", "/t/test.docx"}};
  EXPECT_EQ(key.questions().size(), 2u);
  EXPECT_EQ(key.source_test_path(), "/t/test.docx");
  EXPECT_EQ(key.min_grade_pct(), 0.0);
}

TEST(MatchStrategyWords, RoundTripAndAnythingElseIsIdea) {
  for (const MatchStrategy strategy : {MatchStrategy::exact, MatchStrategy::idea})
    EXPECT_EQ(match_strategy_from_text(match_strategy_text(strategy)), strategy);
  EXPECT_EQ(match_strategy_text(MatchStrategy::exact), "exact");
  EXPECT_EQ(match_strategy_text(MatchStrategy::idea), "idea");
  // The match is exact, so a capital letter or a leading space is enough to fall back to idea.
  for (const char* other : {"", "Exact", "fuzzy", " exact"})
    EXPECT_EQ(match_strategy_from_text(other), MatchStrategy::idea) << other;
  // The table the editor offers names exactly these words.
  for (const auto& word : MATCH_STRATEGIES) EXPECT_EQ(match_strategy_text(match_strategy_from_text(word)), word);
}

TEST(TypedRecords, WritesKeepUnknownMembersAndTheirOrder) {
  // "zeta" and "later" are members the typed readers do not know. They show whether a write
  // changes only what it was asked to change.
  Rubric rubric = Json::parse(R"({"zeta": 1, "name": "Old", "criteria": [{"name": "A", "later": true}], "id": "r1"})");
  rubric.set_name("New");
  std::vector<Criterion> criteria = rubric.criteria();
  // The new criterion is added to the list that was read, so the first one travels through with
  // its unknown member intact.
  criteria.emplace_back("B", Json(2.5), "d", 3);
  rubric.set_criteria(criteria);
  // The name and the criteria are replaced where they stood, between "zeta" and "id", while the
  // new criterion writes its own members in a fixed order.
  EXPECT_EQ(rubric.document().dump(), R"({"zeta":1,"name":"New","criteria":[{"name":"A","later":true},)"
                                      R"({"name":"B","max_points":2.5,"description":"d","page":3}],"id":"r1"})");
  EXPECT_EQ(rubric.id(), "r1");

  AnswerKey key = Json::parse(R"({"questions": [{"number": "1", "x": 0}], "newer": []})");
  key.set_name("Quiz");
  key.set_questions({key.questions().at(0), Question(Json{{"number", "2"}})});
  // This key had no name before, so the new member goes to the end, after the unknown "newer".
  EXPECT_EQ(key.document().dump(), R"({"questions":[{"number":"1","x":0},{"number":"2"}],"newer":[],"name":"Quiz"})");

  // A document that is not an object reads as empty and becomes one on the first write.
  Rubric odd = Json::array({1, 2});
  EXPECT_EQ(odd.name(), "");
  EXPECT_TRUE(odd.criteria().empty());
  // The first write replaces the array with an object, so the 1 and 2 it held are gone.
  odd.set_name("Fixed");
  EXPECT_EQ(odd.document().dump(), R"({"name":"Fixed"})");
}

TEST(CriterionReaders, PageAndPointsFallBackToAnyPageAndZero) {
  // Whole numbers count in any form, so 2.0 gives 2 and the text " 3 " gives 3 despite its spaces.
  // A fraction such as 2.5 is not rounded but falls back to 0, and so does true, which is not
  // taken as 1.
  const struct {
    Json page;
    int read;
  } pages[] = {{Json(), 0}, {2, 2}, {2.0, 2}, {2.5, 0}, {" 3 ", 3}, {"one", 0}, {"", 0}, {true, 0}};
  for (const auto& c : pages) EXPECT_EQ(Criterion(Json{{"page", c.page}}).page(), c.read) << c.page.dump();
  EXPECT_EQ(Criterion(Json{{"max_points", "7.5"}}).max_points(), 7.5);
  EXPECT_EQ(Criterion(Json{{"max_points", "lots"}}).max_points(), 0.0);
  // This reader returns the raw value where max_points() gives a double. A missing value therefore
  // stays null instead of 0, and the integer 10 prints as "10", not "10.0".
  EXPECT_TRUE(Criterion(Json::object()).stored_max_points().is_null());
  EXPECT_EQ(Criterion(Json{{"max_points", 10}}).stored_max_points().dump(), "10");
}

TEST(NormalizedQuestionNumber, FoldsCaseAndDropsAllButLettersAndDigits) {
  // Only ASCII letters and digits are kept, so "第3题" folds to "3". Words are joined, not removed:
  // "Part II, Q4" becomes "partiiq4".
  const std::pair<const char*, const char*> cases[] = {
      {"3b", "3b"}, {" 3B ", "3b"}, {"Q3b.", "q3b"}, {"Part II, Q4", "partiiq4"}, {"第3题", "3"}, {"", ""},
  };
  for (const auto& [number, folded] : cases) EXPECT_EQ(normalize_question_number(number), folded) << number;
  // The leading Q is a letter like any other, so "Q3b." and "3b" remain different questions.
  EXPECT_NE(normalize_question_number("Q3b."), normalize_question_number("3b"));
}

TEST(QuestionTables, OrderLabelsAndLookups) {
  std::vector<std::string> labels;
  for (const auto& row : QUESTION_TYPE_LABELS) labels.emplace_back(row.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Multiple choice", "Fill in the blank", "Word unscramble",
                                              "Sentence reorder", "Short / open answer", "Other"}));
  // The two tables run in parallel, so a new type must go in at the same position in both.
  for (std::size_t i = 0; i < QUESTION_TYPES.size(); ++i) {
    EXPECT_EQ(QUESTION_TYPE_LABELS[i].value, QUESTION_TYPES[i]);
    EXPECT_EQ(question_type_from_label(QUESTION_TYPE_LABELS[i].label), QUESTION_TYPES[i]);
  }
  EXPECT_EQ(question_type_label("essay"), "essay");  // unknown identifiers show unchanged
  // The two lookups treat strangers differently: an unknown identifier is shown as it is, but an
  // unknown label turns into short_answer.
  EXPECT_EQ(question_type_from_label("Essay"), "short_answer");
  // Unscrambling asks for the exact word, while reordering is matched by meaning.
  EXPECT_EQ(usual_match_strategy("unscramble"), "exact");
  EXPECT_EQ(usual_match_strategy("reorder"), "idea");
  EXPECT_EQ(match_strategy_label("exact"), "Exact match");
  EXPECT_EQ(match_strategy_label("idea"), "Meaning match");
  EXPECT_EQ(match_strategy_from_label("Exact match"), "exact");
  EXPECT_EQ(match_strategy_from_label("Whatever"), "idea");
}

}  // namespace
}  // namespace penrova
