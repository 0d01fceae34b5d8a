// The answer-key editor's rules: rows to questions and back, the generated
// extras kept by normalized number, Save's and the export's refusals, and the
// texts of the editor's messages.
#include <gtest/gtest.h>

#include "penrova/answer_keys/key_editor_rules.h"
#include "penrova/foundation/text.h"

namespace penrova::key_editor {
namespace {

// Leaves type, section and strategy as a default-constructed row has them.
// SaveBuildsTheRecordOrRefuses shows such a row saved with an empty section, "short_answer" and
// "idea".
QuestionRowValues row(const std::string& number, const std::string& answer, const std::string& points = "1") {
  QuestionRowValues r;
  r.number = number;
  r.answer = answer;
  r.points = points;
  return r;
}

// Each question carries a different mix, so one load covers several cases: the first has an
// unknown type and an answer_text, the second has its own points and work_shown, and the third has
// neither extra. The member "custom" stands for data the editor has no field for and must hand
// back unchanged.
AnswerKey generated_key() {
  return AnswerKey(Json{
      {"id", "abcd1234"},
      {"name", "Unit 2"},
      {"questions",
       {{{"number", "1"}, {"answer", "B"}, {"answer_text", "Paris"}, {"question_type", "essay"}},
        {{"number", "3b"}, {"answer", "12"}, {"max_points", 2.5}, {"work_shown", "3 x 4"}, {"match_strategy", "exact"}},
        {{"number", "4"}, {"answer", "yes"}, {"section", "Part 2"}}}},
      {"min_grade_pct", 60.0},
      {"source_test_path", "/tests/unit 2.DOCX"},
      {"custom", "kept"}});
}

TEST(KeyEditorRules, NewAndLoadedContents) {
  const KeyContents fresh = new_key_contents();
  ASSERT_EQ(fresh.rows.size(), 1u);
  EXPECT_EQ(fresh.rows[0].number, "1");
  EXPECT_EQ(fresh.rows[0].points, "1");
  EXPECT_EQ(fresh.rows[0].type, "short_answer");
  EXPECT_EQ(fresh.rows[0].strategy, "idea");
  EXPECT_EQ(fresh.floor_text, "0");
  // There is no source test path yet, so there is no document to write answers into.
  EXPECT_FALSE(can_export(fresh));
  // The starting row already holds a number and a point value, but without an answer it must not
  // count as work that could be lost.
  EXPECT_FALSE(holds_unsaved_content(fresh));

  const KeyContents loaded = contents_from_answer_key(generated_key());
  EXPECT_EQ(loaded.name, "Unit 2");
  // The stored double 60.0 is shown without decimals, while the 2.5 points below keep their
  // fraction.
  EXPECT_EQ(loaded.floor_text, "60");
  ASSERT_EQ(loaded.rows.size(), 3u);
  EXPECT_EQ(loaded.rows[0].type, "short_answer");  // an unknown type shows the default
  EXPECT_EQ(loaded.rows[1].points, "2.5");
  EXPECT_EQ(loaded.rows[1].strategy, "exact");
  EXPECT_EQ(loaded.rows[2].section, "Part 2");
  // No question in generated_key() is marked for review, so loading must not flag a row by itself.
  for (const QuestionRowValues& r : loaded.rows) EXPECT_FALSE(r.flagged);
  // Question 4 has no extras and therefore gets no entry at all. Where only one of the two texts
  // exists, the other is held as an empty string.
  EXPECT_EQ(loaded.extras, (GeneratedExtras{{"1", {"Paris", ""}}, {"3b", {"", "3 x 4"}}}));
  EXPECT_TRUE(can_export(loaded));  // .DOCX in any letter case

  // A key without questions still loads with one blank row, and an absent minimum grade reads as
  // "0".
  const KeyContents empty = contents_from_answer_key(AnswerKey(Json{{"name", "Empty"}}));
  ASSERT_EQ(empty.rows.size(), 1u);
  EXPECT_EQ(empty.rows[0].answer, "");
  EXPECT_EQ(empty.floor_text, "0");
}

TEST(KeyEditorRules, OnlyAnsweredRowsCountAsContent) {
  KeyContents c = new_key_contents();
  // An answer made only of spaces counts as blank, so neither row becomes a question.
  c.rows = {row("1", ""), row("2", "  ")};
  EXPECT_FALSE(holds_unsaved_content(c));
  EXPECT_TRUE(answered_questions(c).empty());
  // The answer alone decides: a row with no number is still content.
  c.rows.push_back(row("", "B"));
  EXPECT_TRUE(holds_unsaved_content(c));
  KeyContents named = new_key_contents();
  // A name or a pasted exam text counts as unsaved content even when no row has an answer.
  named.name = " Quiz ";
  EXPECT_TRUE(holds_unsaved_content(named));
  KeyContents with_exam = new_key_contents();
  with_exam.exam_text = "1. What?";
  EXPECT_TRUE(holds_unsaved_content(with_exam));
  // The argument 3 gives "4", one past it, as text ready for the number field.
  EXPECT_EQ(new_row_number(3), "4");
}

TEST(KeyEditorRules, ExtrasFollowTheNormalizedNumber) {
  KeyContents c = contents_from_answer_key(generated_key());
  struct Case {
    const char* renumbered;
    bool keeps;
  };
  // The key loaded its extras under "3b". Typing " 3B. " still finds them, because spaces, letter
  // case and the final dot don't matter. "4" finds nothing, since that question had no extras, and
  // "Q3b" is a different number because the leading Q is not dropped.
  for (const Case& k : {Case{"3b", true}, Case{" 3B. ", true}, Case{"4", false}, Case{"Q3b", false}}) {
    SCOPED_TRACE(k.renumbered);
    // The same contents are renumbered on each pass while the extras stay as loaded, so a row
    // given its old number again would get its extras back.
    c.rows[1].number = k.renumbered;
    const std::vector<Question> questions = answered_questions(c);
    // Renumbering the row to "4" repeats the third row's number. Both rows must still come out as
    // separate questions.
    ASSERT_EQ(questions.size(), 3u);
    // Normalizing serves only the lookup. The question itself keeps what was typed, merely
    // trimmed, so " 3B. " becomes "3B.".
    EXPECT_EQ(questions[1].number(), text::trim(k.renumbered));
    EXPECT_EQ(questions[1].work_shown(), k.keeps ? "3 x 4" : "");
    // Without extras the member must be absent from the record, not present with an empty text.
    EXPECT_EQ(questions[1].document().contains("work_shown"), k.keeps);
  }
}

TEST(KeyEditorRules, SaveBuildsTheRecordOrRefuses) {
  KeyContents c = new_key_contents();
  // The new contents lack both a name and an answer, so this also fixes the order: the name is
  // asked for first. std::get throws when the variant holds the other alternative, so each call
  // checks whether Save refused or built a record.
  EXPECT_EQ(std::get<Notice>(answer_key_to_save(c, AnswerKey(), "")),
            (Notice{NoticeKind::warning, "Missing name", "Give the answer key a name first."}));
  c.name = "  Quiz 1 ";
  EXPECT_EQ(std::get<Notice>(answer_key_to_save(c, AnswerKey(), "")),
            (Notice{NoticeKind::warning, "No questions", "Add at least one question with a correct answer."}));

  // The third row fills in every field, to set values taken from the row against the defaults used
  // for the first row.
  QuestionRowValues third = row("3", "Paris", "2.5");
  third.section = " Part 1 ";
  third.type = "multiple_choice";
  third.strategy = "exact";
  // "two" is not a number, so the first row's points fall back to 1.0. The second row has no
  // answer and is left out of the saved questions, and the third keeps its number 3 rather than
  // being renumbered.
  c.rows = {row(" 1 ", " B ", "two"), row("2", ""), third};
  c.extras = {{"1", {"Option B text", ""}}};
  c.exam_text = "exam";
  c.exam_filename = "exam.docx";
  c.source_test_path = "/t/test.docx";
  // The floor is limited to a range whose upper end is 99: 150 becomes 99, and -5 becomes 0. Text
  // that is no number gives 0 instead of a refusal, and " 62.5 " is read despite its spaces.
  for (const auto& [floor, stored] :
       std::vector<std::pair<std::string, double>>{{"150", 99.0}, {"-5", 0.0}, {"abc", 0.0}, {" 62.5 ", 62.5}}) {
    SCOPED_TRACE(floor);
    c.floor_text = floor;
    const AnswerKey saved = std::get<AnswerKey>(answer_key_to_save(c, AnswerKey(), ""));
    EXPECT_EQ(saved.min_grade_pct(), stored);
  }
  const AnswerKey fresh = std::get<AnswerKey>(answer_key_to_save(c, AnswerKey(), ""));
  std::vector<std::string> members;
  // Members are gathered in the order the document holds them, so writing them in another order
  // fails the comparison below.
  for (const auto& [key, value] : fresh.document().items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"id", "name", "questions", "min_grade_pct", "exam_document_text",
                                               "exam_document_filename", "source_test_path"}));
  // The empty id passed for a new key is stored as null, not as an empty string.
  EXPECT_TRUE(fresh.document().at("id").is_null());
  EXPECT_EQ(fresh.name(), "Quiz 1");
  // Question 1 has an entry in the extras, so both extra members are written, even the empty
  // work_shown. Question 3 has no entry and gets neither.
  EXPECT_EQ(fresh.document().at("questions"),
            Json::parse(R"([{"number": "1", "answer": "B", "max_points": 1.0, "section": "",
                "question_type": "short_answer", "match_strategy": "idea", "answer_text": "Option B text",
                "work_shown": ""},
              {"number": "3", "answer": "Paris", "max_points": 2.5, "section": "Part 1",
                "question_type": "multiple_choice", "match_strategy": "exact"}])"));

  // A loaded record keeps what the editor does not show.
  const AnswerKey again = std::get<AnswerKey>(answer_key_to_save(c, generated_key(), "abcd1234"));
  // The id comes back as "abcd1234", the value passed as the last argument and also the one in the
  // loaded record.
  EXPECT_EQ(again.id(), "abcd1234");
  EXPECT_EQ(again.document().at("custom"), "kept");
  // The path in the contents wins over the "/tests/unit 2.DOCX" held by the loaded record.
  EXPECT_EQ(again.source_test_path(), "/t/test.docx");
}

