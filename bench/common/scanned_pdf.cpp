/*
 * Builds a PDF in memory in which each page is a synthetic greyscale scan with one typed line over
 * it. The PDF objects are gathered as strings in a vector, and an object's number is its position
 * there plus one, so the order of insertion decides every reference. Catalog, page tree and font
 * take 1 to 3, then each page adds three more, and pdf_of_objects turns the list into the file's
 * bytes.
 */
#include "common/scanned_pdf.h"

#include <stdexcept>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/documents/pdf_fixtures.h"
#include "penrova/cvio/cvio.h"

namespace penrova::bench {
namespace {

std::vector<unsigned char> scan(int seed) {
  cv::Mat page(2200, 1700, CV_8UC1);
  // Each seed gives its own repeatable page: seed 0 starts the generator at 1, seed 1 at 7920.
  cv::RNG rng(static_cast<uint64_t>(seed) * 7919 + 1);
  rng.fill(page, cv::RNG::NORMAL, 235, 8);
  for (int line = 0; line < 30; ++line) {
    // The 30 baselines run from 200 to 200 + 29 * 62 = 1998, so strokes that stray up to 18 pixels
    // stay on the page.
    const int y = 200 + line * 62;
    cv::Point at(150, y);
    while (at.x < 1550) {
      const cv::Point next(at.x + rng.uniform(8, 30), y + rng.uniform(-18, 18));
      cv::line(page, at, next, cv::Scalar(rng.uniform(20, 70)), rng.uniform(2, 4), cv::LINE_AA);
      at = next;
    }
  }
  std::vector<unsigned char> jpeg;
  if (!cvio::encode(".jpg", page, jpeg, {cvio::IMWRITE_JPEG_QUALITY, 80}))
    throw std::runtime_error("the scan could not be encoded");
  return jpeg;
}

}  // namespace

std::string scanned_page_line(int page) {
  return "Scanned page " + std::to_string(page + 1) + " - Year 8 English, unit test";
}

std::string scanned_pdf(int pages, const std::function<std::string(int page)>& page_line) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int p = 0; p < pages; ++p) {
    // Numbers of the three objects pushed below, in that order: the first page is 4, its contents
    // 5 and its image 6; the second page starts at 7.
    const int page = static_cast<int>(objects.size()) + 1;
    const std::vector<unsigned char> jpeg = scan(p);
    const std::string content = "q 612 0 0 792 0 0 cm /Im0 Do Q BT /F1 11 Tf 40 770 Td (" + page_line(p) + ") Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> /XObject << /Im0 " + std::to_string(page + 2) +
                      " 0 R >> >> >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    // Width and height must match the matrix in scan(). The JPEG bytes go in as they are, since
    // DCTDecode is JPEG.
    objects.push_back(
        "<< /Type /XObject /Subtype /Image /Width 1700 /Height 2200 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Filter /DCTDecode /Length " +
        std::to_string(jpeg.size()) + " >>\nstream\n" + std::string(jpeg.begin(), jpeg.end()) + "\nendstream");
    kids += std::to_string(page) + " 0 R ";
  }
  // Slot 2 was reserved empty because the list of kids is complete only after the loop.
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return penrova::testing::pdf_of_objects(objects);
}

}  // namespace penrova::bench
