// The editor's background calls against the local fake AI service: the Word
// import preferring the service and falling back to the offline reader, and
// the failures each call turns into the teacher's message.
#include <gtest/gtest.h>

#include "fakes/lib/fake_ai_service.h"
#include "penrova/ai/model_client.h"
#include "penrova/rubrics/editor_calls.h"
#include "support/test_support.h"

namespace penrova {
namespace {

using testing::FakeReply;

// Wraps text in one Word paragraph. The text goes into the XML as it stands, so it must not hold
// characters such as & or <. The space attribute keeps blanks at the ends.
std::string p(const std::string& text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

class EditorCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_base_url(fake_.base_url());
    // Clients are reset after the address changes, so that none made for an earlier address is
    // used.
    reset_clients();
    // Retries wait no time, which keeps failing calls quick.
    set_retry_backoff_for_tests(std::chrono::milliseconds(0));
    rubric_docx_ = dir_.path() / "essay rubric.docx";
    testing::spit(rubric_docx_,
                  testing::docx_with_body(p("Essay Rubric") + p("Thesis clarity (10 points): a clear thesis") +
                                          p("Evidence (15 points): quotes explained")));
  }
  // Address, clients and timing are shared by the whole program, so they are put back for the
  // tests that follow.
  void TearDown() override {
    reset_client_timing_for_tests();
    set_base_url("");
    reset_clients();
  }

  testing::FakeAiService fake_;
  testing::TempDir dir_;
  std::filesystem::path rubric_docx_;
};

TEST_F(EditorCallsTest, ImportWithoutKeyUsesTheOfflineReader) {
  const RubricImport import = import_rubric_document(rubric_docx_, "", "m", "DeepSeek");
  ASSERT_TRUE(import.draft);
  EXPECT_FALSE(import.error);
  EXPECT_EQ(import.fallback_reason, "no DeepSeek API key is set in Settings");
  // The title line is no criterion, so three paragraphs give two. "Evidence (15 points): quotes
  // explained" yields the name "Evidence".
  ASSERT_EQ(import.draft->criteria.size(), 2u);
  EXPECT_EQ(import.draft->criteria[1].name, "Evidence");
  // Without a key the service is not contacted at all.
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(EditorCallsTest, ImportPrefersTheServiceAndFallsBackOnItsFailure) {
  fake_.push(FakeReply::completion(
      R"({"name": "From AI", "needs_review": true, "criteria": [{"name": "Voice", "description": "v", "max_points": 4}]})"));
  RubricImport import = import_rubric_document(rubric_docx_, "sk-test", "m", "DeepSeek");
  ASSERT_TRUE(import.draft);
  EXPECT_FALSE(import.fallback_reason);
  EXPECT_EQ(import.draft->name, "From AI");
  EXPECT_TRUE(import.draft->needs_review);
  ASSERT_EQ(fake_.requests().size(), 1u);
  // The document's own text must reach the service in the prompt.
  EXPECT_NE(fake_.requests()[0].prompt().find("Thesis clarity (10 points)"), std::string::npos);

  // Empties the fake before its next reply is queued, so the second import starts afresh.
  fake_.clear();
  fake_.push(FakeReply::error(401, "Authentication Fails, Your api key is invalid", "authentication_error"));
  import = import_rubric_document(rubric_docx_, "sk-bad", "m", "DeepSeek");
  ASSERT_TRUE(import.draft);
  ASSERT_TRUE(import.fallback_reason);
  EXPECT_EQ(*import.fallback_reason, "The AI service rejected the API key. Double-check it in Settings.");
  // Two criteria show that the draft came from the offline reader, since the service's draft had
  // one. The teacher gets both a draft and the reason.
  EXPECT_EQ(import.draft->criteria.size(), 2u);
}

TEST_F(EditorCallsTest, FilesThatHoldNoRubricFail) {
  const auto not_word = dir_.path() / "notes.docx";
  testing::spit(not_word, "plain text, not a zip");
  const auto empty = dir_.path() / "empty.docx";
  testing::spit(empty, testing::docx_with_body(p("")));
  // One file is no zip archive and the other is a readable document without text. Both give an
  // error and no draft.
  for (const auto& path : {not_word, empty}) {
    const RubricImport import = import_rubric_document(path, "", "m", "DeepSeek");
    EXPECT_FALSE(import.draft) << path;
    ASSERT_TRUE(import.error) << path;
    EXPECT_FALSE(import.error->empty());
  }
  const ExamDocumentRead read = read_exam_document(not_word, "", "m");
  ASSERT_TRUE(read.error);
  EXPECT_TRUE(read.text.empty());
}

TEST_F(EditorCallsTest, ExamDocumentTextAndName) {
  const ExamDocumentRead read = read_exam_document(rubric_docx_, "", "m");
  EXPECT_FALSE(read.error);
  // The name comes without its folder.
  EXPECT_EQ(read.filename, "essay rubric.docx");
  EXPECT_NE(read.text.find("Evidence (15 points)"), std::string::npos);
}

TEST_F(EditorCallsTest, SuggestionFailuresBecomeMessages) {
  // The request succeeds but its content is not JSON. The failure comes back inside the reply and
  // is not thrown.
  fake_.push(FakeReply::completion("no JSON here"));
  const SuggestionReply reply = ask_for_suggestions(RubricDraft{}, "sk-test", "m", {});
  EXPECT_TRUE(reply.suggestions.empty());
  ASSERT_TRUE(reply.error);
  EXPECT_NE(reply.error->find("Couldn't parse the model's response as JSON"), std::string::npos) << *reply.error;
}

}  // namespace
}  // namespace penrova
