/*
 * Starts a camera on a detached thread and passes the outcome back through a mutex-guarded State.
 * The thread and the job share ownership of that State, so the thread can outlive the job. Device
 * work runs without the lock; the thread then takes it and either stores the result or, if the job
 * was abandoned first, stops the stream itself.
 */
#include "penrova/camera/camera_start.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace penrova {

struct CameraStartJob::State {
  std::mutex mutex;
  std::condition_variable finished_cv;
  bool abandoned = false;
  bool finished = false;
  std::optional<CameraStartResult> result;
};

int choose_camera_index(const std::vector<int>& available, int configured) {
  if (available.empty()) return 0;
  // With {0, 2} available, a configured 2 is kept, while a configured 1 falls back to 0.
  if (std::find(available.begin(), available.end(), configured) != available.end()) return configured;
  return available.front();
}

std::shared_ptr<CameraStartJob> CameraStartJob::launch(int configured_index, CaptureDeviceFactory factory) {
  auto job = std::make_shared<CameraStartJob>();
  job->state_ = std::make_shared<State>();
  std::thread([state = job->state_, configured_index, factory = std::move(factory)] {
    // Whatever happens below, tell a waiting shutdown that the driver is no longer in use.
    struct MarkFinished {
      State& state;
      ~MarkFinished() {
        std::lock_guard lock(state.mutex);
        state.finished = true;
        state.finished_cv.notify_all();
      }
    } mark_finished{*state};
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
    // Declared after mark_finished, so it is released first; that destructor locks the same mutex
    // and would otherwise deadlock.
    std::lock_guard lock(state->mutex);
    if (state->abandoned) {
      if (result.stream) result.stream->stop();
      return;
    }
    state->result = std::move(result);
  }).detach();
  return job;
}

std::optional<CameraStartResult> CameraStartJob::take_result() {
  std::lock_guard lock(state_->mutex);
  std::optional<CameraStartResult> out = std::move(state_->result);
  // A moved-from optional still holds a value, so without this reset a second call would return a
  // hollow result.
  state_->result.reset();
  return out;
}

bool CameraStartJob::wait_finished(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->finished_cv.wait_for(lock, timeout, [&] { return state_->finished; });
}

void CameraStartJob::abandon() {
  std::shared_ptr<CameraStream> stream;
  {
    std::lock_guard lock(state_->mutex);
    state_->abandoned = true;
    // An untaken stream is moved out here and stopped after the lock is released, so a slow stop
    // does not block the other users of State.
    if (state_->result) stream = std::move(state_->result->stream);
    state_->result.reset();
  }
  if (stream) stream->stop();
}

}  // namespace penrova