TEST(KeyEditorRules, ExportRefusalsInOrder) {
  KeyContents c = new_key_contents();
  c.source_test_path = "/t/test.pdf";
  // The second argument says whether the original test file exists. Here it does, yet a .pdf is
  // refused first, because answers can only be written into a .docx.
  auto refusal = export_refusal(c, true);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->kind, NoticeKind::information);
  EXPECT_EQ(refusal->title, "Nothing to write into");
  c.source_test_path = "/t/Unit Test.Docx";
  // The only row has no answer yet, so two refusals apply. The missing file must be reported
  // before the missing answers.
  refusal = export_refusal(c, false);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal, (Notice{NoticeKind::error, "Original test not found",
                              "The test this key was generated from is no longer at:\n\n/t/Unit Test.Docx\n\nIf it "
                              "moved, re-run \"Generate from blank test\" on it."}));
  refusal = export_refusal(c, true);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal, (Notice{NoticeKind::warning, "No answers", "There are no answers in the editor to write in."}));
  c.rows[0].answer = "B";
  // With a .docx path, an existing file and one answer, no refusal is left.
  EXPECT_FALSE(export_refusal(c, true));
  // The copy takes the original's name without folder or extension, and ".Docx" becomes a
  // lower-case ".docx".
  EXPECT_EQ(answered_copy_name(c.source_test_path), "Unit Test - ANSWER KEY.docx");
}

