/*
 * Decodes an image file into its frames and saves each as a page numbered from 1, reporting
 * progress after every save. Failures in reading, decoding, saving or the progress callback that
 * derive from std::exception come out as one DocumentImportError carrying the original reason.
 */
#include "penrova/cvio/cvio.h"
#include "penrova/documents/image_frames.h"
#include "penrova/documents/page_files.h"
#include "penrova/documents/source_pages.h"
#include "penrova/foundation/atomic_file.h"

namespace penrova::submission {
namespace fs = std::filesystem;

std::vector<fs::path> pages_from_image(const fs::path& path, const SubmissionProgress& progress) {
  try {
    const std::vector<cv::Mat> frames = decode_image_frames(read_file(path));
    std::vector<fs::path> pages;
    const int total = static_cast<int>(frames.size());
    for (const cv::Mat& frame : frames) {
      pages.push_back(save_page(frame, static_cast<int>(pages.size()) + 1));
      if (progress) progress(static_cast<int>(pages.size()), total);
    }
    return pages;
  } catch (const std::exception& e) {
    throw DocumentImportError("Couldn't read that image: " + std::string(e.what()));
  }
}

}  // namespace penrova::submission
