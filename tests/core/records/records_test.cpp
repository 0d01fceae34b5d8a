// Rubric and answer-key readers, the question tables and the folded number.
#include <gtest/gtest.h>

#include "penrova/answer_key_import/question_types.h"
#include "penrova/storage/records.h"

namespace penrova {
namespace {

TEST(RubricReaders, MissingMembersGiveTheDefaults) {
  // The text in the middle is not an object and is skipped, so three elements give two criteria
  // and criteria[1] is "Style".
  const Rubric old = {{"name", "Old"}, {"criteria", {{{"name", "Ideas"}}, "not a criterion", {{"name", "Style"}}}}};
  EXPECT_EQ(rubric_name(old), "Old");
  EXPECT_EQ(rubric_min_grade_pct(old), 0.0);
  EXPECT_FALSE(rubric_per_page_scoring(old));
  EXPECT_EQ(rubric_page_points_list(old), Json::array());
  // No override is nullopt, not 0, so "not set" stays distinct from a number.
  EXPECT_EQ(rubric_total_points_override(old), std::nullopt);
  EXPECT_EQ(rubric_exam_document_text(old), "");
  const Json criteria = rubric_criteria(old);
  ASSERT_EQ(criteria.size(), 2u);
  EXPECT_EQ(criterion_page(criteria[0]), 0);
  EXPECT_EQ(criterion_max_points(criteria[0]), 0.0);
  EXPECT_EQ(criterion_description(criteria[0]), "");
  EXPECT_TRUE(rubric_criteria(Json::object()).empty());

  // The whole number 25 is accepted for the override and reads as 25.0.
  const Rubric set = {{"min_grade_pct", 62.5}, {"per_page_scoring", true}, {"total_points_override", 25}};
  EXPECT_EQ(rubric_min_grade_pct(set), 62.5);
  EXPECT_TRUE(rubric_per_page_scoring(set));
  EXPECT_EQ(rubric_total_points_override(set), 25.0);
}

TEST(QuestionReaders, MissingTypeAndStrategyAreShortAnswerAndIdea) {
  const Json bare = {{"number", "1"}, {"answer", "Paris"}};
  EXPECT_EQ(question_type(bare), "short_answer");
  EXPECT_EQ(question_match_strategy(bare), "idea");
  EXPECT_EQ(question_max_points(bare), 1.0);
  EXPECT_EQ(question_section(bare), "");
  // "answer" and "answer_text" are separate members: the reader of the second does not fall back
  // on the "Paris" held in the first.
  EXPECT_EQ(question_answer_text(bare), "");

  const Json full = {{"max_points", 2.5},
                     {"question_type", "multiple_choice"},
                     {"match_strategy", "exact"},
                     {"answer_text", "Paris"},
                     {"work_shown", "3 x 4"}};
  EXPECT_EQ(question_type(full), "multiple_choice");
  EXPECT_EQ(question_match_strategy(full), "exact");
  EXPECT_EQ(question_max_points(full), 2.5);
  EXPECT_EQ(question_work_shown(full), "3 x 4");
  // A stored 0 counts as missing and gives 1.0. Criteria differ: criterion_max_points gives 0.0
  // when the member is absent.
  EXPECT_EQ(question_max_points({{"max_points", 0}}), 1.0);

  // The bare 7 is not a question object and is skipped, which leaves two of three.
  const AnswerKey key = {{"questions", {bare, 7, full}}, {"source_test_path", "/t/test.docx"}};
  EXPECT_EQ(answer_key_questions(key).size(), 2u);
  EXPECT_EQ(answer_key_source_test_path(key), "/t/test.docx");
  EXPECT_EQ(answer_key_min_grade_pct(key), 0.0);
}

TEST(NormalizedQuestionNumber, FoldsCaseAndDropsAllButLettersAndDigits) {
  // Spaces, dots and commas vanish, so "Part II, Q4" becomes "partiiq4". Letters means ASCII
  // letters here: from "第3题" just the digit remains.
  const std::pair<const char*, const char*> cases[] = {
      {"3b", "3b"}, {" 3B ", "3b"}, {"Q3b.", "q3b"}, {"Part II, Q4", "partiiq4"}, {"第3题", "3"}, {"", ""},
  };
  for (const auto& [number, folded] : cases) EXPECT_EQ(normalize_question_number(number), folded) << number;
  // A leading Q is kept as an ordinary letter, so "Q3b." folds to "q3b" and does not match "3b".
  EXPECT_NE(normalize_question_number("Q3b."), normalize_question_number("3b"));
}

TEST(QuestionTables, OrderLabelsAndLookups) {
  std::vector<std::string> labels;
  for (const auto& row : QUESTION_TYPE_LABELS) labels.emplace_back(row.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Multiple choice", "Fill in the blank", "Word unscramble",
                                              "Sentence reorder", "Short / open answer", "Other"}));
  // The two tables are parallel and read with the same index, so a type added to one needs its
  // label at the same position in the other.
  for (std::size_t i = 0; i < QUESTION_TYPES.size(); ++i) {
    EXPECT_EQ(QUESTION_TYPE_LABELS[i].value, QUESTION_TYPES[i]);
    EXPECT_EQ(question_type_from_label(QUESTION_TYPE_LABELS[i].label), QUESTION_TYPES[i]);
  }
  EXPECT_EQ(question_type_label("essay"), "essay");  // unknown identifiers show unchanged
  // The directions differ for unknown input: an identifier without a label is shown as it is, but
  // a label without an identifier becomes "short_answer".
  EXPECT_EQ(question_type_from_label("Essay"), "short_answer");
  EXPECT_EQ(usual_match_strategy("unscramble"), "exact");
  EXPECT_EQ(usual_match_strategy("reorder"), "idea");
  EXPECT_EQ(match_strategy_label("exact"), "Exact match");
  EXPECT_EQ(match_strategy_label("idea"), "Meaning match");
  EXPECT_EQ(match_strategy_from_label("Exact match"), "exact");
  // An unknown strategy label falls back to "idea", the same default the question reader uses.
  EXPECT_EQ(match_strategy_from_label("Whatever"), "idea");
}

}  // namespace
}  // namespace penrova
