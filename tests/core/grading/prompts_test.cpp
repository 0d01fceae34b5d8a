// How prompts are assembled from a rubric or answer key: number forms,
// per-page expansion, sections, and text filled in verbatim.
#include <gtest/gtest.h>

#include <string>

#include "penrova/ai/model_client.h"
#include "penrova/ai/prompts.h"
#include "penrova/foundation/text.h"
#include "penrova/grading/answer_key_grading.h"
#include "penrova/grading/grading.h"
#include "penrova/grading/rubric_grading.h"
#include "penrova/grading/transcription.h"

namespace penrova {
namespace {

// An empty needle is found in every string, so a check with one would prove nothing.
bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Goes through Rubric, so the tests cover both how the stored text is read, including when the
// member is absent, and how it is quoted.
std::string section_of(const Rubric& rubric) { return exam_document_section(rubric.exam_document_text()); }

// Turns criteria back into Json so that they can be compared with, or indexed like, the rubric
// they came from.
Json documents(const std::vector<Criterion>& criteria) {
  Json out = Json::array();
  for (const Criterion& c : criteria) out.push_back(c.document());
  return out;
}

// Page 0 puts a criterion on every page, and page_points fixes what each page is worth. The
// max_points values then act as weights within a page: page 2 holds 20 and 10, so its 50 points
// are split two to one. Page 3 has no entry in page_points.
Json per_page_rubric() {
  return Json::parse(R"({
    "name": "Letter", "per_page_scoring": true, "page_points": [50, 50],
    "criteria": [
      {"name": "Writing Quality", "max_points": 20, "description": "Clear sentences.", "page": 0},
      {"name": "Task", "max_points": 10, "description": "Answers the prompt.", "page": 2},
      {"name": "Extra", "max_points": 5, "description": "Beyond the pages.", "page": 3}
    ]})");
}

// The prompt writes numbers in the form the rubric stores them: 10.0 stays "10.0" and the sum
// becomes "40.0", while whole numbers add up to "15". The total appears twice, in the text and in
// the sample reply, and the two have to agree.
TEST(RubricPrompt, PlainRubricKeepsStoredNumberForms) {
  const Json rubric = Json::parse(R"({"name": "Essay", "criteria": [
      {"name": "Ideas", "max_points": 10.0, "description": "Has ideas."},
      {"name": "Grammar", "max_points": 10.0, "description": "Few errors."},
      {"name": "Length", "max_points": 20.0, "description": "Long enough."}]})");
  const std::string prompt = rubric_grading_prompt("My essay.", rubric, "", true);
  EXPECT_TRUE(contains(prompt, "\n- \"Ideas\" (max 10.0 points): Has ideas.\n- \"Grammar\" (max 10.0 points)"));
  EXPECT_TRUE(contains(prompt, "\nTotal possible points: 40.0\n"));
  EXPECT_TRUE(contains(prompt, "\"total_possible\": 40.0,"));
  EXPECT_FALSE(contains(prompt, "THIS IS A PER-PAGE RUBRIC"));
  EXPECT_FALSE(contains(prompt, "The student's name"));

  const Json integers =
      Json::parse(R"({"criteria": [{"name": "A", "max_points": 10}, {"name": "B", "max_points": 5}]})");
  EXPECT_TRUE(contains(rubric_grading_prompt("x", integers, "", false), "\nTotal possible points: 15\n"));
}

// The same rubric and name are used for both prompts, so any difference comes from the last
// argument alone.
TEST(RubricPrompt, CorrectionsSwitchTheAskAndTheReplyMember) {
  const Json rubric = Json::parse(R"({"criteria": [{"name": "A", "max_points": 10}]})");
  const std::string with = rubric_grading_prompt("x", rubric, "Anna", true);
  const std::string without = rubric_grading_prompt("x", rubric, "Anna", false);
  EXPECT_TRUE(contains(with, "Also note up to 5 of the most important"));
  // The comma after the preceding member belongs to the corrections part. Without corrections that
  // member is the last one, and a comma left behind would make the sample reply invalid JSON.
  EXPECT_TRUE(contains(with, "or empty string if none>\",\n  \"corrections\": [\n    {\"error\": "));
  EXPECT_FALSE(contains(without, "corrections"));
  EXPECT_TRUE(contains(without, "or empty string if none>\"\n}\n"));
  EXPECT_TRUE(text::ends_with(with, "  ]\n}\n"));
  EXPECT_TRUE(contains(with, "The student's name on the page appears to be: Anna\nHere is the student's writing"));
  // An empty exam section leaves its empty line; the hint sits where it belongs.
  EXPECT_TRUE(contains(without, "\"\"\"\nx\n\"\"\"\n\nGrade it against this rubric:"));
  EXPECT_TRUE(contains(without, "Total possible points: 10\n\n" + std::string(DONT_OVERTHINK_HINT) + "\n\nRespond"));
}

