// One camera opened through OpenCV, read continuously on its own thread so the
// window never waits on the camera driver.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "penrova/foundation/failure.h"

namespace penrova {

/// Modes tried when no resolution is pinned, best first, as (width, height).
inline constexpr std::array<std::pair<int, int>, 5> RESOLUTION_LADDER = {{
    {3840, 2160},
    {2560, 1440},
    {1920, 1080},
    {1280, 720},
    {640, 480},
}};

/// A camera failure; `what()` is the message shown to the teacher.
class CameraError : public Failure {
 public:
  explicit CameraError(const std::string& message) : Failure(FailureKind::camera, message) {}
};

/// The part of `cv::VideoCapture` the stream uses, so tests can put a fake
/// device (modes it accepts, sizes it really delivers) behind the same calls.
/// `prop` and `api_preference` take OpenCV's `cv::CAP_PROP_*` / `cv::CAP_*` values.
class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;
  virtual bool open(int index, int api_preference) = 0;
  virtual bool is_opened() const = 0;
  virtual bool set(int prop, double value) = 0;
  virtual double get(int prop) const = 0;
  /// One frame in BGR order; false (or an empty image) when none was read.
  virtual bool read(cv::Mat& frame) = 0;
  virtual void release() = 0;
};

/// Makes a fresh, unopened device.
using CaptureDeviceFactory = std::function<std::unique_ptr<CaptureDevice>()>;

/// The real device: `cv::VideoCapture`.
std::unique_ptr<CaptureDevice> make_opencv_device();

/// The same `cv::VideoCapture` device, but `open` plays a video file instead of
/// a camera index (tests and benchmarks feed recorded footage through the real
/// capture path this way).
std::unique_ptr<CaptureDevice> make_opencv_file_device(const std::filesystem::path& video);

/// Back-end tried first when opening a camera: DirectShow on Windows, V4L2 on
/// Linux, OpenCV's default elsewhere. The default back-end is the fallback.
int preferred_camera_backend();

struct CameraStreamOptions {
  CaptureDeviceFactory device_factory = make_opencv_device;
  /// How long `stop` waits for the reader before leaving the release to it.
  std::chrono::milliseconds stop_wait{1000};
  /// Pause after a failed read before the reader tries again.
  std::chrono::milliseconds retry_pause{50};
};

class CameraStream {
 public:
  explicit CameraStream(int camera_index = 0, std::optional<int> width = std::nullopt,
                        std::optional<int> height = std::nullopt, CameraStreamOptions options = {});
  ~CameraStream();
  CameraStream(const CameraStream&) = delete;
  CameraStream& operator=(const CameraStream&) = delete;

  /// Opens the device, picks the resolution and starts the reader. Throws
  /// CameraError "Could not open camera index …" when the device will not open.
  /// Does nothing when already running.
  void start();

  /// A copy of the newest frame in RGB order (CV_8UC3), or nothing yet.
  std::optional<cv::Mat> get_latest_frame_rgb() const;

  /// The newest frame resized to exactly `size` (aspect ratio not kept), in
  /// RGB order. Scales before converting, so a preview tick touches the
  /// full-size frame only once (the copy).
  std::optional<cv::Mat> get_latest_preview_rgb(cv::Size size) const;

  /// Counts frames stored so far; lets the preview skip a tick without a new frame.
  std::uint64_t frame_serial() const;

  /// Writes the newest frame to `save_path` (format from its extension, JPEG
  /// for ".jpg") through an atomic write and returns the path. Throws
  /// CameraError when no frame has arrived yet or the file cannot be written.
  std::filesystem::path capture_still(const std::filesystem::path& save_path) const;

  /// The newest frame as delivered (BGR), without copying its pixels: the
  /// reader stores each frame in a fresh image, so this one never changes.
  /// Throws CameraError when no frame has arrived yet. Lets the caller save
  /// the still somewhere other than the thread that pressed the button.
  cv::Mat still_frame() const;

  /// Ends the reader and releases the device. When a read is still blocked in
  /// the driver after the wait, the reader thread releases the device itself
  /// once that read returns, never while it runs.
  void stop();

  bool running() const;
  int camera_index() const { return camera_index_; }
  /// After start: the size of the frames actually delivered (absent when unknown).
  std::optional<int> width() const { return width_; }
  std::optional<int> height() const { return height_; }

  /// The indices 0 … max_to_check-1 that open, in increasing order; [0] when none do.
  static std::vector<int> list_available_cameras(int max_to_check = 5,
                                                 const CaptureDeviceFactory& factory = make_opencv_device);

  /// State shared with the reader thread (defined in camera.cpp).
  struct Shared;

 private:
  /// Tries the modes; returns the best frame (empty when none came) and sets width/height.
  cv::Mat choose_resolution(CaptureDevice& device);

  int camera_index_;
  std::optional<int> width_;
  std::optional<int> height_;
  CameraStreamOptions options_;
  std::shared_ptr<Shared> shared_;
  std::thread reader_;
};

/// Writes `frame` (BGR) to `save_path`, format from its extension (JPEG for
/// ".jpg"), through an atomic write; returns the path. Throws CameraError
/// when it cannot be encoded, FileError when it cannot be written.
std::filesystem::path save_still(const cv::Mat& frame, const std::filesystem::path& save_path);

/// `frame` (BGR) scaled to fit inside `box` with its aspect ratio kept, in
/// RGB order: the thumbnail of a photo, made without reading the file back.
cv::Mat thumbnail_rgb(const cv::Mat& frame, cv::Size box);

/// The teacher's message when a camera cannot be opened.
std::string camera_open_error_message(int camera_index);

}  // namespace penrova
