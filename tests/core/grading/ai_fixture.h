// A scripted fake AI service the real model client is pointed at, plus page
// files and reply builders for the grading tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/lib/fake_ai_service.h"
#include "penrova/ai/model_client.h"
#include "penrova/foundation/json_io.h"
#include "support/test_support.h"

namespace penrova::testing {

class AiGradingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_base_url(fake_.base_url());
    reset_clients();
    set_retry_backoff_for_tests(std::chrono::milliseconds(0));
  }
  void TearDown() override {
    reset_client_timing_for_tests();
    set_base_url("");
    reset_clients();
  }

  /// Page files whose bytes differ, so each page's data URL is recognisable.
  std::vector<std::filesystem::path> pages(int count) {
    std::vector<std::filesystem::path> paths;
    for (int i = 1; i <= count; ++i) {
      paths.push_back(dir_.path() / ("page" + std::to_string(i) + ".png"));
      spit(paths.back(), "not really a png, page " + std::to_string(i));
    }
    return paths;
  }

  static std::vector<std::string> data_urls(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> urls;
    for (const auto& p : paths) urls.push_back(image_to_data_url(p));
    return urls;
  }

  /// A reply that used the whole budget thinking and wrote nothing.
  static FakeReply out_of_budget() { return FakeReply::completion("", "length", "Let me think again..."); }

  /// A grading reply with one criterion.
  static FakeReply grading_reply(double awarded, double possible, const Json& extra = Json::object()) {
    Json body = {
        {"criteria_scores",
         Json::array(
             {{{"name", "Ideas"}, {"points_awarded", awarded}, {"max_points", possible}, {"feedback", "Fine."}}})},
        {"total_awarded", awarded},
        {"total_possible", possible},
        {"overall_feedback", "Well done."},
        {"flags", ""}};
    for (const auto& [key, value] : extra.items()) body[key] = value;
    return FakeReply::completion(body.dump());
  }

  static int budget(const RecordedRequest& request) { return request.json.value("max_tokens", -1); }
  static bool is_text_only(const RecordedRequest& request) {
    return request.json["messages"][0]["content"].is_string();
  }

  FakeAiService fake_;
  TempDir dir_;
};

}  // namespace penrova::testing
