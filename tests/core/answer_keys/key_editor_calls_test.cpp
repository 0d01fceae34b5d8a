// The answer-key editor's slow calls: which reader an import takes and why,
// generation from a blank Word test, and the answered copy read back.
#include <gtest/gtest.h>

#include <tuple>

#include "core/grading/ai_fixture.h"
#include "penrova/answer_keys/key_editor_calls.h"
#include "penrova/answer_keys/key_editor_rules.h"

namespace penrova::testing {
namespace {

using key_editor::KeyContents;

std::string p(const std::string& text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

class KeyEditorCallsTest : public AiGradingTest {
 protected:
  std::filesystem::path word(const std::string& name, const std::string& body) {
    const auto path = dir_.path() / name;
    spit(path, docx_with_body(body));
    return path;
  }
  std::filesystem::path answer_key_docx() {
    return word("key.docx", p("Science Quiz") + p("1. B") + p("2. photosynthesis (2 pts)"));
  }
};

TEST_F(KeyEditorCallsTest, ImportUsesTheServiceWhenItCanAndSaysWhyWhenItCannot) {
  const auto path = answer_key_docx();
  fake_.push(FakeReply::completion(R"({"name": "From AI", "questions": [{"number": "1", "answer": "B"}]})"));
  const auto by_ai = key_editor::import_answer_key_document(path, "sk-test", "m", "DeepSeek");
  ASSERT_TRUE(by_ai.draft);
  EXPECT_EQ(by_ai.draft->name, "From AI");
  EXPECT_FALSE(by_ai.fallback_reason);
  ASSERT_EQ(fake_.requests().size(), 1u);
  EXPECT_NE(fake_.requests()[0].prompt().find("1. B\n2. photosynthesis (2 pts)"), std::string::npos);

  const auto no_key = key_editor::import_answer_key_document(path, "", "m", "DeepSeek");
  ASSERT_TRUE(no_key.draft);
  EXPECT_EQ(no_key.fallback_reason, "no DeepSeek API key is set in Settings");
  EXPECT_EQ(no_key.draft->name, "Science Quiz");
  ASSERT_EQ(no_key.draft->questions.size(), 2u);
  EXPECT_EQ(no_key.draft->questions[1].max_points(), 2.0);
  EXPECT_EQ(fake_.requests().size(), 1u);

  fake_.push(FakeReply::completion(R"({"questions": []})"));
  const auto failed = key_editor::import_answer_key_document(path, "sk-test", "m", "DeepSeek");
  ASSERT_TRUE(failed.draft);
  EXPECT_EQ(failed.fallback_reason, "The model didn't find any usable questions in that document.");

  const auto not_word = dir_.path() / "not.docx";
  spit(not_word, "plain text");
  const auto broken = key_editor::import_answer_key_document(not_word, "", "m", "DeepSeek");
  EXPECT_FALSE(broken.draft);
  ASSERT_TRUE(broken.error);
}

TEST_F(KeyEditorCallsTest, GenerationReadsTheTestThenAsksTheModel) {
  const auto test = word("blank.docx", p("1. Capital of France?") + p("2. 3 x 4 = ?"));
  fake_.push(FakeReply::completion(
      R"({"name": "Blank", "questions": [{"number": "1", "answer": "Paris", "confidence": "high"}]})"));
  const auto generated = key_editor::generate_from_test(test, "sk-test", "m");
  ASSERT_TRUE(generated.draft) << generated.error.value_or("");
  EXPECT_TRUE(generated.draft->generated);
  EXPECT_NE(fake_.requests().at(0).prompt().find("\"\"\"\n1. Capital of France?\n2. 3 x 4 = ?\n\"\"\""),
            std::string::npos);

  fake_.push(FakeReply::error(401, "bad key", "authentication_error"));
  const auto refused = key_editor::generate_from_test(test, "sk-bad", "m");
  EXPECT_FALSE(refused.draft);
  ASSERT_TRUE(refused.error);
  EXPECT_FALSE(refused.error->starts_with("Unexpected error"));
}

TEST_F(KeyEditorCallsTest, ExportWritesTheAnswersIntoACopy) {
  const auto test = word("blank.docx", p("1. Capital of France?") + p("2. Name a gas.") + p("3b. Explain."));
  KeyContents c = key_editor::new_key_contents();
  c.rows.resize(3);
  for (const auto& [i, number, answer] :
       {std::tuple<std::size_t, const char*, const char*>{0, "1", "Paris"}, {1, "3B.", "Because"}, {2, "9", "x"}}) {
    c.rows[i].number = number;
    c.rows[i].answer = answer;
  }
  c.extras = {{"3b", {"", "it is so"}}};
  const auto out = dir_.path() / "out.docx";
  const auto written = key_editor::export_answered_copy(test, key_editor::answered_questions(c), out);
  ASSERT_FALSE(written.error) << *written.error;
  EXPECT_EQ(written.result.placed, 2);
  EXPECT_EQ(written.result.total, 3);
  EXPECT_EQ(written.result.unplaced, std::vector<std::string>{"9"});

  const std::string script = "import docx,sys\nfor p in docx.Document(sys.argv[1]).paragraphs: print(p.text)";
  const auto [status, text] = run_command(system_python() + " -c " + shell_quote(script) + " " + shell_quote(out));
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("Paris"), std::string::npos) << text;
  EXPECT_NE(text.find("Because \u2014 it is so"), std::string::npos) << text;

  const auto gone = key_editor::export_answered_copy(dir_.path() / "missing.docx", key_editor::answered_questions(c),
                                                     dir_.path() / "o2.docx");
  EXPECT_TRUE(gone.error);
}

}  // namespace
}  // namespace penrova::testing
