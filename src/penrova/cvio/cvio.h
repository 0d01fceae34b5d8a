// Image files and video devices through OpenCV's imgcodecs and videoio.
//
// Those two libraries pull in a large tree of codecs and media frameworks on
// some systems (hundreds of shared libraries on Debian), which would be loaded
// at every start before the window appears. They live in a small module that
// is loaded on first use instead, so start-up pays nothing for them.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "penrova/foundation/failure.h"

namespace penrova::cvio {

/// Raised when the image and video module cannot be loaded.
class ModuleUnavailable : public Failure {
 public:
  explicit ModuleUnavailable(const std::string& message) : Failure(FailureKind::failed, message) {}
};

// Flag and property values, as OpenCV defines them (kept here so callers need
// not include the imgcodecs and videoio headers).
inline constexpr int IMREAD_UNCHANGED = -1;
inline constexpr int IMREAD_COLOR = 1;
inline constexpr int IMWRITE_JPEG_QUALITY = 1;
inline constexpr int CAP_ANY = 0;
inline constexpr int CAP_V4L2 = 200;
inline constexpr int CAP_DSHOW = 700;
inline constexpr int CAP_PROP_FRAME_WIDTH = 3;
inline constexpr int CAP_PROP_FRAME_HEIGHT = 4;

/// Decodes an encoded image; an empty Mat when the bytes are not an image.
cv::Mat decode(const unsigned char* data, std::size_t size, int flags = IMREAD_COLOR);
cv::Mat decode(const std::string& bytes, int flags = IMREAD_COLOR);

/// Reads and decodes an image file; an empty Mat when it is not an image.
cv::Mat read_image(const std::filesystem::path& path, int flags = IMREAD_COLOR);

/// Every frame of a multi-frame image (a multi-page TIFF) held in `bytes`, in
/// order; empty when the bytes are not an image.
std::vector<cv::Mat> decode_frames(const std::string& bytes, int flags = IMREAD_UNCHANGED);

/// Encodes an image in the format named by `ext` (".jpg", ".png"); false on failure.
bool encode(const std::string& ext, const cv::Mat& image, std::vector<unsigned char>& out,
            const std::vector<int>& params = {});

/// One video device or file, opened through the module.
class VideoSource {
 public:
  VideoSource();
  ~VideoSource();
  VideoSource(const VideoSource&) = delete;
  VideoSource& operator=(const VideoSource&) = delete;

  bool open(int index, int api_preference);
  bool open_file(const std::filesystem::path& path, int api_preference = CAP_ANY);
  bool is_opened() const;
  bool set(int prop, double value);
  double get(int prop) const;
  bool read(cv::Mat& frame);
  void release();

 private:
  void* handle_;
};

/// Whether the module could be loaded (tries once, then remembers).
bool available();

}  // namespace penrova::cvio
