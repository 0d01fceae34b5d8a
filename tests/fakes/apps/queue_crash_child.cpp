// A grading process to be killed: grades papers through the real queue
// against a fake AI service and never exits by itself, so the crash-safety
// test can SIGKILL it in the middle of the work and then restart the queue.
//
// Usage: queue_crash_child APP_DIR BASE_URL PAPERS CONCURRENCY [EXIT_AFTER_MS | drain]
// With EXIT_AFTER_MS it instead returns from main after that long, the way
// the application ends when the window closes with papers still grading.
// With "drain" it returns once no paper is pending or grading any more: with
// PAPERS 0 that is the restart that finishes a killed batch.
//
// Paper i is filed under the student "Student i". Each paper's line
// "enqueued ID i" is printed once enqueue has returned, so whoever kills the
// process knows which papers it had taken on.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "penrova/ai/model_client.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/storage/config.h"

int main(int argc, char** argv) {
  using namespace penrova;
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: queue_crash_child APP_DIR BASE_URL PAPERS CONCURRENCY [EXIT_AFTER_MS | drain]\n");
    return 2;
  }
  set_app_dir_for_tests(argv[1]);
  prepare_app_dir();
  sweep_work_folders();  // as the application starts: folders, and temporary files of a crash swept
  set_base_url(argv[2]);
  const int papers = std::atoi(argv[3]);

  AppConfig c = default_config();
  c.set_provider_field("api_key", "sk-test-0000");
  c.set_grading_concurrency(std::atoi(argv[4]));
  ConfigHolder config(c);
  auto owned = std::make_unique<GradeQueueManager>([&] { return config.snapshot(); });
  GradeQueueManager& manager = *owned;

  const Json rubric = {{"id", "r0000001"},
                       {"name", "Essay"},
                       {"criteria", Json::array({Json{{"name", "Content"}, {"max_points", 10}}})}};
  // Everything is queued before the workers start, so the queue file lists
  // every paper by the time the first one is graded.
  for (int i = 0; i < papers; ++i) {
    const auto page = get_app_dir() / "captures" / ("page_" + std::to_string(i) + ".png");
    cv::imwrite(page.string(), cv::Mat(40, 60, CV_8UC3, cv::Scalar(250, 250, 250)));
    const std::string id =
        manager.enqueue({.image_paths = {page},
                         .settings = {.target = {.rubric = rubric}, .student_name = "Student " + std::to_string(i)}});
    std::printf("enqueued %s %d\n", id.c_str(), i);
    std::fflush(stdout);
  }
  manager.start();
  std::printf("started\n");
  std::fflush(stdout);
  if (argc == 6) {
    if (std::string(argv[5]) == "drain") {
      for (;;) {
        auto counts = manager.counts();
        if (counts[QueueStatus::pending] + counts[QueueStatus::grading] == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      std::printf("drained\n");
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[5])));
    }
    // The application's own ending: stop, destroy the manager, and skip the
    // static destructors while workers are still inside a model call.
    manager.stop();
    owned.reset();
    std::fflush(stdout);
    if (detached_queue_workers() > 0) std::_Exit(0);
    return 0;
  }
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
