#include "penrova/documents/image_frames.h"

#include <string>
#include <string_view>

#include "penrova/cvio/cvio.h"
#include "penrova/cvio/image_header.h"

namespace penrova::submission {
namespace {

bool is_gif(std::string_view bytes) { return bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a"); }

// A JPEG cut short decodes "successfully" with the missing part grey; the end
// marker tells a whole file from a truncated one.
bool is_cut_short_jpeg(std::string_view bytes) {
  return bytes.starts_with("\xFF\xD8") && bytes.find("\xFF\xD9", 2) == std::string_view::npos;
}

[[noreturn]] void not_an_image() { throw ImageDecodeError("the file is damaged or isn't an image"); }

// Checked on the header alone: decoding first would already have taken the memory.
void refuse_oversized(std::string_view bytes) {
  const auto size = cvio::declared_image_size(bytes);
  if (!size || size->pixels() <= cvio::MAX_IMAGE_PIXELS) return;
  throw ImageDecodeError("the picture is " + std::to_string(size->width) + " x " + std::to_string(size->height) +
                         " pixels, more than the " + std::to_string(cvio::MAX_IMAGE_PIXELS / 1'000'000) +
                         " million a page can have. Save or scan it at a lower resolution and try again.");
}

}  // namespace

std::vector<cv::Mat> decode_image_frames(const std::string& bytes) {
  if (bytes.empty()) throw ImageDecodeError("the file is empty");
  refuse_oversized(bytes);
  if (is_gif(bytes)) return decode_gif_frames(bytes);
  if (is_cut_short_jpeg(bytes)) throw ImageDecodeError("the JPEG file is cut short");
  if (cvio::is_tiff(bytes)) {
    std::vector<cv::Mat> frames = cvio::decode_frames(bytes, cvio::IMREAD_UNCHANGED);
    if (frames.empty()) not_an_image();
    return frames;
  }
  cv::Mat image = cvio::decode(bytes, cvio::IMREAD_UNCHANGED);
  if (image.empty()) not_an_image();
  return {image};
}

cv::Mat decode_first_frame(const std::string& bytes) {
  refuse_oversized(bytes);
  if (is_gif(bytes)) return decode_gif_frames(bytes, true).front();
  return decode_image_frames(bytes).front();
}

}  // namespace penrova::submission
