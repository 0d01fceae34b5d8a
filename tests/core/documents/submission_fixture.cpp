/*
 * Runs the Python script that writes the sample files, then gives tests the means to inspect what
 * an import wrote. The folder and any script error are static, so tests share one set of samples.
 * Each test's set-up checks that error before its body runs.
 */
#include "core/documents/submission_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "penrova/cvio/cvio.h"
#include "penrova/foundation/paths.h"
#include "penrova/storage/config.h"

namespace penrova::testing {
namespace fs = std::filesystem;

std::unique_ptr<TempDir> SubmissionTest::fixtures_;
std::string SubmissionTest::fixture_error_;

void SubmissionTest::SetUpTestSuite() {
  // Set before the script runs, so a failed run is not repeated; its message stays and fails each
  // later test.
  if (fixtures_) return;
  fixtures_ = std::make_unique<TempDir>();
  const fs::path script = test_data_dir() / "submission" / "make_fixtures.py";
  const auto [status, output] =
      run_command(system_python() + " " + shell_quote(script) + " " + shell_quote(fixtures_->path()));
  if (status != 0)
    fixture_error_ = "the fixtures need python3-pil and python3-docx (scripts/penrova.sh installs them): " + output;
}

void SubmissionTest::SetUp() { ASSERT_TRUE(fixture_error_.empty()) << fixture_error_; }

fs::path SubmissionTest::captures() const { return get_app_dir() / "captures"; }

std::vector<fs::path> SubmissionTest::captured_files() const {
  std::vector<fs::path> files;
  // With an error code, a captures folder that does not exist gives an empty list instead of an
  // exception.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(captures(), ec)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

cv::Mat read_page(const fs::path& path) { return cvio::read_image(path, cvio::IMREAD_UNCHANGED); }

Rgb pixel_rgb(const cv::Mat& page, int x, int y) {
  if (page.channels() == 1) {
    const int v = page.at<unsigned char>(y, x);
    return {v, v, v};
  }
  // OpenCV takes the row first and stores colour as BGR, hence (y, x) and the reversed indices.
  const auto bgr = page.at<cv::Vec3b>(y, x);
  return {bgr[2], bgr[1], bgr[0]};
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

int page_number_in_name(const fs::path& path) {
  // Two digits are a minimum: "p07" gives 7 and "p100" gives 100.
  static const std::regex NAME(R"(capture_\d{8}_\d{6}_p(\d{2,})_[0-9a-f]{6}\.jpg)");
  std::smatch match;
  const std::string name = path_to_utf8(path.filename());
  if (!std::regex_match(name, match, NAME)) return -1;
  return std::stoi(match[1].str());
}

}  // namespace penrova::testing
