#include "penrova/capture/camera.h"

#include <cmath>

#include <condition_variable>
#include <mutex>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>  // property and back-end numbers only; devices open through cvio

#include "penrova/cvio/cvio.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"

namespace penrova {

namespace {

class OpenCvDevice final : public CaptureDevice {
 public:
  OpenCvDevice() = default;
  explicit OpenCvDevice(std::filesystem::path video) : video_(std::move(video)) {}

  bool open(int index, int api_preference) override {
    if (!video_.empty()) return cap_.open_file(video_, cv::CAP_ANY);
    return cap_.open(index, api_preference);
  }
  bool is_opened() const override { return cap_.is_opened(); }
  bool set(int prop, double value) override { return cap_.set(prop, value); }
  double get(int prop) const override { return cap_.get(prop); }
  bool read(cv::Mat& frame) override { return cap_.read(frame); }
  void release() override { cap_.release(); }

 private:
  std::filesystem::path video_;
  cvio::VideoSource cap_;
};

bool open_device(CaptureDevice& device, int index, int api_preference) {
  try {
    return device.open(index, api_preference) && device.is_opened();
  } catch (const std::exception&) {
    return false;
  }
}

bool device_is_open(const CaptureDevice& device) {
  try {
    return device.is_opened();
  } catch (const std::exception&) {
    return false;
  }
}

/// Reads one frame into a fresh image; a failed or throwing read gives an empty one.
cv::Mat read_fresh(CaptureDevice& device) {
  cv::Mat frame;
  try {
    if (!device.read(frame)) frame.release();
  } catch (const std::exception&) {
    frame.release();
  }
  return frame;
}

cv::Mat try_mode(CaptureDevice& device, std::pair<int, int> mode) {
  try {
    device.set(cv::CAP_PROP_FRAME_WIDTH, mode.first);
    device.set(cv::CAP_PROP_FRAME_HEIGHT, mode.second);
  } catch (const std::exception&) {
    return {};
  }
  return read_fresh(device);
}

std::optional<int> reported_size(const CaptureDevice& device, int prop) {
  double value = 0;
  try {
    value = device.get(prop);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!(value >= 1)) return std::nullopt;
  return static_cast<int>(value);
}

std::int64_t pixels(const cv::Mat& m) { return static_cast<std::int64_t>(m.cols) * m.rows; }

}  // namespace

std::string camera_open_error_message(int camera_index) {
  return "Could not open camera index " + std::to_string(camera_index) +
         ". Check that it's not in use by another app, and try another camera in the menu beside Capture.";
}

std::unique_ptr<CaptureDevice> make_opencv_device() { return std::make_unique<OpenCvDevice>(); }

std::unique_ptr<CaptureDevice> make_opencv_file_device(const std::filesystem::path& video) {
  return std::make_unique<OpenCvDevice>(video);
}

int preferred_camera_backend() {
#if defined(_WIN32)
  return cv::CAP_DSHOW;
#elif defined(__linux__)
  return cv::CAP_V4L2;
#else
  return cv::CAP_ANY;
#endif
}

// State shared with the reader thread. It outlives the stream when `stop` had
// to leave a reader blocked in the driver: that thread then owns the release.
struct CameraStream::Shared {
  // Frames published here are never written again (the reader reads into a
  // fresh image each time), so a reader of `latest` may keep a reference
  // taken under the lock and work on it outside.
  mutable std::mutex frame_mutex;
  cv::Mat latest;
  std::uint64_t serial = 0;

  std::mutex life_mutex;
  std::condition_variable life_cv;
  bool reader_done = false;
  bool release_on_exit = false;
  std::atomic<bool> running{false};
  std::unique_ptr<CaptureDevice> device;

  void publish(cv::Mat frame) {
    std::lock_guard lock(frame_mutex);
    latest = std::move(frame);
    ++serial;
  }

