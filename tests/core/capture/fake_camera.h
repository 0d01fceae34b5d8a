// A scripted capture device behind the same interface as cv::VideoCapture:
// which indices and back-ends open, which size it really delivers for each
// requested mode, and a log of what the stream asked of it. Header-only so the
// page tests, the screenshot tool and the preview benchmark can share it.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "penrova/capture/camera.h"

namespace penrova::testing {

class FakeCamera {
 public:
  using Mode = std::pair<int, int>;

  struct Script {
    std::set<int> openable_indices{0};
    std::set<int> refused_backends;  // open() with one of these fails
    /// The size delivered for a requested mode; nullopt makes the read fail.
    std::function<std::optional<Mode>(Mode requested)> deliver = [](Mode m) { return std::optional<Mode>(m); };
    Mode reported{0, 0};  // what the width/height properties report
    bool throw_on_read = false;
    cv::Scalar bgr{10, 20, 30};
  };

  struct Log {
    std::vector<std::pair<int, int>> opens;  // (index, backend)
    std::vector<Mode> requests;              // modes applied, in order
    int reads = 0;
    int releases = 0;
    bool released_during_read = false;
    bool read_after_release = false;
  };

  FakeCamera() : FakeCamera(Script()) {}
  explicit FakeCamera(Script script) : state_(std::make_shared<State>()) { state_->script = std::move(script); }
  /// FakeCamera::with([](Script& s) { s.reported = {800, 600}; })
  template <class Edit>
  static FakeCamera with(Edit edit) {
    Script script;
    edit(script);
    return FakeCamera(std::move(script));
  }

  CaptureDeviceFactory factory() const {
    auto state = state_;
    return [state] { return std::make_unique<Device>(state); };
  }

  Log log() const {
    std::lock_guard lock(state_->mutex);
    return state_->log;
  }

  /// From now on reads block until `open_gate` (a read stuck in the driver).
  void close_gate() {
    std::lock_guard lock(state_->mutex);
    state_->gate_open = false;
  }
  void open_gate() {
    {
      std::lock_guard lock(state_->mutex);
      state_->gate_open = true;
    }
    state_->cv.notify_all();
  }
  /// Waits until a read is blocked at the closed gate.
  void wait_until_read_blocked() {
    std::unique_lock lock(state_->mutex);
    state_->cv.wait(lock, [&] { return state_->blocked_reads > 0; });
  }
  /// Waits until the device has been released.
  void wait_until_released() {
    std::unique_lock lock(state_->mutex);
    state_->cv.wait(lock, [&] { return state_->log.releases > 0; });
  }
  /// Waits until at least `n` reads have completed.
  void wait_for_reads(int n) {
    std::unique_lock lock(state_->mutex);
    state_->cv.wait(lock, [&] { return state_->log.reads >= n; });
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    Script script;
    Log log;
    bool gate_open = true;
    int blocked_reads = 0;
  };

  class Device final : public CaptureDevice {
   public:
    explicit Device(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool open(int index, int backend) override {
      std::lock_guard lock(state_->mutex);
      state_->log.opens.emplace_back(index, backend);
      open_ = state_->script.openable_indices.count(index) > 0 && state_->script.refused_backends.count(backend) == 0;
      return open_;
    }
    bool is_opened() const override { return open_; }
    bool set(int prop, double value) override {
      std::lock_guard lock(state_->mutex);
      if (prop == cv::CAP_PROP_FRAME_WIDTH) pending_width_ = static_cast<int>(value);
      if (prop == cv::CAP_PROP_FRAME_HEIGHT) {
        mode_ = {pending_width_, static_cast<int>(value)};
        state_->log.requests.push_back(mode_);
      }
      return true;
    }
    double get(int prop) const override {
      std::lock_guard lock(state_->mutex);
      if (prop == cv::CAP_PROP_FRAME_WIDTH) return state_->script.reported.first;
      if (prop == cv::CAP_PROP_FRAME_HEIGHT) return state_->script.reported.second;
      return 0;
    }
    bool read(cv::Mat& frame) override {
      std::unique_lock lock(state_->mutex);
      if (!open_) {
        if (released_) state_->log.read_after_release = true;
        return false;
      }
      ++state_->blocked_reads;
      state_->cv.notify_all();
      state_->cv.wait(lock, [&] { return state_->gate_open; });
      --state_->blocked_reads;
      const auto delivered = state_->script.deliver(mode_);
      const int serial = ++state_->log.reads;
      const bool do_throw = state_->script.throw_on_read;
      const cv::Scalar bgr = state_->script.bgr;
      state_->cv.notify_all();
      if (do_throw) throw cv::Exception(0, "device lost", "read", __FILE__, __LINE__);
      if (!delivered) return false;
      frame.create(delivered->second, delivered->first, CV_8UC3);
      frame.setTo(bgr);
      // The first pixel carries the read's number, so a test can tell frames apart.
      frame.at<cv::Vec3b>(0, 0) = cv::Vec3b(static_cast<uchar>(serial % 256), 0, 0);
      return true;
    }
    void release() override {
      std::lock_guard lock(state_->mutex);
      if (state_->blocked_reads > 0) state_->log.released_during_read = true;
      if (open_) ++state_->log.releases;  // releases of an opened device
      open_ = false;
      released_ = true;
      state_->cv.notify_all();
    }

   private:
    std::shared_ptr<State> state_;
    bool open_ = false;
    bool released_ = false;
    int pending_width_ = 0;
    Mode mode_{640, 480};
  };

  std::shared_ptr<State> state_;
};

/// Delivers the requested mode, but never more than `max`: a request above it
/// gives `max` (a camera that accepts 4K requests but sends 1080p).
inline std::function<std::optional<FakeCamera::Mode>(FakeCamera::Mode)> clamp_to(FakeCamera::Mode max) {
  return [max](FakeCamera::Mode m) -> std::optional<FakeCamera::Mode> {
    if (static_cast<long long>(m.first) * m.second > static_cast<long long>(max.first) * max.second) {
      return max;
    }
    return m;
  };
}

}  // namespace penrova::testing
