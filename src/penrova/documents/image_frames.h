// Decoding an image file's bytes into its frames: every page of a multi-page
// TIFF, every frame of an animated GIF as it is shown, else the one image.
// Pixels come as stored: no EXIF rotation, alpha and bit depth kept.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "penrova/foundation/failure.h"

namespace penrova::submission {

/// Why bytes could not be decoded; what() is a short reason for the teacher.
class ImageDecodeError : public Failure {
 public:
  explicit ImageDecodeError(const std::string& message) : Failure(FailureKind::failed, message) {}
};

/// Every frame, in order (at least one). Throws ImageDecodeError.
std::vector<cv::Mat> decode_image_frames(const std::string& bytes);

/// Only the first frame (a picture inside a document). Throws like the above.
cv::Mat decode_first_frame(const std::string& bytes);

/// Every frame of a GIF, each composed over the frames before it the way a
/// viewer shows it, as 8-bit BGRA (never-painted parts transparent). Throws
/// ImageDecodeError.
std::vector<cv::Mat> decode_gif_frames(const std::string& bytes, bool first_only = false);

/// How many frames the GIF holds, counted without decoding any. Throws
/// ImageDecodeError.
int count_gif_frames(const std::string& bytes);

}  // namespace penrova::submission
