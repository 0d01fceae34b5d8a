/*
 * Checks how a camera is picked and opened in the background, with a fake device in place of a
 * real one. A start is launched on a job runner, which lists the cameras that open, chooses an
 * index and brings up a stream, while the caller polls for the result. The result is handed over
 * once and carries either a running stream or an error text. An abandoned start must release its
 * camera and give no result.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/capture/fake_camera.h"
#include "penrova/capture/camera_start.h"
#include "penrova/jobs/job_runner.h"

namespace penrova {
namespace {

using testing::FakeCamera;

// Polls until the job hands over its result. The limit of ten seconds turns a hung start into an
// empty result, which the callers' ASSERT_TRUE reports.
std::optional<CameraStartResult> wait_for(CameraStartJob& job) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto result = job.take_result()) return result;
    std::this_thread::yield();
  }
  return std::nullopt;
}

TEST(CameraStart, ChoosesTheConfiguredIndexWhenItIsAvailable) {
  // An available index is used as configured. Otherwise the first listed one is taken, so 0 with
  // {1, 2} gives 1, and an empty list gives 0 whatever was configured.
  EXPECT_EQ(choose_camera_index({0, 2}, 2), 2);
  EXPECT_EQ(choose_camera_index({1, 2}, 0), 1);
  EXPECT_EQ(choose_camera_index({}, 3), 0);
}

TEST(CameraStart, OpensTheChosenCameraOffTheCallingThread) {
  JobRunner runner(1);
  auto cam = FakeCamera::with([](auto& s) { s.openable_indices = {1, 3}; });
  auto job = CameraStartJob::launch(runner, 3, cam.factory());
  const auto result = wait_for(*job);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->indices, (std::vector<int>{1, 3}));
  EXPECT_EQ(result->index, 3);
  ASSERT_TRUE(result->stream);
  EXPECT_TRUE(result->stream->running());
  EXPECT_TRUE(result->error.empty());
  EXPECT_FALSE(job->take_result());  // handed out once
  // The stream now belongs to the result and is still running, so the test stops it.
  result->stream->stop();
}

TEST(CameraStart, ReportsTheOpenFailure) {
  JobRunner runner(1);
  auto cam = FakeCamera::with([](auto& s) { s.openable_indices = {}; });
  auto job = CameraStartJob::launch(runner, 0, cam.factory());
  const auto result = wait_for(*job);
  ASSERT_TRUE(result);
  // Listing falls back to index 0 when no camera opens. The list is therefore not empty, and the
  // failure shows only in the missing stream and the error text.
  EXPECT_EQ(result->indices, std::vector<int>{0});
  EXPECT_FALSE(result->stream);
  EXPECT_EQ(result->error, camera_open_error_message(0));
}

TEST(CameraStart, AnAbandonedStartReleasesItsCamera) {
  JobRunner runner(1);
  FakeCamera cam;
  auto job = CameraStartJob::launch(runner, 0, cam.factory());
  job->abandon();  // before or after the stream came up: either way it is let go
  cam.wait_until_released();
  // The listing probe released once; the stream's own device must be released too.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (cam.log().releases < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(cam.log().releases, 2);
  // An abandoned job must stay silent even when its stream came up before it was let go.
  EXPECT_FALSE(job->take_result());
}

}  // namespace
}  // namespace penrova
