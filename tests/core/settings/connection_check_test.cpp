// "Test connection" against the local fake service: the typed fields go out
// as they are, and each failure comes back in the engine's own words.
#include <gtest/gtest.h>

#include "fakes/lib/fake_ai_service.h"
#include "penrova/ai/model_client.h"
#include "penrova/settings/ai_service.h"
#include "penrova/storage/config.h"
#include "support/test_support.h"

namespace penrova::settings {
namespace {

// Speeds up the model client for each test and gives it a fake service to talk to. The timing
// settings are global, so SetUp and TearDown have to stay a pair.
class ConnectionCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    set_retry_backoff_for_tests(std::chrono::milliseconds(1));
    // Caps a request that gets no answer at a second and a half, so a hang fails quickly.
    set_request_timeout_for_tests(std::chrono::milliseconds(1500));
  }
  void TearDown() override { reset_client_timing_for_tests(); }

  // Returns the message of the expected failure. If the check succeeds it records a test failure
  // and returns an empty string, so the caller's comparison fails too. Only GradingError is
  // caught; anything else reaches the test framework.
  std::string failure_of(const ConnectionTarget& target) {
    try {
      check_connection(target);
    } catch (const GradingError& e) {
      return e.what();
    }
    ADD_FAILURE() << "the check succeeded";
    return {};
  }

  testing::TempAppDir app_dir_;
  // Built anew for every test, as the whole fixture is, so queued replies do not carry over and
  // one test may stop the service without harming the next.
  testing::FakeAiService ai_;
};

TEST_F(ConnectionCheck, TheTargetIsBuiltFromTheTypedFields) {
  // The braces hold key, model and address in that order, and key and address are trimmed.
  const ConnectionTarget custom = connection_target(PROVIDER_CUSTOM, {" sk-x ", "", " http://h:1/v1 "});
  EXPECT_EQ(custom.base_url, "http://h:1/v1");
  EXPECT_EQ(custom.api_key, "sk-x");
  // A blank custom address becomes a marker value instead of an empty string; the check later
  // turns that marker into a message about the missing address.
  EXPECT_EQ(connection_target(PROVIDER_CUSTOM, {"", "", ""}).base_url, CUSTOM_ADDRESS_MISSING);
  // For a hosted service the typed address is ignored in favour of the provider table, and a blank
  // model falls back to the default.
  const ConnectionTarget grok = connection_target(PROVIDER_GROK, {"k", " ", "http://ignored"});
  EXPECT_EQ(grok.base_url, provider_info(PROVIDER_GROK).base_url);
  EXPECT_EQ(grok.model, "grok-4-fast-non-reasoning");
}

TEST_F(ConnectionCheck, ASuccessNamesTheModelAndLeavesTheEngineAlone) {
  // Gives the engine an address other than the fake service's, so the test can tell that the check
  // used its own target and left this one unchanged.
  set_base_url("http://127.0.0.1:9/v1");
  ai_.push(testing::FakeReply::completion("OK"));
  EXPECT_EQ(check_connection({ai_.base_url(), "sk-secret", "fake-vision"}), "Connected: fake-vision answered.");
  const auto requests = ai_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-secret");
  EXPECT_EQ(requests[0].json["model"], "fake-vision");
  EXPECT_EQ(requests[0].prompt(), CONNECTION_PROMPT);
  EXPECT_EQ(get_base_url(), "http://127.0.0.1:9/v1");  // the check does not repoint grading
  // The address is global, so it is cleared here before other tests run.
  set_base_url("");
}

TEST_F(ConnectionCheck, ABusyOrFailingServiceIsNotSaidToBeTriedAgain) {
  set_retry_backoff_for_tests(std::chrono::milliseconds(1));
  const struct {
    int status;
    std::string text;
  } cases[] = {
      {429,
       "The AI service answered, but it is rate-limiting this account right now (too many requests). Wait a "
       "minute, then press Test connection again. If it keeps happening while grading, lower \"Papers at a "
       "time\"."},
      {503,
       "The AI service answered with a server error (503). That's on their side, not your settings. Wait a few "
       "minutes, then press Test connection again; if it keeps happening, check the service's status page (or, "
       "for your own server, its log)."},
  };
  for (const auto& c : cases) {
    // Queues the error twice, so that a second attempt by the client meets the same answer.
    ai_.push(testing::FakeReply::error(c.status, "busy"));
    ai_.push(testing::FakeReply::error(c.status, "busy"));
    const std::string said = failure_of({ai_.base_url(), "sk-secret", "m"});
    EXPECT_EQ(said, c.text);
    EXPECT_EQ(said.find("trying again"), std::string::npos);
  }
  reset_client_timing_for_tests();
}

TEST_F(ConnectionCheck, FailuresAreTheEnginesOwnAndNeverHoldTheKey) {
  // The fake service repeats the key in its error text, which gives the search at the end of the
  // test something real to catch.
  ai_.push(testing::FakeReply::error(401, "Incorrect API key provided: sk-secret", "authentication_error"));
  const std::string rejected = failure_of({ai_.base_url(), "sk-secret", "m"});
  EXPECT_EQ(rejected, "The AI service rejected the API key. Double-check it in Settings.");

  // After the stop nothing listens at that address. Because it is a local one, the message points
  // to this computer's own server.
  ai_.stop();
  const std::string unreachable = failure_of({ai_.base_url(), "sk-secret", "m"});
  EXPECT_EQ(unreachable, "Couldn't reach the AI service at " + ai_.base_url() +
                             ". It runs on this computer: check that the server is running, then try again.");

  EXPECT_EQ(failure_of({CUSTOM_ADDRESS_MISSING, "sk-secret", "m"}),
            "No address set for the OpenAI-compatible service. Add it in Settings.");
  for (const std::string& message : {rejected, unreachable}) EXPECT_EQ(message.find("sk-secret"), std::string::npos);
}

}  // namespace
}  // namespace penrova::settings
