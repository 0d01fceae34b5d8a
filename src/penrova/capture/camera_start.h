// Opening a camera off the UI thread: listing the devices, picking the index
// and starting the stream can each wait on the driver for a long moment, so
// they run as a background job whose outcome the page picks up.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "penrova/capture/camera.h"
#include "penrova/jobs/job_runner.h"

namespace penrova {

struct CameraStartResult {
  std::vector<int> indices;              // the camera menu's values
  int index = 0;                         // the camera tried
  std::shared_ptr<CameraStream> stream;  // running, or null when it failed
  std::string error;                     // the failure's message when it failed
};

/// The index to open: the configured one when available, else the first available.
int choose_camera_index(const std::vector<int>& available, int configured);

class CameraStartJob {
 public:
  /// Submits the job to `runner`: list up to five cameras, choose the index,
  /// start a stream on it.
  static std::shared_ptr<CameraStartJob> launch(JobRunner& runner, int configured_index, CaptureDeviceFactory factory);

  /// The job, for a poller to deliver its outcome.
  const JobHandle<CameraStartResult>& job() const { return job_; }

  /// The outcome once the job has finished; taken once.
  std::optional<CameraStartResult> take_result();

  /// The caller no longer wants the stream (page closing, another camera
  /// chosen): a stream that is still starting, or started but not taken, is stopped.
  void abandon();

  /// Waits until the job no longer uses the camera driver; false when it is
  /// still busy after `timeout` (a driver that hangs).
  bool wait_finished(std::chrono::milliseconds timeout) const { return job_.wait(timeout); }

  struct State;

 private:
  std::shared_ptr<State> state_;
  JobHandle<CameraStartResult> job_;
};

}  // namespace penrova
