// The image codecs against an independent one (OpenCV's imgcodecs, which the
// application itself no longer loads): every format an upload may be is
// read, what we write is read back by OpenCV, and damage gives nothing.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "penrova/cvio/cvio.h"
#include "support/test_support.h"

namespace penrova::cvio {
namespace {

// A picture whose every pixel differs from its neighbours' and whose channels
// differ from each other, so a swapped channel, a flipped row or a shifted
// column shows; smooth enough (below 64 x 64) for JPEG's colour subsampling.
cv::Mat gradient(int rows, int cols, int channels, int depth = CV_8U) {
  cv::Mat image(rows, cols, CV_MAKETYPE(depth, channels));
  const double top = depth == CV_16U ? 65535.0 : 255.0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      for (int c = 0; c < channels; ++c) {
        const double v = std::fmod((x * 2 + y * 2 + c * 30) / 255.0, 1.0) * top;
        if (depth == CV_16U)
          image.ptr<unsigned short>(y)[x * channels + c] = static_cast<unsigned short>(v);
        else
          image.ptr<unsigned char>(y)[x * channels + c] = static_cast<unsigned char>(v);
      }
  return image;
}

std::string bytes_of(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }

std::string opencv_encoded(const std::string& ext, const cv::Mat& image, const std::vector<int>& params = {}) {
  std::vector<unsigned char> out;
  EXPECT_TRUE(cv::imencode(ext, image, out, params)) << ext;
  return bytes_of(out);
}

double worst_difference(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return 1e9;
  return cv::norm(a, b, cv::NORM_INF);
}

TEST(ImageCodecTest, EveryUploadFormatDecodesAsStored) {
  struct Case {
    const char* name;
    std::string bytes;
    cv::Mat expected;
    double tolerance;  // lossy formats
  };
  const cv::Mat bgr = gradient(30, 41, 3), grey = gradient(30, 41, 1), bgra = gradient(30, 41, 4);
  const cv::Mat deep = gradient(30, 41, 1, CV_16U);
  const Case cases[] = {
      {"JPEG colour", opencv_encoded(".jpg", bgr, {cv::IMWRITE_JPEG_QUALITY, 100}), bgr, 12},
      {"JPEG grey", opencv_encoded(".jpg", grey, {cv::IMWRITE_JPEG_QUALITY, 100}), grey, 8},
      {"PNG colour", opencv_encoded(".png", bgr), bgr, 0},
      {"PNG grey", opencv_encoded(".png", grey), grey, 0},
      {"PNG with alpha", opencv_encoded(".png", bgra), bgra, 0},
      {"PNG 16-bit", opencv_encoded(".png", deep), deep, 0},
      {"WebP lossless", opencv_encoded(".webp", bgr, {cv::IMWRITE_WEBP_QUALITY, 101}), bgr, 0},
      {"BMP", opencv_encoded(".bmp", bgr), bgr, 0},
      {"BMP grey", opencv_encoded(".bmp", grey), grey, 0},
      {"TIFF colour", opencv_encoded(".tiff", bgr), bgr, 0},
      {"TIFF grey", opencv_encoded(".tiff", grey), grey, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cv::Mat decoded = decode(c.bytes, IMREAD_UNCHANGED);
    ASSERT_FALSE(decoded.empty());
    EXPECT_LE(worst_difference(decoded, c.expected), c.tolerance)
        << decoded.cols << "x" << decoded.rows << " type " << decoded.type() << " vs " << c.expected.type();
    // In colour: always 8-bit BGR, as the independent reader gives it.
    const cv::Mat colour = decode(c.bytes, IMREAD_COLOR);
    const cv::Mat reference =
        cv::imdecode(std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()), cv::IMREAD_COLOR);
    ASSERT_EQ(colour.type(), CV_8UC3);
    EXPECT_LE(worst_difference(colour, reference), 2.0);
  }
}

TEST(ImageCodecTest, EveryFrameOfAMultiPageTiff) {
  const std::vector<cv::Mat> frames = {gradient(20, 30, 3), gradient(12, 9, 1), gradient(40, 10, 3)};
  const testing::TempDir dir;
  const std::filesystem::path tiff = dir.path() / "frames.tiff";
  ASSERT_TRUE(cv::imwritemulti(tiff.string(), frames));
  const std::vector<cv::Mat> decoded = decode_frames(testing::slurp(tiff), IMREAD_UNCHANGED);
  ASSERT_EQ(decoded.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(worst_difference(decoded[i], frames[i]), 0.0) << i;
}

TEST(ImageCodecTest, WhatWeWriteTheIndependentReaderReads) {
  struct Case {
    const char* ext;
    cv::Mat image;
    double tolerance;
  };
  const Case cases[] = {
      {".jpg", gradient(33, 50, 3), 12},      {".jpg", gradient(33, 50, 1), 8}, {".jpeg", gradient(8, 8, 3), 12},
      {".png", gradient(33, 50, 3), 0},       {".png", gradient(33, 50, 1), 0}, {".png", gradient(33, 50, 4), 0},
      {".png", gradient(9, 7, 1, CV_16U), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ext) + " with " + std::to_string(c.image.channels()) + " channels");
    std::vector<unsigned char> out;
    ASSERT_TRUE(encode(c.ext, c.image, out, {IMWRITE_JPEG_QUALITY, 100}));
    const cv::Mat back = cv::imdecode(out, cv::IMREAD_UNCHANGED);
    EXPECT_LE(worst_difference(back, c.image), c.tolerance);
  }
  // Quality is honoured: a lower one writes fewer bytes.
  std::vector<unsigned char> high, low;
  ASSERT_TRUE(encode(".jpg", gradient(200, 200, 3), high, {IMWRITE_JPEG_QUALITY, 95}));
  ASSERT_TRUE(encode(".jpg", gradient(200, 200, 3), low, {IMWRITE_JPEG_QUALITY, 30}));
  EXPECT_LT(low.size(), high.size());
  std::vector<unsigned char> none;
  EXPECT_FALSE(encode(".gif", gradient(4, 4, 3), none));
}

TEST(ImageCodecTest, AGreyJpegHasTheSamplesOfTheLibrarysOwnWriter) {
  // Grey pictures go to the encoder as blocks, padded as the library pads
  // them: whatever the size, the file decodes to the very samples of
  // OpenCV's JPEG (written row by row), at the same quality, and stays grey.
  const cv::Size sizes[] = {{1, 1}, {17, 9}, {13, 33}, {64, 64}, {203, 300}};
  for (const cv::Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    cv::Mat grey(size, CV_8UC1);
    cv::RNG(7).fill(grey, cv::RNG::UNIFORM, 0, 256);
    std::vector<unsigned char> ours;
    ASSERT_TRUE(encode(".jpg", grey, ours, {IMWRITE_JPEG_QUALITY, 92}));
    const cv::Mat back = cv::imdecode(ours, cv::IMREAD_UNCHANGED);
    const std::string opencv = opencv_encoded(".jpg", grey, {cv::IMWRITE_JPEG_QUALITY, 92});
    const cv::Mat theirs = cv::imdecode(std::vector<unsigned char>(opencv.begin(), opencv.end()), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(back.type(), CV_8UC1);
    EXPECT_EQ(worst_difference(back, theirs), 0.0);
  }
}

// Orientation 6 in an APP1 Exif block: the stored picture is turned a quarter clockwise to be upright.
std::string with_orientation(const std::string& jpeg, unsigned char orientation) {
  const std::string tiff = std::string("MM\0*\0\0\0\x08", 8) + std::string("\0\x01", 2) +
                           std::string("\x01\x12\0\x03\0\0\0\x01\0", 9) + static_cast<char>(orientation) +
                           std::string("\0\0", 2) + std::string(4, '\0');
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  const std::size_t length = body.size() + 2;
  const std::string app1 =
      std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + body;
  return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

TEST(ImageCodecTest, AColourReadTurnsAPhotoUprightAndAStoredReadDoesNot) {
  const cv::Mat stored = gradient(20, 60, 3);
  const std::string jpeg = with_orientation(opencv_encoded(".jpg", stored, {cv::IMWRITE_JPEG_QUALITY, 100}), 6);
  const cv::Mat upright = decode(jpeg, IMREAD_COLOR);
  const cv::Mat reference = cv::imdecode(std::vector<unsigned char>(jpeg.begin(), jpeg.end()), cv::IMREAD_COLOR);
  EXPECT_EQ(reference.cols, 20);  // the independent reader turns it too
  EXPECT_LE(worst_difference(upright, reference), 2.0);
  const cv::Mat as_stored = decode(jpeg, IMREAD_UNCHANGED);
  EXPECT_EQ(as_stored.cols, 60);
  EXPECT_EQ(as_stored.rows, 20);
}

TEST(ImageCodecTest, DamagedOrForeignBytesGiveNothing) {
  const std::string png = opencv_encoded(".png", gradient(30, 30, 3));
  const std::string webp = opencv_encoded(".webp", gradient(30, 30, 3));
  const std::string tiff = opencv_encoded(".tiff", gradient(30, 30, 3));
  const std::string cases[] = {
      "",
      "not an image at all",
      png.substr(0, png.size() / 2),
      webp.substr(0, webp.size() / 2),
      tiff.substr(0, 16),
      std::string("BM") + std::string(40, '\0'),
      "GIF89a",  // GIFs are read frame by frame elsewhere
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    EXPECT_TRUE(decode(bytes, IMREAD_UNCHANGED).empty());
    EXPECT_TRUE(decode_frames(bytes, IMREAD_UNCHANGED).empty());
  }
}

}  // namespace
}  // namespace penrova::cvio
