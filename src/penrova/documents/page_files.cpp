/*
 * Brings an image of any usual depth and channel count to what a JPEG page can hold, encodes it
 * and writes it under a new capture path. Depth is reduced first, because the flattening step
 * reads single bytes; encoding and writing are separate so that a run of pages can reuse one
 * buffer.
 */
#include "penrova/documents/page_files.h"

#include <stdexcept>
#include <string_view>
#include <vector>

#include "penrova/cvio/cvio.h"
#include "penrova/documents/submission.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/paths.h"
#include "penrova/storage/stores.h"

namespace penrova::submission {
namespace {

// An image that is 8-bit already comes back sharing its pixels with the input, so the result is to
// be read, not changed.
cv::Mat to_8bit(const cv::Mat& image) {
  if (image.depth() == CV_8U) return image;
  cv::Mat out;
  switch (image.depth()) {
    // 65535 / 257 is exactly 255, so full white stays full white.
    case CV_16U: image.convertTo(out, CV_8U, 1.0 / 257.0); break;
    case CV_32F:
    case CV_64F:
      // Floating-point samples run from 0 to 1.
      image.convertTo(out, CV_8U, 255.0);
      break;
    // Signed integer samples are not rescaled, only clamped to 0 to 255.
    default: image.convertTo(out, CV_8U);
  }
  return out;
}

// Colour channels (1 or 3) laid over white by the last channel's coverage.
cv::Mat flatten_on_white(const cv::Mat& image) {
  const int colours = image.channels() - 1;
  cv::Mat out(image.rows, image.cols, CV_8UC(colours));
  for (int y = 0; y < image.rows; ++y) {
    const unsigned char* in = image.ptr<unsigned char>(y);
    unsigned char* dst = out.ptr<unsigned char>(y);
    for (int x = 0; x < image.cols; ++x, in += colours + 1, dst += colours) {
      const unsigned alpha = in[colours];
      // Adding 127 before the division rounds to the nearest value. Black at alpha 128 gives (0 +
      // 255 * 127 + 127) / 255 = 127; alpha 255 keeps the colour and alpha 0 gives 255.
      for (int c = 0; c < colours; ++c)
        dst[c] = static_cast<unsigned char>((in[c] * alpha + 255u * (255u - alpha) + 127u) / 255u);
    }
  }
  return out;
}

}  // namespace

// Two and four channels are taken as grey or colour plus coverage, and lose that last channel
// here.
cv::Mat page_pixels(const cv::Mat& image) {
  const cv::Mat pixels = to_8bit(image);
  switch (pixels.channels()) {
    case 1:
    case 3: return pixels;
    case 2:
    case 4: return flatten_on_white(pixels);
    default: throw std::runtime_error("the image has " + std::to_string(pixels.channels()) + " colour channels");
  }
}

void encode_page(const cv::Mat& image, std::vector<unsigned char>& jpeg) {
  const cv::Mat pixels = page_pixels(image);
  if (!cvio::encode(".jpg", pixels, jpeg, {cvio::IMWRITE_JPEG_QUALITY, PAGE_JPEG_QUALITY}))
    throw FileError("the page could not be encoded as a JPEG");
}

std::filesystem::path write_page(const std::vector<unsigned char>& jpeg, int page) {
  const std::filesystem::path path = new_page_capture_path(page);
  // The view borrows the buffer's bytes without copying, so jpeg must stay unchanged during the
  // write.
  write_file_atomic(path, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
  return path;
}

std::filesystem::path save_page(const cv::Mat& image, int page) {
  std::vector<unsigned char> jpeg;
  encode_page(image, jpeg);
  return write_page(jpeg, page);
}

}  // namespace penrova::submission
