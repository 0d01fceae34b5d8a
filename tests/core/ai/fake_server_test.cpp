// The standalone fake service answers every kind of request the engine makes
// in a shape the engine reads, using what the prompt lists.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "penrova/ai/model_client.h"
#include "penrova/grading/answer_key_grading.h"
#include "penrova/grading/rubric_grading.h"
#include "penrova/grading/transcription.h"
#include "support/test_support.h"

namespace penrova {
namespace {

// Runs the fake_ai_server executable for the test's lifetime.
class FakeServerProcess {
 public:
  // Starts the server with port 0 and waits for the first line of its output, which carries the
  // port it chose. Waiting for that line also keeps a test from calling before the server has
  // reported itself. If the pipe, the fork or the start fails, port() stays 0, which the tests
  // assert against.
  explicit FakeServerProcess(int delay_ms, std::vector<std::string> options = {}) {
    const std::string exe = std::string(PENROVA_BINARY_DIR) + "/tests/fake_ai_server";
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      options.insert(options.begin(), {exe, "--port", "0", "--delay-ms", std::to_string(delay_ms)});
      std::vector<char*> argv;
      // These pointers refer to the strings inside `options`, so they are collected only after the
      // insertion, which may move those strings.
      for (auto& option : options) argv.push_back(option.data());
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      // Reached only if execv fails. _exit ends the child without running the exit handlers or
      // flushing the output buffers it inherited from the test process.
      _exit(127);
    }
    // The parent must drop its copy of the write end; otherwise the read loop would never see end
    // of file if the child died without printing.
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    port_ = line.empty() ? 0 : std::stoi(line);
  }
  ~FakeServerProcess() {
    // The guard matters because kill with -1 would signal every process the user may signal.
    // waitpid then collects the child so that no zombie remains.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST(FakeAiServer, AnswersTheEngineEndToEnd) {
  penrova::testing::TempAppDir app_dir;
  FakeServerProcess server(5);
  ASSERT_GT(server.port(), 0) << "the fake server printed no port";
  set_base_url("http://127.0.0.1:" + std::to_string(server.port()) + "/v1");

  const auto page = app_dir.path() / "page.png";
  ASSERT_TRUE(cv::imwrite(page.string(), cv::Mat(120, 90, CV_8UC3, cv::Scalar(250, 250, 250))));

  const std::string transcription = transcribe_image(page, "local-key", "fake-vision");
  EXPECT_FALSE(transcription.empty());

  const Json identity = detect_student_identity(page, "local-key", "fake-vision");
  EXPECT_EQ(identity["name"], "Test Student");
  EXPECT_EQ(identity["class_hint"], "10A");
  EXPECT_EQ(identity["has_header"], true);

  // The second name holds a dash outside ASCII, so the checks below also show that such a name
  // comes back unchanged.
  const Json rubric = Json::parse(R"({"name": "Essay", "criteria": [
      {"name": "Ideas", "description": "Clear ideas", "max_points": 10.0},
      {"name": "Language — use", "description": "Accurate", "max_points": 20.0}]})");
  const Json graded = grade_transcription(transcription, rubric, "local-key", "fake-vision").document();
  ASSERT_EQ(graded["criteria_scores"].size(), 2u);
  EXPECT_EQ(graded["criteria_scores"][0]["name"], "Ideas");
  EXPECT_EQ(graded["criteria_scores"][1]["name"], "Language — use");
  EXPECT_EQ(graded["criteria_scores"][1]["max_points"], 20.0);
  EXPECT_EQ(graded["total_possible"], 30.0);
  ASSERT_TRUE(graded["corrections"].is_array());
  EXPECT_EQ(graded["corrections"].size(), 1u);  // quoted from the transcription, so it survives cleaning

  // Question 2a gives no max_points. The expected total of 3.0, with 2.0 from the first question,
  // means it counts as 1.
  const Json key = Json::parse(R"({"name": "Quiz", "questions": [
      {"number": "1", "answer": "B", "max_points": 2.0, "match_strategy": "exact", "question_type": "multiple_choice"},
      {"number": "2a", "answer": "water", "match_strategy": "idea"}]})");
  const Json marked = grade_against_answer_key(transcription, key, "local-key", "fake-vision").document();
  ASSERT_EQ(marked["criteria_scores"].size(), 2u);
  EXPECT_EQ(marked["criteria_scores"][0]["name"], "Question 1");
  EXPECT_EQ(marked["criteria_scores"][1]["name"], "Question 2a");
  EXPECT_EQ(marked["total_possible"], 3.0);
  set_base_url("");
}

TEST(FakeAiServer, StrictModeRefusesLikeHostedServices) {
  penrova::testing::TempAppDir app_dir;
  FakeServerProcess server(0, {"--strict", "--max-body-bytes", "3000000"});
  ASSERT_GT(server.port(), 0) << "the fake server printed no port";
  const std::string root = "http://127.0.0.1:" + std::to_string(server.port());
  set_base_url(root + "/v1");

  // Refused max_tokens and temperature are resent; a page too large for the cap is shrunk.
  const auto page = app_dir.path() / "page.png";
  // Random pixels hardly compress: 900 * 1400 * 3 is 3,780,000 bytes, so the PNG stays above the
  // server's limit of 3,000,000. A plain page would shrink to almost nothing and never reach it.
  cv::Mat noise(900, 1400, CV_8UC3);
  cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(255));
  ASSERT_TRUE(cv::imwrite(page.string(), noise));
  EXPECT_FALSE(transcribe_image(page, "local-key", "fake-vision").empty());

  // The same server under a path other than /v1, to see how a mistyped address is reported.
  set_base_url(root + "/api");
  try {
    transcribe_image(page, "local-key", "fake-vision");
    ADD_FAILURE() << "a wrong address was answered";
  } catch (const PermanentGradingError& e) {
    // Compares the full message, so a change to its wording must be made here too.
    EXPECT_EQ(std::string(e.what()),
              root + "/api has no chat-completions endpoint. Check the address in Settings (it usually ends in /v1).");
  }
  set_base_url("");
}

}  // namespace
}  // namespace penrova