// Page 1 has just "Writing Quality", which takes all 50 points. Page 2 shares its 50 by weight: 50
// * 20 / 30 = 33.33 and 50 * 10 / 30 = 16.67, rounded to two decimals and still adding up to 50.
TEST(RubricPrompt, PerPageRubricSpreadsCriteriaOverThePages) {
  const Json expanded = documents(expand_per_page_criteria(per_page_rubric()));
  // ASSERT rather than EXPECT, because the lines below index the array up to 2 and must not run on
  // a shorter one.
  ASSERT_EQ(expanded.size(), 3u);  // "Extra" sits on a page the rubric doesn't have
  EXPECT_EQ(expanded[0]["name"], "Writing Quality \u2014 Page 1");
  EXPECT_EQ(expanded[0]["max_points"], 50.0);
  EXPECT_EQ(expanded[1]["name"], "Writing Quality \u2014 Page 2");
  EXPECT_EQ(expanded[1]["max_points"], 33.33);
  EXPECT_EQ(expanded[2]["name"], "Task \u2014 Page 2");
  EXPECT_EQ(expanded[2]["max_points"], 16.67);
  EXPECT_EQ(expanded[2]["description"], "Answers the prompt.");
  EXPECT_EQ(expanded[2]["page"], 2);

  // The rubric is passed in unexpanded, so this also shows that rubric_grading_prompt does the
  // expansion itself. Each page gets its own block whose heading names the marker that stands
  // above that page's text in the transcription.
  const std::string prompt = rubric_grading_prompt("--- Page 1 ---\nHi", per_page_rubric(), "", false);
  EXPECT_TRUE(contains(prompt,
                       "PAGE 1 \u2014 score these ONLY from the text under \"--- Page 1 ---\" (50 points)\n"
                       "- \"Writing Quality \u2014 Page 1\" (max 50 points): Clear sentences.\n\n"
                       "PAGE 2 \u2014 score these ONLY from the text under \"--- Page 2 ---\" (50 points)\n"
                       "- \"Writing Quality \u2014 Page 2\" (max 33.33 points): Clear sentences.\n"
                       "- \"Task \u2014 Page 2\" (max 16.67 points): Answers the prompt.\n"));
  EXPECT_FALSE(contains(prompt, "Extra"));
  // This summary and the block headings write whole values without a fraction, whereas the total
  // line below has "100.0", since the expanded points are stored as floating-point numbers.
  EXPECT_TRUE(contains(prompt, "\n  Page 1 = 50 points  Page 2 = 50 points   ->   Total 100 points\n"));
  EXPECT_TRUE(contains(prompt, "Total possible points: 100.0\n\nTHIS IS A PER-PAGE RUBRIC."));
  EXPECT_TRUE(contains(prompt, "judged across the whole submission as normal.\n\n" + std::string(DONT_OVERTHINK_HINT)));
}

// Without page_points there is nothing to split, so the criteria come back unchanged and keep
// their own points. They are still grouped by page. Page 0 and a page that isn't a number, here
// "one", both land in the ANY PAGE block, which comes last even though "Style" is first in the
// rubric. Inside the block the stored order holds: 4 + 5 = 9 points, and 6 more from page 2 make
// 15.
TEST(RubricPrompt, PerPageRubricWithoutPageValuesListsAnyPageLast) {
  const Json rubric = Json::parse(R"({"per_page_scoring": true, "criteria": [
      {"name": "Style", "max_points": 4, "description": "d", "page": 0},
      {"name": "Q2", "max_points": 6, "description": "d", "page": 2},
      {"name": "Q1", "max_points": 5, "description": "d", "page": "one"}]})");
  EXPECT_EQ(documents(expand_per_page_criteria(rubric)), rubric["criteria"]);
  const std::string prompt = rubric_grading_prompt("x", rubric, "", false);
  EXPECT_TRUE(contains(prompt,
                       "PAGE 2 \u2014 score these ONLY from the text under \"--- Page 2 ---\" (6 points)\n"
                       "- \"Q2\" (max 6 points): d\n\n"
                       "ANY PAGE \u2014 judge these from the submission as a whole (9 points)\n"
                       "- \"Style\" (max 4 points): d\n- \"Q1\" (max 5 points): d\n"));
  EXPECT_TRUE(contains(prompt, "\n  Page 2 = 6 points   Any page = 9 points   ->   Total 15 points\n"));
}

