// Opening a camera off the UI thread: listing the devices, picking the index
// and starting the stream can each wait on the driver for a long moment, so
// the page hands them to a background job and polls for the outcome.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "penrova/camera/camera.h"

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
  /// Starts the job on its own thread: list up to five cameras, choose the
  /// index, start a stream on it.
  static std::shared_ptr<CameraStartJob> launch(int configured_index, CaptureDeviceFactory factory);

  /// The outcome once the job has finished; taken once. UI thread.
  std::optional<CameraStartResult> take_result();

  /// The caller no longer wants the stream (page closing, another camera
  /// chosen): a stream that is still starting is stopped when it is ready.
  void abandon();

  /// Waits until the job's thread no longer uses the camera driver; false when
  /// it is still busy after `timeout` (a driver that hangs). Used on close so the
  /// process never exits while the driver is in the middle of a call.
  bool wait_finished(std::chrono::milliseconds timeout);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace penrova
