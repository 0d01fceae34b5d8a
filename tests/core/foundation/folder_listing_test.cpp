// Listing a folder with the stamps that tell one version of a file from another.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "penrova/foundation/platform.h"
#include "support/test_support.h"

namespace penrova {
namespace {
namespace fs = std::filesystem;
using testing::spit;

std::optional<platform::FileStamp> stamp_in(const fs::path& dir, const std::string& name) {
  for (const auto& file : platform::list_folder_files(dir))
    if (file.name == name) return file.stamp;
  return std::nullopt;
}

TEST(FolderListing, ListsRegularFilesWithTheirSizesAndNothingElse) {
  testing::TempDir dir;
  spit(dir.path() / "a.json", "12345");
  spit(dir.path() / "\xE5\xBC\xA0.json", "");
  spit(dir.path() / ".hidden", "xy");
  fs::create_directories(dir.path() / "folder.json");
  spit(dir.path() / "folder.json" / "inner.json", "{}");

  auto files = platform::list_folder_files(dir.path());
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  std::vector<std::pair<std::string, std::uint64_t>> seen;
  for (const auto& file : files) seen.emplace_back(file.name, file.stamp.size);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint64_t>>{
                      {".hidden", 2}, {"a.json", 5}, {"\xE5\xBC\xA0.json", 0}}));

  EXPECT_TRUE(platform::list_folder_files(dir.path() / "missing").empty());
  EXPECT_TRUE(platform::list_folder_files(dir.path() / "a.json").empty());
}

TEST(FolderListing, ARenameOverAFileGivesANewIdentityEvenWithItsSizeAndTime) {
  testing::TempDir dir;
  const fs::path target = dir.path() / "entry.json";
  spit(target, "{\"name\": \"Ben\"}");
  const auto first = stamp_in(dir.path(), "entry.json");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(stamp_in(dir.path(), "entry.json"), first);  // stable while nothing happens

  const fs::path temp = dir.path() / ".entry.tmp";
  spit(temp, "{\"name\": \"Bea\"}");
  platform::copy_modification_time(target, temp);
  fs::rename(temp, target);
  const auto second = stamp_in(dir.path(), "entry.json");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->size, first->size);
  EXPECT_EQ(second->modified, first->modified);
  EXPECT_NE(second->identity, first->identity);
  EXPECT_NE(second, first);
}

}  // namespace
}  // namespace penrova
