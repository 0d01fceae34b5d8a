// The files the submission import tests read, written once per run by
// tests/data/submission/make_fixtures.py (Pillow, python-docx and plain bytes),
// and helpers to read the written pages back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "support/test_support.h"

namespace penrova::testing {

using Rgb = std::array<int, 3>;

// The colours make_fixtures.py paints its pages with.
inline const Rgb PDF_COLOURS[] = {{200, 30, 30}, {30, 160, 30}, {30, 30, 200}};
inline Rgb picture_colour(int i) { return {(i * 53) % 200 + 20, (i * 97) % 200 + 20, (i * 151) % 200 + 20}; }
inline const int DOCUMENT_ORDER[] = {6, 0, 11, 3, 9, 1, 10, 4, 8, 2, 7, 5};

class SubmissionTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();

 protected:
  void SetUp() override;

  static std::filesystem::path fixture(const std::string& name) { return fixtures_->path() / name; }
  std::filesystem::path captures() const;
  /// The files now in the captures folder, sorted.
  std::vector<std::filesystem::path> captured_files() const;

  static std::unique_ptr<TempDir> fixtures_;
  static std::string fixture_error_;
  TempAppDir app_;
};

/// A written page decoded as stored (channels kept).
cv::Mat read_page(const std::filesystem::path& path);

/// The colour at (x, y) as RGB (a grey page gives three equal values).
Rgb pixel_rgb(const cv::Mat& page, int x, int y);

/// Whether every component is within `tolerance` (JPEG shifts colours a little).
bool near(const Rgb& a, const Rgb& b, int tolerance = 8);

/// The page number written into a page file's name, or -1 when the name is
/// not capture_YYYYMMDD_HHMMSS_pNN_xxxxxx.jpg.
int page_number_in_name(const std::filesystem::path& path);

}  // namespace penrova::testing
