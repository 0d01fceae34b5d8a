// What a PDF import leaves behind and how it draws grey pages: a greyscale
// scan becomes a one-channel JPEG that an independent reader (Pillow) opens
// as grey with the right pixels, colour stays colour, MuPDF keeps nothing
// after an import, and the render threads follow the work.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/documents/pdf_fixtures.h"
#include "core/documents/submission_fixture.h"
#include "penrova/cvio/cvio.h"
#include "penrova/documents/pdf_reader.h"
#include "penrova/documents/source_pages.h"
#include "penrova/documents/submission.h"

namespace penrova::testing {
namespace {
namespace fs = std::filesystem;

// One 72 x 72 pt page per image, each a DeviceGray picture of `side` pixels
// filled with its own grey, stored raw so MuPDF decodes nothing fancy.
std::string grey_image_pdf(int pages, int side, const std::string& extra_content = "") {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int p = 0; p < pages; ++p) {
    const int page = static_cast<int>(objects.size()) + 1;
    const std::string content = "q 72 0 0 72 0 0 cm /Im0 Do Q " + extra_content;
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents " + std::to_string(page + 1) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> /XObject << /Im0 " + std::to_string(page + 2) +
                      " 0 R >> >> >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    const std::string pixels(static_cast<std::size_t>(side) * side, static_cast<char>(60 + 10 * p));
    objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
                      std::to_string(side) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " +
                      std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream");
    kids += std::to_string(page) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return pdf_of_objects(objects);
}

using PdfMemoryTest = SubmissionTest;

// Pillow's reading of a written page: "MODE WIDTH HEIGHT R,G,B-at-(x,y)".
std::string pillow_reads(const fs::path& page, int x, int y) {
  const std::string script =
      "import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
      "p = im.convert('RGB').getpixel((" +
      std::to_string(x) + ", " + std::to_string(y) + ")); print(im.format, im.mode, im.size[0], im.size[1], *p)";
  const auto [status, output] = run_command(system_python() + " -c " + shell_quote(script) + " " + shell_quote(page));
  EXPECT_EQ(status, 0) << output;
  return output;
}

struct Read {
  std::string format, mode;
  int width = 0, height = 0, r = 0, g = 0, b = 0;
};

Read parse(const std::string& text) {
  Read read;
  char format[16] = "", mode[16] = "";
  std::sscanf(text.c_str(), "%15s %15s %d %d %d %d %d", format, mode, &read.width, &read.height, &read.r, &read.g,
              &read.b);
  read.format = format;
  read.mode = mode;
  return read;
}

TEST_F(PdfMemoryTest, AGreyScanBecomesAGreyJpegAndColourStaysColour) {
  struct Case {
    const char* name;
    std::string pdf;
    const char* mode;  // as Pillow reads the written page
    Rgb centre;
  };
  const Case cases[] = {
      // A scan with black typed text over it: all grey.
      {"grey scan", grey_image_pdf(1, 50, "BT /F1 8 Tf 2 2 Td (Name) Tj ET"), "L", {60, 60, 60}},
      // Vector greys set in RGB with equal parts are grey too.
      {"grey drawing", pdf_bytes({"0.5 0.5 0.5 rg 0 0 200 200 re f"}), "L", {128, 128, 128}},
      // One red mark makes the page colour.
      {"scan with a red mark", grey_image_pdf(1, 50, "1 0 0 rg 0 0 10 10 re f"), "RGB", {60, 60, 60}},
      {"colour drawing", pdf_bytes({"0.8 0.1 0.1 rg 0 0 200 200 re f"}), "RGB", {204, 26, 26}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pdf = fixtures_->path() / (std::string(c.name) + ".pdf");
    spit(pdf, c.pdf);
    const Submission sub = load_submission(pdf);
    ASSERT_EQ(sub.image_paths.size(), 1u);
    const fs::path& page = sub.image_paths[0];
    const cv::Mat ours = read_page(page);
    const Read pillow = parse(pillow_reads(page, ours.cols / 2, ours.rows / 2));
    EXPECT_EQ(pillow.format, "JPEG");
    EXPECT_EQ(pillow.mode, c.mode);
    EXPECT_EQ(pillow.width, ours.cols);
    EXPECT_EQ(pillow.height, ours.rows);
    EXPECT_TRUE(near({pillow.r, pillow.g, pillow.b}, c.centre)) << pillow.r << " " << pillow.g << " " << pillow.b;
    EXPECT_EQ(ours.channels(), std::string(c.mode) == "L" ? 1 : 3);
    // OpenCV's own reader agrees with ours.
    const cv::Mat independent = cv::imread(page.string(), cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(independent.empty());
    EXPECT_EQ(independent.channels(), ours.channels());
    EXPECT_EQ(cv::norm(independent, ours, cv::NORM_INF), 0.0);
  }
}

TEST_F(PdfMemoryTest, NothingDecodedIsKeptOnceAnImportIsOver) {
  // What MuPDF keeps once it has drawn a page and everything is closed.
  const fs::path small = fixtures_->path() / "small.pdf";
  spit(small, pdf_bytes({text_stream("Hello")}));
  (void)load_submission(small);
  const std::size_t floor = pdf_reader_heap_bytes();

  // Ten distinct 1200 x 1200 grey images: about 14 MB decoded.
  const fs::path scans = fixtures_->path() / "scans.pdf";
  spit(scans, grey_image_pdf(10, 1200));
  const Submission sub = load_submission(scans);
  ASSERT_EQ(sub.image_paths.size(), 10u);
  EXPECT_LT(pdf_reader_heap_bytes(), floor + (1u << 20)) << "after the import";

  // Drawn outside an import, the pages' images stay in MuPDF's store until it is emptied.
  {
    PdfDocument pdf(scans);
    for (int i = 0; i < pdf.page_count(); ++i) (void)pdf.render_pixels(i, 72);
    EXPECT_GT(pdf_reader_heap_bytes(), floor + (8u << 20)) << "while the document is open";
  }
  empty_pdf_store();
  EXPECT_LT(pdf_reader_heap_bytes(), floor + (1u << 20)) << "after emptying the store";
}

enum class Stored { raw, jpeg, cut_jpeg };

// One page of `points` x `points` pt holding a patterned DeviceGray image of
// `side` pixels (no two neighbours alike, so a pixel out of place shows),
// stored raw, as a JPEG or as a JPEG cut short, placed by `placement` and
// with typed text over it.
std::string patterned_scan_pdf(int points, int side, const std::string& placement, Stored stored) {
  cv::Mat image(side, side, CV_8UC1);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) image.at<unsigned char>(y, x) = static_cast<unsigned char>((x * 7 + y * 13) % 251);
  std::string pixels(reinterpret_cast<const char*>(image.data), image.total());
  std::string filter;
  if (stored != Stored::raw) {
    std::vector<unsigned char> jpeg;
    EXPECT_TRUE(cvio::encode(".jpg", image, jpeg, {cvio::IMWRITE_JPEG_QUALITY, 90}));
    pixels.assign(jpeg.begin(),
                  jpeg.begin() + static_cast<std::ptrdiff_t>(stored == Stored::jpeg ? jpeg.size() : jpeg.size() / 2));
    filter = " /Filter /DCTDecode";
  }
  const std::string size = std::to_string(points);
  const std::string content = "q " + placement + " cm /Im0 Do Q BT /F1 9 Tf 3 3 Td (Name: Ada) Tj ET";
  return pdf_of_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size + " " + size +
                             "] /Contents 5 0 R /Resources << /Font << /F1 3 0 R >> /XObject << /Im0 6 0 R >> >> >>",
                         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                         "<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
                             std::to_string(side) + " /ColorSpace /DeviceGray /BitsPerComponent 8" + filter +
                             " /Length " + std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream"});
}

TEST_F(PdfMemoryTest, AScanDrawnAtItsOwnResolutionHasMuPdfsOwnPixels) {
  // The grey pixels match MuPDF's colour drawing of the same page (where
  // every grey is R = G = B) exactly, whichever way the scan is placed and
  // stored, a damaged one included.
  struct Case {
    const char* name;
    int points, side, dpi;
    std::string placement;
    Stored stored;
  };
  const Case cases[] = {
      {"scan filling the page at its resolution", 72, 150, 150, "72 0 0 72 0 0", Stored::raw},
      {"scan filling the page, drawn smaller", 72, 150, 100, "72 0 0 72 0 0", Stored::raw},
      {"scan set in from the corner", 144, 144, 144, "72 0 0 72 36 24", Stored::raw},
      {"scan hanging off the page", 72, 144, 144, "72 0 0 72 -20 30", Stored::raw},
      {"scan upside down", 72, 150, 150, "-72 0 0 -72 72 72", Stored::raw},
      {"JPEG scan filling the page at its resolution", 72, 150, 150, "72 0 0 72 0 0", Stored::jpeg},
      {"JPEG scan set in from the corner", 144, 144, 144, "72 0 0 72 36 24", Stored::jpeg},
      {"JPEG scan hanging off the page", 72, 144, 144, "72 0 0 72 -20 30", Stored::jpeg},
      {"JPEG scan drawn smaller", 72, 150, 100, "72 0 0 72 0 0", Stored::jpeg},
      {"JPEG scan cut short", 72, 150, 150, "72 0 0 72 0 0", Stored::cut_jpeg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<PdfDocument> pdf =
        PdfDocument::from_bytes(patterned_scan_pdf(c.points, c.side, c.placement, c.stored));
    const cv::Mat grey = pdf->render_pixels(0, c.dpi);
    const cv::Mat colour = cvio::decode(pdf->render_png(0, c.dpi));
    ASSERT_EQ(grey.type(), CV_8UC1);
    ASSERT_EQ(colour.type(), CV_8UC3);
    ASSERT_EQ(grey.size(), colour.size());
    for (int channel = 0; channel < 3; ++channel) {
      cv::Mat one;
      cv::extractChannel(colour, one, channel);
      EXPECT_EQ(cv::norm(grey, one, cv::NORM_INF), 0.0) << "channel " << channel;
    }
  }
}

TEST(PdfRenderThreads, FollowThePagesAndTheCores) {
  struct Case {
    int pages;
    unsigned cores;
    int threads;
  };
  const Case cases[] = {
      {1, 15, 1}, {3, 15, 1},   {4, 15, 2},  {20, 15, 7}, {20, 2, 2},
      {20, 1, 1}, {100, 15, 8}, {100, 4, 4}, {0, 4, 1},   {5, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pages) + " pages on " + std::to_string(c.cores) + " cores");
    EXPECT_EQ(submission::render_threads(c.pages, c.cores), c.threads);
  }
}

}  // namespace
}  // namespace penrova::testing