// The rubric, the transcription and the name all contain the template's own placeholder names. If
// they were filled in one after another over the growing text, a later step would replace what an
// earlier one had inserted, and a student writing "{total}" would see it turn into a number.
TEST(RubricPrompt, FilledTextIsNeverReadAsPlaceholders) {
  const Json rubric =
      Json::parse(R"({"criteria": [{"name": "{total}", "max_points": 10, "description": "{transcription}"}]})");
  const std::string prompt = rubric_grading_prompt("I wrote {criteria_block} and {total}.", rubric, "{who}", false);
  EXPECT_TRUE(contains(prompt, "\nI wrote {criteria_block} and {total}.\n"));
  EXPECT_TRUE(contains(prompt, "- \"{total}\" (max 10 points): {transcription}\n"));
  EXPECT_TRUE(contains(prompt, "appears to be: {who}\n"));
}

TEST(ExamDocumentSection, QuotesTheDocumentAndCutsLongOnesAtCharacters) {
  // Text made up only of white space counts as no document, the same as a missing member, so no
  // heading is left standing over an empty quotation.
  EXPECT_EQ(section_of(Json::parse(R"({"exam_document_text": "  \n "})")), "");
  EXPECT_EQ(section_of(Json::object()), "");

  const std::string section = section_of(Json{{"exam_document_text", "  Q1. Name a city.\n"}});
  EXPECT_TRUE(text::starts_with(section, "\nHere is the exact exam/test document the student was given"));
  EXPECT_TRUE(text::ends_with(section, "\n\n\"\"\"\nQ1. Name a city.\n\"\"\"\n"));

  // One character over the limit of 12000. Each character takes three bytes, so a limit counted in
  // bytes would cut after a third of the text, or in the middle of a character.
  std::string long_text;
  for (int i = 0; i < 12001; ++i) long_text += "\xE9\xA2\x98";  // 题
  const std::string cut = section_of(Json{{"exam_document_text", long_text}});
  EXPECT_TRUE(contains(
      cut, "\"\"\"\n" + text::left(long_text, 12000) + "\n[... exam document truncated for length ...]\n\"\"\"\n"));
  // The limit itself still fits: a document of 12000 characters is quoted whole, without the
  // truncation note.
  const std::string exact = section_of(Json{{"exam_document_text", text::left(long_text, 12000)}});
  EXPECT_FALSE(contains(exact, "truncated"));

  // The section goes between the student's writing and the rubric. It brings its own leading
  // newline, so a single blank line separates it from the closing quotes.
  const Json rubric = {{"criteria", Json::array({{{"name", "A"}, {"max_points", 1}}})},
                       {"exam_document_text", "Q1. Name a city."}};
  EXPECT_TRUE(contains(rubric_grading_prompt("x", rubric, "", false),
                       "\"\"\"\nx\n\"\"\"\n\nHere is the exact exam/test document"));
}

// The second question's section has spaces around it and must not open a second "Part 1: Reading"
// heading. The last two questions cover the fallbacks: without a type and strategy a question is a
// short answer matched by meaning, an unknown type is printed as stored, and a missing number
// becomes "?". The last question has no section and follows on without a heading of its own.
TEST(AnswerKeyPrompt, KeyBlockWritesSectionsTagsAndPoints) {
  const Json key = Json::parse(R"({"questions": [
      {"number": "1", "answer": "B", "max_points": 1, "section": "Part 1: Reading", "question_type": "multiple_choice", "match_strategy": "exact"},
      {"number": "2", "answer": "Paris", "max_points": 2, "section": " Part 1: Reading ", "question_type": "short_answer", "match_strategy": "idea"},
      {"number": "3", "answer": "went", "max_points": 0, "section": "Part 2"},
      {"answer": "x", "max_points": 2.5, "question_type": "essay_type"}]})");
  const AnswerKeyBlock block = answer_key_block(key);
  EXPECT_EQ(block.text,
            "\nPart 1: Reading\n"
            "- Question 1 [EXACT MATCH \u2014 Multiple choice]: correct answer is \"B\" (1 pts)\n"
            "- Question 2 [MEANING MATCH \u2014 Short / open answer]: correct answer is \"Paris\" (2 pts)\n"
            "\nPart 2\n"
            "- Question 3 [MEANING MATCH \u2014 Short / open answer]: correct answer is \"went\" (1 pts)\n"
            "- Question ? [MEANING MATCH \u2014 essay_type]: correct answer is \"x\" (2.5 pts)");
  // Question 3 stores 0 points but is written and counted as 1, so the total is 1 + 2 + 1 + 2.5 =
  // 6.5. The total has to use the same substituted value as the printed lines, or the points in
  // the prompt wouldn't add up.
  EXPECT_DOUBLE_EQ(block.total, 6.5);
  const std::string prompt = answer_key_grading_prompt("1. B", key, "", true);
  // The block opens with the newline that precedes its first section heading, which accounts for
  // the additional empty line here.
  EXPECT_TRUE(contains(prompt, "Here is the answer key:\n\n\nPart 1: Reading\n"));
  EXPECT_TRUE(contains(prompt, "(2.5 pts)\n\nTotal possible points: 6.5\n\nFind the student's answer"));
  EXPECT_TRUE(contains(prompt, "\"total_possible\": 6.5,"));
  EXPECT_TRUE(contains(prompt, "For every question the student didn't get full credit on"));
  EXPECT_TRUE(contains(prompt, "or empty string if none>\",\n  \"corrections\": [\n"));
  EXPECT_FALSE(contains(answer_key_grading_prompt("1. B", key, "", false), "corrections"));
}

