// load_submission of a 20-page scanned PDF (one distinct greyscale scan per
// Letter page with a line of typed text, as a school scanner makes them),
// beside Debian's `mutool draw -r 200` rendering the same file on one thread.
// Ours renders at 200 dpi as well, and also encodes and writes every page as
// a JPEG.
//
// Two baselines: `mutool draw -r 200 FILE` with no output file renders and
// writes nothing (the one the target is set against), and
// `mutool draw -r 200 -o /dev/null FILE`, which takes the format from the
// name and so still encodes every page as a PNG before throwing it away:
// mostly zlib time, a far slower and easier baseline.
//
//   bench_pdf_import [runs]      (default 5; the median of each is compared)
//
// Needs mutool (package mupdf-tools). Prints the core count and the ratio;
// the target is a ratio of at most 0.5.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/documents/pdf_fixtures.h"
#include "penrova/documents/submission.h"
#include "penrova/storage/config.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int PAGES = 20;

// A page scanned at 200 dpi: paper grain and lines of handwriting-like strokes.
std::vector<unsigned char> scan(int seed) {
  cv::Mat page(2200, 1700, CV_8UC1);
  cv::RNG rng(static_cast<uint64_t>(seed) * 7919 + 1);
  rng.fill(page, cv::RNG::NORMAL, 235, 8);
  for (int line = 0; line < 30; ++line) {
    const int y = 200 + line * 62;
    cv::Point at(150, y);
    while (at.x < 1550) {
      const cv::Point next(at.x + rng.uniform(8, 30), y + rng.uniform(-18, 18));
      cv::line(page, at, next, cv::Scalar(rng.uniform(20, 70)), rng.uniform(2, 4), cv::LINE_AA);
      at = next;
    }
  }
  std::vector<unsigned char> jpeg;
  cv::imencode(".jpg", page, jpeg, {cv::IMWRITE_JPEG_QUALITY, 80});
  return jpeg;
}

std::string scanned_pdf() {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int p = 0; p < PAGES; ++p) {
    const int page = static_cast<int>(objects.size()) + 1;
    const std::vector<unsigned char> jpeg = scan(p);
    const std::string content = "q 612 0 0 792 0 0 cm /Im0 Do Q BT /F1 11 Tf 40 770 Td (Scanned page " +
                                std::to_string(p + 1) + " - Year 8 English, unit test) Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> /XObject << /Im0 " + std::to_string(page + 2) +
                      " 0 R >> >> >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    objects.push_back(
        "<< /Type /XObject /Subtype /Image /Width 1700 /Height 2200 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Filter /DCTDecode /Length " +
        std::to_string(jpeg.size()) + " >>\nstream\n" + std::string(jpeg.begin(), jpeg.end()) + "\nendstream");
    kids += std::to_string(page) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(PAGES) + " >>";
  return penrova::testing::pdf_of_objects(objects);
}

double median_ms(int runs, const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (std::system("command -v mutool >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "mutool is needed (apt-get install mupdf-tools)\n");
    return 2;
  }
  penrova::testing::TempAppDir app;
  const fs::path pdf = app.path() / "scans.pdf";
  penrova::testing::spit(pdf, scanned_pdf());

  const std::string quoted = penrova::testing::shell_quote(pdf);
  const std::string render_only = "mutool draw -q -r 200 " + quoted + " 2>/dev/null";
  const std::string to_dev_null = "mutool draw -q -r 200 -o /dev/null " + quoted + " 2>/dev/null";
  if (std::system(render_only.c_str()) != 0) {
    std::fprintf(stderr, "mutool could not render the file\n");
    return 2;
  }
  auto run = [](const std::string& command) {
    return [command] {
      if (std::system(command.c_str()) != 0) std::abort();
    };
  };
  const double baseline = median_ms(runs, run(render_only));
  const double dev_null = median_ms(runs, run(to_dev_null));

  auto import_once = [&] {
    const penrova::Submission sub = penrova::load_submission(pdf);
    if (sub.image_paths.size() != PAGES) std::abort();
    for (const auto& page : sub.image_paths) fs::remove(page);
  };
  import_once();  // loads the image module and warms the file cache, as mutool's first run did
  const double ours = median_ms(runs, import_once);

  std::printf("cores: %u\n", std::thread::hardware_concurrency());
  std::printf("pages: %d at %d dpi, median of %d runs\n", PAGES, penrova::submission::PAGE_RENDER_DPI, runs);
  std::printf("mutool draw -r 200, no output file (one thread, renders only): %.0f ms\n", baseline);
  std::printf("mutool draw -r 200 -o /dev/null (one thread, also encodes PNGs): %.0f ms\n", dev_null);
  std::printf("load_submission (renders, encodes JPEGs, writes them): %.0f ms\n", ours);
  std::printf("ratio to rendering only: %.2f (target <= 0.50)\n", ours / baseline);
  std::printf("ratio to -o /dev/null: %.2f\n", ours / dev_null);
  return ours / baseline <= 0.5 ? 0 : 1;
}