TEST(KeyEditorRules, MessageTexts) {
  EXPECT_EQ(saved_message("Quiz"), "Answer key \"Quiz\" saved.");
  EXPECT_EQ(import_message(2, std::nullopt, false), "Imported 2 question(s). Review them below before saving.");
  // The last argument says that some rows are marked, which adds the second paragraph.
  EXPECT_EQ(import_message(2, std::nullopt, true),
            "Imported 2 question(s). Review them below before saving.\n\nSome questions are marked \u26a0 below "
            "\u2014 a point value, question type, or matching strategy couldn't be confidently detected for those. "
            "Double-check them.");
  // When a reason for using the offline parser is given, its paragraph replaces the one about
  // marked rows, although the last argument is true here as well. Only one of the two warnings
  // appears.
  EXPECT_EQ(import_message(1, "no DeepSeek API key is set in Settings", true),
            "Imported 1 question(s). Review them below before saving.\n\nUsed the built-in offline parser instead of "
            "Ostrel (no DeepSeek API key is set in Settings) \u2014 it's less flexible about document formatting, so "
            "double-check everything below more carefully.");
  // The service name is put into the text as passed, so the notice fits whichever service is
  // chosen.
  EXPECT_EQ(no_api_key_notice("Grok").text,
            "Generating an answer key needs your Grok API key \u2014 add it in Settings.\n\n(Importing a key from a "
            "document that already has the answers works offline; working the answers out from a blank test "
            "doesn't.)");

  Question sure;
  sure.set_needs_review(false);
  Question unsure;
  unsure.set_needs_review(true);
  // Both generated messages below must contain this paragraph, whether or not a question is
  // marked.
  const std::string own_work =
      "\n\nThese answers are Ostrel's own work, not yours \u2014 read every one before you save this key and grade "
      "anyone against it.";
  // Two of the three questions need review, hence "2 of them". The path is cut down to its file
  // name, and a .pdf gets no hint about exporting, since it cannot be written into.
  EXPECT_EQ(generated_message({sure, unsure, unsure}, "/t/quiz.pdf"),
            "Ostrel answered 3 question(s) from \"quiz.pdf\"." + own_work +
                "\n\n2 of them are marked \u26a0 below \u2014 Ostrel was less confident about those specifically, "
                "so start there.");
  // With no unsure question the marked paragraph is left out, and the .docx source brings in the
  // export hint.
  EXPECT_EQ(generated_message({sure}, "/t/quiz.docx"),
            "Ostrel answered 1 question(s) from \"quiz.docx\"." + own_work +
                "\n\nOnce they look right, \"Export answered test\" saves a copy of your own test document with "
                "these answers filled in.");
}