  cv::Mat snapshot() const {
    std::lock_guard lock(frame_mutex);
    return latest;
  }
};

namespace {

void reader_loop(const std::shared_ptr<CameraStream::Shared>& s, std::chrono::milliseconds retry_pause);

}  // namespace

CameraStream::CameraStream(int camera_index, std::optional<int> width, std::optional<int> height,
                           CameraStreamOptions options)
    : camera_index_(camera_index), width_(width), height_(height), options_(std::move(options)) {}

CameraStream::~CameraStream() { stop(); }

bool CameraStream::running() const { return shared_ && shared_->running.load(); }

void CameraStream::start() {
  if (running()) return;
  std::unique_ptr<CaptureDevice> device = options_.device_factory();
  const int preferred = preferred_camera_backend();
  bool opened = open_device(*device, camera_index_, preferred);
  if (!opened && preferred != cv::CAP_ANY) opened = open_device(*device, camera_index_, cv::CAP_ANY);

  auto shared = std::make_shared<Shared>();
  if (opened) {
    // Publish the chosen mode's frame at once, so a capture right after start works.
    cv::Mat first = choose_resolution(*device);
    if (!first.empty()) shared->publish(std::move(first));
  }
  if (!device_is_open(*device)) {
    try {
      device->release();
    } catch (const std::exception&) {
    }
    throw CameraError(camera_open_error_message(camera_index_));
  }
  shared->device = std::move(device);
  shared->running = true;
  shared_ = shared;
  reader_ = std::thread([shared, pause = options_.retry_pause] { reader_loop(shared, pause); });
}

cv::Mat CameraStream::choose_resolution(CaptureDevice& device) {
  std::vector<std::pair<int, int>> candidates;
  if (width_ && height_) {
    candidates.emplace_back(*width_, *height_);
  } else {
    candidates.assign(RESOLUTION_LADDER.begin(), RESOLUTION_LADDER.end());
  }

  cv::Mat best;
  std::pair<int, int> best_request{0, 0};
  for (const auto& request : candidates) {
    cv::Mat frame = try_mode(device, request);
    if (frame.empty()) continue;
    const std::pair<int, int> delivered{frame.cols, frame.rows};
    // Strictly more pixels only: on a tie the earlier (better) request wins.
    if (best.empty() || pixels(frame) > pixels(best)) {
      best = frame;
      best_request = request;
    }
    if (delivered == request) break;
  }

  if (best.empty()) {
    width_ = reported_size(device, cv::CAP_PROP_FRAME_WIDTH);
    height_ = reported_size(device, cv::CAP_PROP_FRAME_HEIGHT);
    return {};
  }
  if (std::pair<int, int>{best.cols, best.rows} != best_request) {
    // A later candidate may have left the device in its own mode: go back.
    cv::Mat again = try_mode(device, best_request);
    if (!again.empty()) best = again;
  }
  width_ = best.cols;
  height_ = best.rows;
  return best;
}

std::optional<cv::Mat> CameraStream::get_latest_frame_rgb() const {
  if (!shared_) return std::nullopt;
  const cv::Mat frame = shared_->snapshot();
  if (frame.empty()) return std::nullopt;
  cv::Mat rgb;
  cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
  return rgb;
}

std::optional<cv::Mat> CameraStream::get_latest_preview_rgb(cv::Size size) const {
  if (!shared_ || size.width <= 0 || size.height <= 0) return std::nullopt;
  const cv::Mat frame = shared_->snapshot();
  if (frame.empty()) return std::nullopt;
  cv::Mat scaled;
  // Bilinear: area averaging costs several times more per tick, and the
  // still that is graded comes from the full-size frame anyway.
  cv::resize(frame, scaled, size, 0, 0, cv::INTER_LINEAR);
  cv::Mat rgb;
  cv::cvtColor(scaled, rgb, cv::COLOR_BGR2RGB);
  return rgb;
}

std::uint64_t CameraStream::frame_serial() const {
  if (!shared_) return 0;
  std::lock_guard lock(shared_->frame_mutex);
  return shared_->serial;
}

std::filesystem::path CameraStream::capture_still(const std::filesystem::path& save_path) const {
  return save_still(still_frame(), save_path);
}

cv::Mat CameraStream::still_frame() const {
  const cv::Mat frame = shared_ ? shared_->snapshot() : cv::Mat();
  if (frame.empty()) throw CameraError("No frame available yet — give the camera a moment to start.");
  return frame;
}

std::filesystem::path save_still(const cv::Mat& frame, const std::filesystem::path& save_path) {
  std::string ext = text::lower(path_to_utf8(save_path.extension()));
  if (ext.empty()) ext = ".jpg";
  std::vector<uchar> bytes;
  bool encoded = false;
  try {
    encoded = cvio::encode(ext, frame, bytes);
  } catch (const std::exception&) {
    encoded = false;
  }
  if (!encoded) throw CameraError("Could not save the photo as \"" + ext + "\".");
  // Encoding in memory and writing atomically keeps non-ASCII folder names
  // working and never leaves half a photo behind on a full disk.
  write_file_atomic(save_path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return save_path;
}

cv::Mat thumbnail_rgb(const cv::Mat& frame, cv::Size box) {
  if (frame.empty() || box.width <= 0 || box.height <= 0) return {};
  const double scale =
      std::min(static_cast<double>(box.width) / frame.cols, static_cast<double>(box.height) / frame.rows);
  const cv::Size size(std::max(1, static_cast<int>(std::lround(frame.cols * scale))),
                      std::max(1, static_cast<int>(std::lround(frame.rows * scale))));
  cv::Mat scaled;
  cv::resize(frame, scaled, size, 0, 0, cv::INTER_AREA);
  cv::Mat rgb;
  cv::cvtColor(scaled, rgb, cv::COLOR_BGR2RGB);
  return rgb;
}

void CameraStream::stop() {
  if (!shared_) return;
  std::shared_ptr<Shared> s = shared_;
  s->running = false;
  s->life_cv.notify_all();
  if (reader_.joinable()) {
    std::unique_lock lock(s->life_mutex);
    const bool ended = s->life_cv.wait_for(lock, options_.stop_wait, [&] { return s->reader_done; });
    if (!ended) {
      // A read is still blocked in the driver: releasing now would pull the
      // device out from under it. The reader releases it when the read returns.
      s->release_on_exit = true;
      lock.unlock();
      reader_.detach();
      return;
    }
    lock.unlock();
    reader_.join();
  }
  std::lock_guard lock(s->life_mutex);
  if (s->device) {
    try {
      s->device->release();
    } catch (const std::exception&) {
    }
    s->device.reset();
  }
}

std::vector<int> CameraStream::list_available_cameras(int max_to_check, const CaptureDeviceFactory& factory) {
  std::vector<int> found;
  for (int index = 0; index < max_to_check; ++index) {
    std::unique_ptr<CaptureDevice> device = factory();
    if (open_device(*device, index, preferred_camera_backend())) found.push_back(index);
    try {
      device->release();
    } catch (const std::exception&) {
    }
  }
  if (found.empty()) found.push_back(0);
  return found;
}

namespace {

void reader_loop(const std::shared_ptr<CameraStream::Shared>& s, std::chrono::milliseconds retry_pause) {
  while (s->running.load()) {
    cv::Mat frame = read_fresh(*s->device);
    if (!frame.empty()) {
      s->publish(std::move(frame));
      continue;
    }
    std::unique_lock lock(s->life_mutex);
    s->life_cv.wait_for(lock, retry_pause, [&] { return !s->running.load(); });
  }
  std::lock_guard lock(s->life_mutex);
  s->reader_done = true;
  if (s->release_on_exit && s->device) {
    try {
      s->device->release();
    } catch (const std::exception&) {
    }
    s->device.reset();
  }
  s->life_cv.notify_all();
}

}  // namespace

}  // namespace penrova
