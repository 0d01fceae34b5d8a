// Writing one page image into the captures folder the way every imported page
// is stored: 8-bit RGB or grey JPEG, transparency laid on white paper.
#pragma once

#include <filesystem>
#include <vector>

#include <opencv2/core.hpp>

namespace penrova::submission {

/// The image as 8-bit BGR, or 8-bit grey when it is grey already; transparent
/// parts are laid on white. Throws std::runtime_error for a layout no image
/// file produces (more than four channels).
cv::Mat page_pixels(const cv::Mat& image);

/// Writes `image` as page `page`'s JPEG under a new capture name and returns
/// its path. Throws FileError.
std::filesystem::path save_page(const cv::Mat& image, int page);
/// The two halves of save_page: `image` encoded into `jpeg` (whose memory a
/// run of pages reuses), then those bytes written as page `page`. Both throw
/// FileError.
void encode_page(const cv::Mat& image, std::vector<unsigned char>& jpeg);
std::filesystem::path write_page(const std::vector<unsigned char>& jpeg, int page);

}  // namespace penrova::submission