TEST(DirectPrompt, PagesLineLabelsAndScope) {
  // "Form" has no max_points and is listed with 0, so it adds nothing to the total. Unlike
  // rubric_grading_prompt, this prompt writes the stored 10.0 as "10".
  const Json rubric = Json::parse(R"({"criteria": [{"name": "Ideas", "max_points": 10.0, "description": "d"},
                                                   {"name": "Form", "description": "e"}]})");
  const std::string one = direct_grading_prompt(rubric, 1, "", false, false);
  EXPECT_TRUE(text::starts_with(
      one,
      "You are marking a handwritten student paper. 1 page of ONE student's paper is attached, in order.\n\n"
      "MARKS ALREADY ON THE PAPER\n"));
  // With a single page there is nothing to tell apart, so the instruction to label pages is left
  // out; the three-page prompt below has it.
  EXPECT_FALSE(contains(one, "Label each page"));
  EXPECT_TRUE(contains(one,
                       "- \"Ideas\" (max 10 points): d\n- \"Form\" (max 0 points): e\n\nTotal possible points: 10\n"
                       "Judge every criterion across the whole submission.\n"));
  EXPECT_FALSE(contains(one, "corrections"));
  EXPECT_TRUE(contains(one, "the sum.\n\n" + std::string(DONT_OVERTHINK_HINT) + "\n\nAnswer with ONLY"));

  // The last two arguments are switched on together here: the first limits the transcription to
  // handwriting, the second asks for corrections. The prompt above has both off and no name, so
  // its opening goes straight on to the marks section.
  const std::string three = direct_grading_prompt(rubric, 3, "Anna", true, true);
  EXPECT_TRUE(contains(three,
                       "3 pages of ONE student's paper are attached, in order \u2014 page 1 first, then page 3.\n"
                       "This paper belongs to Anna.\n\nMARKS"));
  EXPECT_TRUE(contains(three, "\nLabel each page in the transcription as '--- Page N ---'.\n\nSTEP 2"));
  EXPECT_TRUE(contains(three, "\nTranscribe ONLY what the student wrote by hand."));
  EXPECT_TRUE(contains(three, "the sum.\n\nAlso list up to 5 of the errors most worth showing this student"));
  EXPECT_TRUE(text::ends_with(
      three, "\"error\": \"<the text as the student wrote it>\", \"correction\": \"<the fix>\"}\n  ]\n}\n"));

  // Per-page rubrics are expanded here as well, hence 33.33 for page 2. The total is written as
  // "100", and the sentence about scope changes from the whole submission to each criterion's own
  // page.
  const std::string per_page = direct_grading_prompt(per_page_rubric(), 2, "", false, false);
  EXPECT_TRUE(contains(per_page, "(max 33.33 points)"));
  EXPECT_TRUE(contains(per_page, "Total possible points: 100\nEach criterion is scored ONLY from its own page."));
}

// The flag changes what is to be copied: handwriting alone, or printed text too. The endings are
// checked because nothing may follow the description of the wanted answer; the identity prompt
// closes with its three labelled lines, where NONE stands for a name or class that isn't there.
TEST(TranscriptionPrompt, ScopeAndIdentityFields) {
  EXPECT_TRUE(text::starts_with(transcription_prompt(true), "Transcribe ONLY the student's HANDWRITTEN text."));
  const std::string all = transcription_prompt(false);
  EXPECT_TRUE(text::starts_with(all,
                                "Transcribe all the handwritten or printed text in this image as accurately as "
                                "you can.\n\n" +
                                    std::string(DONT_OVERTHINK_HINT) + " Make a single best-effort"));
  EXPECT_TRUE(text::ends_with(all, "just the transcription itself."));
  const std::string identity = identity_prompt();
  EXPECT_TRUE(
      contains(identity, "\n\n" + std::string(DONT_OVERTHINK_HINT) + "\n\nRespond with ONLY these three lines"));
  EXPECT_TRUE(text::ends_with(identity,
                              "NAME: <the name(s) exactly as written, or NONE>\n"
                              "CLASS: <the class exactly as written, or NONE>\nHEADER: <yes or no>"));
}

}  // namespace
}  // namespace penrova
