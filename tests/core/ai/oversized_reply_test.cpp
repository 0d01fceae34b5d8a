// Replies built to exhaust the client: a compressed body that inflates far
// past any real answer, and one nested deeper than any reader's stack.
#include <gtest/gtest.h>

#include <string>

#include "core/ai/client_fixture.h"
#include "penrova/ai/reply_reader.h"

namespace penrova {
namespace {

using namespace client_tests;

std::string completion_body(const std::string& content) {
  return R"({"choices":[{"finish_reason":"stop","message":{"role":"assistant","content":")" + content + R"("}}]})";
}

TEST_F(ModelClientTest, CompressedRepliesAreReadWithinTheirBound) {
  fake.push(FakeReply::gzipped(200, completion_body("Total: 8/10")));
  const Outcome small = call(text_messages("p"));
  ASSERT_EQ(small.kind, Kind::none) << small.message;
  EXPECT_EQ(small.reply, "Total: 8/10");

  // About 50 KB on the wire, 40 MB once inflated.
  fake.push(FakeReply::gzipped(200, completion_body(std::string(40u * 1024 * 1024, 'a'))));
  const Outcome bomb = call(text_messages("p"));
  EXPECT_EQ(bomb.kind, Kind::permanent);
  EXPECT_EQ(bomb.message,
            "The AI service sent back a reply of more than 32 MB, far larger than any answer to this request, so it "
            "was stopped rather than read. Check the address in Settings; if it is right, try again later.");
  EXPECT_EQ(fake.request_count(), 2u) << "an oversized reply is not fetched again";
}

TEST_F(ModelClientTest, DeeplyNestedRepliesAreRefusedNotFollowed) {
  const std::string deep = std::string(80000, '[') + std::string(80000, ']');
  fake.push(FakeReply::raw(200, deep));
  const Outcome reply = call(text_messages("p"));
  EXPECT_EQ(reply.kind, Kind::base);
  EXPECT_EQ(reply.message, "The AI service API error: the reply was not valid JSON");

  // The same nesting inside the model's answer, and in an error body.
  fake.push(FakeReply::raw(200, completion_body(deep)));
  const Outcome answer = call(text_messages("p"));
  ASSERT_EQ(answer.kind, Kind::none) << answer.message;
  EXPECT_THROW(read_grading_reply(answer.reply), GradingError);
  // A refusal is read for the service's own words (a 400 is sent once more
  // without the temperature), a 404 for whether it names the model.
  const std::string error = R"({"error": {"message": "bad", "x": )" + deep + "}}";
  fake.push(FakeReply::raw(400, error));
  fake.push(FakeReply::raw(400, error));
  const Outcome refused = call(text_messages("p"));
  EXPECT_EQ(refused.kind, Kind::permanent);
  EXPECT_TRUE(refused.message.starts_with("The AI service refused this request (400): {\"error\"")) << refused.message;
  fake.push(FakeReply::raw(404, error));
  EXPECT_EQ(call(text_messages("p")).kind, Kind::permanent);
}

}  // namespace
}  // namespace penrova
