#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "penrova/foundation/ids.h"
#include "penrova/storage/config.h"

namespace penrova::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  path_ = fs::temp_directory_path() / ("penrova-test-" + random_hex(12));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

TempAppDir::TempAppDir() { set_app_dir_for_tests(dir_.path() / "app"); }

TempAppDir::~TempAppDir() { set_app_dir_for_tests(dir_.path() / "gone"); }

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void spit(const fs::path& path, const std::string& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

fs::path test_data_dir() { return PENROVA_TEST_DATA_DIR; }

}  // namespace penrova::testing