TEST(KeyEditorRules, MissingNumbersListTenAndCountTheRest) {
  std::vector<std::string> unplaced;
  // Thirteen numbers pass the limit of ten by three, so the tail reads "and 3 more".
  for (int i = 1; i <= 13; ++i) unplaced.push_back(std::to_string(i));
  EXPECT_EQ(missing_numbers(unplaced), "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, and 3 more");
  // Exactly ten is the boundary: all are listed and no tail is added.
  unplaced.resize(10);
  EXPECT_EQ(missing_numbers(unplaced), "1, 2, 3, 4, 5, 6, 7, 8, 9, 10");
  // The record holds the answers written, the numbers that could not be placed, and the total.
  // With nothing unplaced, the message stops after its first sentence.
  EXPECT_EQ(export_message(AnsweredCopyResult{5, {}, 5}, "/t/quiz.docx"),
            "Wrote 5 of 5 answer(s) into a copy of \"quiz.docx\".");
  EXPECT_EQ(export_message(AnsweredCopyResult{3, {"4", "7"}, 5}, "/t/quiz.docx"),
            "Wrote 3 of 5 answer(s) into a copy of \"quiz.docx\".\n\nCouldn't find where these questions are in the "
            "document, so they were left out and need adding by hand: 4, 7.");
}

}  // namespace
}  // namespace penrova::key_editor
