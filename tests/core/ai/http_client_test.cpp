// The shared HTTP layer: what a caller gets back when no reply arrives, and
// the encoding of query values.
#include <gtest/gtest.h>

#include "fakes/lib/fake_ai_service.h"
#include "penrova/foundation/text.h"
#include "penrova/http/http_client.h"

namespace penrova::http {
namespace {

using namespace std::chrono_literals;

// Runs the HTTP layer against a fake service on a local port and checks what the caller gets back.
// Replies queued with push() are used up in the order they were pushed, and with nothing queued
// the fake answers with its default completion. Requests go through a Session held by the test or
// through the free perform(). Both report network failures inside the Result, while a network
// library that cannot be loaded is thrown instead. url_encode is checked by itself, without a
// server.
TEST(HttpClient, ReportsWhyNoReplyArrived) {
  penrova::testing::FakeAiService fake;
  fake.push(penrova::testing::FakeReply::hang());
  fake.push(penrova::testing::FakeReply::drop());
  Request request;
  request.method = "POST";
  request.url = fake.base_url() + "/chat/completions";
  request.body = "{}";
  // The hanging reply ends only when this limit runs out, so it also decides how long the test
  // waits.
  request.timeout = 200ms;

  Session session;
  const Result hung = session.perform(request);
  EXPECT_EQ(hung.error, ErrorKind::timeout);
  // Status 0 means that no HTTP status was received, so error has to be looked at before status.
  EXPECT_EQ(hung.status, 0);
  EXPECT_FALSE(hung.ok());
  // The same Session is used again straight after a timeout: the failed transfer must neither
  // block the next one nor lend it its error kind.
  const Result dropped = session.perform(request);
  EXPECT_EQ(dropped.error, ErrorKind::connection);
  EXPECT_FALSE(dropped.error_text.empty());

  const Result answered = perform(request);  // the fake's default completion
  EXPECT_TRUE(answered.ok());
  EXPECT_EQ(answered.header("CONTENT-TYPE"), "application/json");
  fake.stop();

  EXPECT_EQ(perform(request).error, ErrorKind::connection);  // nothing listens any more
}

TEST(HttpClient, BoundsTheBodyAsDecodedNotAsSent) {
  penrova::testing::FakeAiService fake;
  const std::string body(10000, 'x');  // some 50 bytes once compressed
  Request request;
  request.method = "POST";
  request.url = fake.base_url() + "/chat/completions";
  request.body = "{}";
  // The limit is inclusive: a body of exactly 10000 bytes passes here, and 9999 below is one byte
  // too few.
  request.max_body_bytes = body.size();
  fake.push(penrova::testing::FakeReply::gzipped(200, body));
  const Result fits = perform(request);
  EXPECT_TRUE(fits.ok());
  EXPECT_EQ(fits.body, body);

  request.max_body_bytes = body.size() - 1;
  fake.push(penrova::testing::FakeReply::gzipped(200, body));
  const Result over = perform(request);
  EXPECT_EQ(over.error, ErrorKind::too_large);
  EXPECT_FALSE(over.ok());
  // No partial body is handed back, so a cut-off reply cannot be taken for a whole one.
  EXPECT_TRUE(over.body.empty());
  EXPECT_EQ(over.error_text, "the reply was larger than 9999 bytes");
}

TEST(HttpClient, ALargeBodyIsSentWithoutWaitingForAContinue) {
  penrova::testing::FakeAiService fake;
  Request request;
  request.method = "POST";
  request.url = fake.base_url() + "/chat/completions";
  request.headers = {{"Content-Type", "application/json"}};
  request.body = "{\"image\": \"" + std::string(2 << 20, 'A') + "\"}";  // a page image is over 1 MB
  ASSERT_TRUE(perform(request).ok());
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  // libcurl adds "Expect: 100-continue" to large POST bodies by itself and then pauses for the
  // server's go-ahead. Header names are compared in lower case because HTTP ignores their case.
  for (const auto& [name, value] : requests[0].headers) EXPECT_NE(penrova::text::lower(name), "expect") << value;
}

TEST(HttpClient, WithoutItsLibraryEveryRequestFailsWithTheTeachersMessage) {
#ifdef _WIN32
  GTEST_SKIP() << "libcurl is linked on Windows, not opened";
#else
  penrova::testing::FakeAiService fake;
  Request request;
  request.method = "POST";
  request.url = fake.base_url() + "/chat/completions";
  request.body = "{}";
  // A name no system has, and a library that is there but is not libcurl.
  const std::pair<const char*, const char*> cases[] = {{"libpenrova-no-such-curl.so.4", "libpenrova-no-such-curl.so.4"},
                                                       {"libm.so.6", "libm.so.6 has no curl_global_init"}};
  // The first name fails when the library is opened, the second opens but lacks the first function
  // looked up. The detail has to tell the two apart.
  for (const auto& [library, detail] : cases) {
    // The constructor stands outside the try block, so a bad library name must show only when a
    // request is performed.
    Session session(library);
    for (int attempt = 0; attempt < 2; ++attempt) {  // the second request fails the same way
      try {
        session.perform(request);
        ADD_FAILURE() << library << ": the request was made";
      } catch (const NetworkLibraryMissing& e) {
        EXPECT_EQ(e.kind(), FailureKind::service);
        const std::string message = e.what();
        EXPECT_TRUE(message.starts_with("The application's network library could not be loaded (")) << message;
        EXPECT_TRUE(message.ends_with("Reinstalling the application fixes this.")) << message;
        EXPECT_NE(message.find(detail), std::string::npos) << message;
      }
    }
  }
  EXPECT_EQ(fake.request_count(), 0u);
  EXPECT_TRUE(Session().perform(request).ok());  // the program's own libcurl is untouched
  EXPECT_EQ(fake.request_count(), 1u);
#endif
}

// Each byte outside letters, digits and "-_.~" becomes % and two upper-case hex digits, and a
// space becomes %20, not +. Encoding works on UTF-8 bytes, so each of the two Chinese characters
// gives three groups.
TEST(HttpClient, UrlEncodesQueryValues) {
  const std::pair<std::string, std::string> cases[] = {{"Hong Kong", "Hong%20Kong"},
                                                       {"a&b=c/d?", "a%26b%3Dc%2Fd%3F"},
                                                       {"北京", "%E5%8C%97%E4%BA%AC"},
                                                       {"safe-_.~09AZ", "safe-_.~09AZ"},
                                                       {"", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(url_encode(in), out) << in;
}

}  // namespace
}  // namespace penrova::http
