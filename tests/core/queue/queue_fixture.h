// Shared set-up of the queue tests: a fresh application directory, the fake
// AI service answering like a model that grades, and a manager wired to a
// configuration holder the way the main window wires it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "fakes/lib/fake_ai_service.h"
#include "penrova/ai/model_client.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/queue/queue_services.h"
#include "penrova/storage/config.h"
#include "support/history_docs.h"
#include "support/test_support.h"

namespace penrova::testing {

// The stored status words, as the queue file holds them.
inline const std::string STATUS_PENDING{queue_status_text(QueueStatus::pending)};
inline const std::string STATUS_GRADING{queue_status_text(QueueStatus::grading)};
inline const std::string STATUS_DONE{queue_status_text(QueueStatus::done)};
inline const std::string STATUS_ERROR{queue_status_text(QueueStatus::error)};

inline const char* const DIRECT_PROMPT_START = "You are marking a handwritten student paper";
inline const char* const IDENTITY_PROMPT_START = "Look at the top of this student worksheet";

/// A direct-grading reply for the one-criterion rubric below.
inline std::string graded_reply(double awarded = 8) {
  Json reply = {
      {"transcription", "I like cat."},
      {"criteria_scores",
       Json::array(
           {Json{{"name", "Content"}, {"points_awarded", awarded}, {"max_points", 10}, {"feedback", "Clear ideas."}}})},
      {"total_awarded", awarded},
      {"total_possible", 10},
      {"overall_feedback", "Good work."},
      {"flags", ""},
      {"corrections", Json::array({Json{{"error", "I like cat."}, {"correction", "I like cats."}}})}};
  return reply.dump();
}

inline Json test_rubric(const std::string& id = "r0000001") {
  return Json{{"id", id},
              {"name", "Essay"},
              {"criteria", Json::array({Json{{"name", "Content"}, {"max_points", 10}, {"description", "Ideas"}}})}};
}

/// Answers every request the queue makes: "NAME/CLASS/HEADER" lines for the
/// identity read, text for a page transcription, a grading object otherwise.
inline FakeReply grading_answer(const RecordedRequest& request, const std::string& name_on_page = "Anna") {
  const std::string prompt = request.prompt();
  if (prompt.find(IDENTITY_PROMPT_START) != std::string::npos)
    return FakeReply::completion("NAME: " + name_on_page + "\nCLASS: \nHEADER: yes");
  if (prompt.rfind("Transcribe", 0) == 0) return FakeReply::completion("I like cat.");
  return FakeReply::completion(graded_reply());
}

/// Polls `done` until it holds or the deadline passes; waits for work on other
/// threads to finish, never for a length of time.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

class QueueFixture : public ::testing::Test {
 public:
  void SetUp() override {
    ensure_dirs();
    AppConfig c = default_config();
    c.set_provider_field("api_key", "sk-test-0000");
    c.set_grading_concurrency(3);
    config_.replace(c);
    set_base_url(fake_.base_url());
    set_retry_backoff_for_tests(std::chrono::milliseconds(0));
    fake_.set_handler([](const RecordedRequest& r) { return grading_answer(r); });
  }

  void TearDown() override {
    manager_.reset();
    reset_client_timing_for_tests();
    set_base_url("");
  }

  /// The real outside calls with a back-off short enough for a test.
  static QueueServices fast_services() {
    QueueServices s = default_queue_services();
    s.retry_backoff = {std::chrono::milliseconds(1), std::chrono::milliseconds(1)};
    return s;
  }

  GradeQueueManager& make_manager(const QueueServices& services = fast_services()) {
    manager_ = std::make_unique<GradeQueueManager>([this] { return config_.snapshot(); },
                                                   [this](const std::function<void(AppConfig&)>& edit) {
                                                     config_.update([&](AppConfig& c) {
                                                       edit(c);
                                                       return 0;
                                                     });
                                                     config_.save();
                                                   },
                                                   services);
    return *manager_;
  }

  void set_config(const char* key, Json value) {
    config_.update([&](AppConfig& c) {
      Json doc = c.document();
      doc[key] = std::move(value);
      c = AppConfig(std::move(doc));
      return 0;
    });
  }

  /// A small page image in the captures folder.
  std::filesystem::path make_page(const std::string& name = "page.png") {
    auto path = app_.path() / "app" / "captures" / name;
    std::filesystem::create_directories(path.parent_path());
    cv::Mat img(40, 60, CV_8UC3, cv::Scalar(250, 250, 250));
    cv::imwrite(path.string(), img);
    return path;
  }

  /// The item's stored document, or nullopt when it left the list.
  std::optional<Json> item(const std::string& id) {
    auto found = manager_->get_item(id);
    return found ? std::optional<Json>(found->document()) : std::nullopt;
  }

  std::string status_of(const std::string& id) {
    auto it = item(id);
    return it ? it->value("status", std::string()) : std::string("(gone)");
  }

  bool wait_status(const std::string& id, const std::string& status) {
    return eventually([&] { return status_of(id) == status; });
  }

  std::filesystem::path app_dir() const { return app_.path() / "app"; }

  TempAppDir app_;
  FakeAiService fake_;
  ConfigHolder config_;
  std::unique_ptr<GradeQueueManager> manager_;
};

}  // namespace penrova::testing
