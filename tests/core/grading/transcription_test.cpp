// Transcription and identity reading over the wire: request shape, the larger
// second budget after an exhausted one, and how identity replies are read.
#include <gtest/gtest.h>

#include "core/grading/ai_fixture.h"
#include "penrova/grading/transcription.h"

namespace penrova::testing {
namespace {

using TranscriptionTest = AiGradingTest;

// Pins the whole request: one user message whose content holds the image first and the prompt text
// second.
TEST_F(TranscriptionTest, SendsImageThenPromptAndTrimsTheReply) {
  const auto page = pages(1);
  fake_.push(FakeReply::completion("\n  I [crossed out: goed] went home.  \n"));
  // Only the blanks around the reply are trimmed; the bracketed note about crossed-out words
  // stays. The flag passed as true is the one given to transcription_prompt below.
  EXPECT_EQ(transcribe_image(page[0], "sk-test", "vision-1", true), "I [crossed out: goed] went home.");

  const auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const Json& body = requests[0].json;
  EXPECT_EQ(requests[0].path, "/v1/chat/completions");
  EXPECT_EQ(body["model"], "vision-1");
  EXPECT_EQ(budget(requests[0]), TRANSCRIBE_BUDGET);
  ASSERT_EQ(body["messages"].size(), 1u);
  EXPECT_EQ(body["messages"][0]["role"], "user");
  const Json& content = body["messages"][0]["content"];
  ASSERT_EQ(content.size(), 2u);
  EXPECT_EQ(content[0]["type"], "image_url");
  EXPECT_EQ(requests[0].image_urls(), data_urls(page));
  EXPECT_EQ(content[1]["type"], "text");
  EXPECT_EQ(content[1]["text"], transcription_prompt(true));
}

// The budgets are written out as numbers, so a change to either the first or the second one shows
// up here.
struct RetryCase {
  const char* what;
  bool identity;
  int first_budget;
  int second_budget;
};

TEST_F(TranscriptionTest, ExhaustedBudgetIsRetriedOnceWithMoreRoom) {
  const RetryCase cases[] = {
      {"transcription", false, 8000, 16000},
      {"identity", true, 4000, 12000},
  };
  const auto page = pages(1);
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.clear();
    fake_.push(out_of_budget());
    // One reply serves both rows: transcription returns it word for word, while identity reading
    // picks the fields out of it.
    fake_.push(FakeReply::completion("NAME: Anna\nCLASS: 7B\nHEADER: yes"));
    if (c.identity) {
      const Json identity = detect_student_identity(page[0], "sk-test", "m");
      EXPECT_EQ(identity["name"], "Anna");
    } else {
      EXPECT_EQ(transcribe_image(page[0], "sk-test", "m"), "NAME: Anna\nCLASS: 7B\nHEADER: yes");
    }
    const auto requests = fake_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(budget(requests[0]), c.first_budget);
    EXPECT_EQ(budget(requests[1]), c.second_budget);
    // The second request is the same page and prompt, only with more room.
    EXPECT_EQ(requests[1].json["messages"], requests[0].json["messages"]);
  }
}

TEST_F(TranscriptionTest, SecondExhaustionIsFinalAndOtherFailuresAreNotRetried) {
  const auto page = pages(1);
  fake_.push(out_of_budget());
  // The second reply is blank and also stopped by "length", but it carries its own words. Finding
  // them in the message shows that the error thrown is the second one.
  fake_.push(FakeReply::completion("   ", "length", "second thoughts"));
  try {
    transcribe_image(page[0], "sk-test", "m");
    FAIL() << "expected a failure";
  } catch (const GradingError& error) {
    // The final error is still recognised as an exhausted budget after the retry.
    EXPECT_TRUE(budget_exhausted(error));
    EXPECT_NE(std::string(error.what()).find("second thoughts"), std::string::npos);  // the second failure
  }
  EXPECT_EQ(fake_.request_count(), 2u);

  // Clearing resets the count, so the 1 below belongs to the rejected key alone and shows that it
  // was not tried again.
  fake_.clear();
  fake_.push(FakeReply::error(401, "invalid key"));
  EXPECT_THROW(detect_student_identity(page[0], "sk-bad", "m"), PermanentGradingError);
  EXPECT_EQ(fake_.request_count(), 1u);
}

struct IdentityCase {
  const char* reply;
  const char* name;
  const char* class_hint;
  bool has_header;
};

TEST(IdentityReply, ReadsLabelledBareAndMalformedReplies) {
  // Labels match in any case, quotes are stripped, NONE reads as empty and the last NAME wins. A
  // reply with no label at all is taken as the name, but stray words beside a label are not.
  // Without a clear yes or no, has_header follows from whether a name or class was found: "maybe"
  // with the name New gives true, and NONE for both gives false.
  const IdentityCase cases[] = {
      {"NAME: Anna \xE7\x8E\x8B\xE8\x8A\xB3\nCLASS: 11.5\nHEADER: yes", "Anna \xE7\x8E\x8B\xE8\x8A\xB3", "11.5", true},
      {"Anna", "Anna", "", true},
      {"NAME: none\nCLASS: NONE\nHEADER: no", "", "", false},
      {"NAME: NONE\nCLASS: NONE", "", "", false},
      {"Name: \"Li Wei\"", "Li Wei", "", true},
      {"  \"NAME: Bo\"  \r\nclass:  \"9A\" \r\nheader: \"No\"", "Bo", "9A", false},
      {"NAME: Old\nNAME: New\nHEADER: maybe", "New", "", true},
      {"HEADER: yes", "", "", true},
      {"", "", "", false},
      {"CLASS: 3\nSome stray words", "", "3", true},
  };
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.reply);
    const Json identity = parse_identity_reply(c.reply);
    EXPECT_EQ(identity["name"], c.name);
    EXPECT_EQ(identity["class_hint"], c.class_hint);
    EXPECT_EQ(identity["has_header"], c.has_header);
  }
}

TEST_F(TranscriptionTest, DetectsIdentityAndNameFromThePage) {
  const auto page = pages(1);
  fake_.push(FakeReply::completion("NAME: Anna Li\nCLASS: 7B\nHEADER: yes"));
  const Json identity = detect_student_identity(page[0], "sk-test", "m");
  // Comparing the whole object also rules out extra members and a has_header stored as text.
  EXPECT_EQ(identity, Json::parse(R"({"name": "Anna Li", "class_hint": "7B", "has_header": true})"));
  const auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(budget(requests[0]), IDENTITY_BUDGET);
  EXPECT_EQ(requests[0].prompt(), identity_prompt());
  EXPECT_EQ(requests[0].image_urls(), data_urls(page));

  // The name alone is returned, so NONE gives an empty string even though a class and a header
  // were found.
  fake_.push(FakeReply::completion("NAME: NONE\nCLASS: 7B\nHEADER: yes"));
  EXPECT_EQ(detect_student_name(page[0], "sk-test", "m"), "");
}

}  // namespace
}  // namespace penrova::testing
