#include "penrova/capture/camera_start.h"

#include <algorithm>
#include <mutex>

namespace penrova {

// Settles the race between a stream coming up and the caller letting it go.
struct CameraStartJob::State {
  std::mutex mutex;
  bool abandoned = false;
  bool handing_out = false;  // the job kept its stream for the outcome
};

int choose_camera_index(const std::vector<int>& available, int configured) {
  if (available.empty()) return 0;
  if (std::find(available.begin(), available.end(), configured) != available.end()) return configured;
  return available.front();
}

std::shared_ptr<CameraStartJob> CameraStartJob::launch(JobRunner& runner, int configured_index,
                                                       CaptureDeviceFactory factory) {
  auto start = std::make_shared<CameraStartJob>();
  start->state_ = std::make_shared<State>();
  start->job_ = runner.submit([state = start->state_, configured_index, factory = std::move(factory)](JobContext&) {
    CameraStartResult result;
    try {
      result.indices = CameraStream::list_available_cameras(5, factory);
    } catch (const std::exception&) {
      result.indices = {0};
    }
    result.index = choose_camera_index(result.indices, configured_index);
    CameraStreamOptions options;
    options.device_factory = factory;
    auto stream = std::make_shared<CameraStream>(result.index, std::nullopt, std::nullopt, options);
    try {
      stream->start();
      result.stream = stream;
    } catch (const std::exception& e) {
      result.error = e.what();
    }
    std::lock_guard lock(state->mutex);
    if (state->abandoned) {
      if (result.stream) result.stream->stop();
      result.stream.reset();
    } else {
      state->handing_out = result.stream != nullptr;
    }
    return result;
  });
  return start;
}

std::optional<CameraStartResult> CameraStartJob::take_result() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->abandoned) return std::nullopt;
  }
  std::optional<Outcome<CameraStartResult>> out = job_.take_outcome();
  if (!out || !out->ok()) return std::nullopt;
  return std::move(out->value());
}

void CameraStartJob::abandon() {
  bool handing_out = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->abandoned = true;
    handing_out = state_->handing_out;
  }
  // Not cancelled: a start already under way runs to its end, so the driver
  // is left the way it was found.
  if (!handing_out) return;
  // The stream is on its way into the outcome; it is there a moment later.
  job_.wait(std::chrono::seconds(1));
  if (auto out = job_.take_outcome(); out && out->ok() && out->value().stream) out->value().stream->stop();
}

}  // namespace penrova
