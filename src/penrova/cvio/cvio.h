// Image files, and video devices through OpenCV's videoio.
//
// OpenCV's imgcodecs and videoio pull in a large tree of codecs and media
// frameworks (GDAL, GStreamer, FFmpeg: hundreds of shared libraries on
// Debian). Image files are therefore read and written with libjpeg-turbo,
// libpng, libwebp and MuPDF's BMP and TIFF readers (image_codec.cpp), and
// only the camera goes through videoio, in a small module loaded when a
// camera is first used: start-up, uploads and imports never load it.
// Pixels are OpenCV matrices in OpenCV's order (BGR, BGRA, grey).
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "penrova/foundation/failure.h"

namespace penrova::cvio {

/// Raised when the camera module cannot be loaded.
class ModuleUnavailable : public Failure {
 public:
  explicit ModuleUnavailable(const std::string& message) : Failure(FailureKind::failed, message) {}
};

// Flag and property values, as OpenCV defines them (kept here so callers need
// not include the imgcodecs and videoio headers). IMREAD_COLOR gives 8-bit
// BGR turned upright by a JPEG's EXIF orientation; IMREAD_UNCHANGED keeps the
// stored channels, bit depth and orientation.
inline constexpr int IMREAD_UNCHANGED = -1;
inline constexpr int IMREAD_COLOR = 1;
inline constexpr int IMWRITE_JPEG_QUALITY = 1;
inline constexpr int CAP_ANY = 0;
inline constexpr int CAP_V4L2 = 200;
inline constexpr int CAP_DSHOW = 700;
inline constexpr int CAP_PROP_FRAME_WIDTH = 3;
inline constexpr int CAP_PROP_FRAME_HEIGHT = 4;

/// Decodes a JPEG, PNG, WebP, BMP or TIFF (its first page); an empty Mat when
/// the bytes are not one of those or are damaged.
cv::Mat decode(const unsigned char* data, std::size_t size, int flags = IMREAD_COLOR);
cv::Mat decode(const std::string& bytes, int flags = IMREAD_COLOR);

/// Reads and decodes an image file; an empty Mat when it is not an image.
cv::Mat read_image(const std::filesystem::path& path, int flags = IMREAD_COLOR);

/// Every frame of a multi-frame image (a multi-page TIFF) held in `bytes`, in
/// order; empty when the bytes are not an image.
std::vector<cv::Mat> decode_frames(const std::string& bytes, int flags = IMREAD_UNCHANGED);

/// Encodes an image in the format named by `ext` (".jpg"/".jpeg" with
/// IMWRITE_JPEG_QUALITY, default 95; ".png"); false on failure or another format.
bool encode(const std::string& ext, const cv::Mat& image, std::vector<unsigned char>& out,
            const std::vector<int>& params = {});

/// One video device or file, opened through the module, which is loaded on
/// the first open of a device that may exist.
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
  void* handle();
  void* handle_;
};

/// Whether the camera module could be loaded (tries once, then remembers).
bool available();

}  // namespace penrova::cvio
