// The model client's tests share one fixture: the fake service as the active
// base URL, no back-off, and the outcome of a call sorted by failure kind.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fakes/lib/fake_ai_service.h"
#include "penrova/ai/model_client.h"
#include "support/test_support.h"

namespace penrova::client_tests {

using penrova::testing::FakeAiService;
using penrova::testing::FakeReply;
using namespace std::chrono_literals;

enum class Kind { none, base, transient, permanent, other };

struct Outcome {
  Kind kind = Kind::none;
  std::string message;
  std::string reply;
};

inline Outcome call(const Json& messages, const std::string& key = "sk-test-1234",
                    const std::string& model = "vision-1", int budget = 8000) {
  Outcome out;
  try {
    out.reply = call_model(messages, key, model, budget);
  } catch (const PermanentGradingError& e) {
    out = {Kind::permanent, e.what(), ""};
  } catch (const TransientGradingError& e) {
    out = {Kind::transient, e.what(), ""};
  } catch (const GradingError& e) {
    out = {Kind::base, e.what(), ""};
  } catch (const std::exception& e) {
    out = {Kind::other, e.what(), ""};
  }
  return out;
}

class ModelClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_base_url(fake.base_url());
    set_retry_backoff_for_tests(0ms);
    set_request_timeout_for_tests(5s);
  }
  void TearDown() override {
    fake.stop();
    reset_client_timing_for_tests();
    set_base_url("");
  }

  penrova::testing::TempAppDir app_dir;
  FakeAiService fake;
};

}  // namespace penrova::client_tests
