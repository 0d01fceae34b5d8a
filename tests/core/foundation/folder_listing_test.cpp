// Listing a folder with the stamps that tell one version of a file from another.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>

#include "penrova/foundation/platform.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace penrova {
namespace {
namespace fs = std::filesystem;
using testing::spit;

// Lists the folder afresh on each call, so two calls compare two moments. Returns nullopt when the
// name is not listed, which callers must rule out before reading the stamp.
std::optional<platform::FileStamp> stamp_in(const fs::path& dir, const std::string& name) {
  for (const auto& file : platform::list_folder_files(dir))
    if (file.name == name) return file.stamp;
  return std::nullopt;
}

// Hidden files and non-ASCII names are listed. A folder is left out even when its name looks like
// a file's, and its contents are not entered.
TEST(FolderListing, ListsRegularFilesWithTheirSizesAndNothingElse) {
  testing::TempDir dir;
  spit(dir.path() / "a.json", "12345");
  spit(dir.path() / "\xE5\xBC\xA0.json", "");
  spit(dir.path() / ".hidden", "xy");
  fs::create_directories(dir.path() / "folder.json");
  spit(dir.path() / "folder.json" / "inner.json", "{}");

  auto files = platform::list_folder_files(dir.path());
  // Sorted because the listing order is not something to rely on. The comparison is by bytes,
  // which puts '.' before 'a' and both before 0xE5.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  std::vector<std::pair<std::string, std::uint64_t>> seen;
  for (const auto& file : files) seen.emplace_back(file.name, file.stamp.size);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint64_t>>{
                      {".hidden", 2}, {"a.json", 5}, {"\xE5\xBC\xA0.json", 0}}));

  // A missing folder, and a path that is really a file, give an empty list and no exception.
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
  // Same length as the first text, 15 bytes, so the size cannot tell the two versions apart.
  spit(temp, "{\"name\": \"Bea\"}");
  // Must come before the rename: it reads the old file's time while that file still exists. Old
  // and new are on disk together here, so they cannot share one identity.
  platform::copy_modification_time(target, temp);
  fs::rename(temp, target);
  const auto second = stamp_in(dir.path(), "entry.json");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->size, first->size);
  EXPECT_EQ(second->modified, first->modified);
  EXPECT_NE(second->identity, first->identity);
  EXPECT_NE(second, first);
}

#ifndef _WIN32
// A backup opens each file below its root without following links, so a link
// swapped in after the folder was listed is refused at the open itself.
TEST(CopyNoFollow, CopiesAPlainFileAndRefusesEveryLinkOnTheWay) {
  testing::TempDir dir;
  const fs::path root = dir.path() / "work";
  fs::create_directories(root / "class" / "anna");
  spit(root / "class" / "anna" / "essay.txt", "essay");
  spit(dir.path() / "secret.txt", "private");
  fs::create_directories(dir.path() / "elsewhere");
  spit(dir.path() / "elsewhere" / "essay.txt", "private");
  // Moves the source five hours into the past. A copy stamped with the current time would then
  // fail the time check below.
  fs::last_write_time(root / "class" / "anna" / "essay.txt",
                      fs::last_write_time(dir.path() / "secret.txt") - std::chrono::hours(5));

  const fs::path copy = dir.path() / "copy.txt";
  platform::copy_file_no_follow(root, "class/anna/essay.txt", copy);
  EXPECT_EQ(testing::slurp(copy), "essay");
  EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(root / "class" / "anna" / "essay.txt"));

  // The file itself, then a folder on its way, replaced by links since listed.
  fs::create_symlink(dir.path() / "secret.txt", root / "class" / "bob.txt");
  // Only the middle folder is a link here; the essay.txt behind it is a regular file. Checking
  // just the last path component would let it through.
  fs::create_directory_symlink(dir.path() / "elsewhere", root / "class" / "carl");
  // A plain read-only open of a pipe waits for a writer, so a copy that did not refuse it could
  // hang here.
  ASSERT_EQ(::mkfifo((root / "class" / "pipe").c_str(), 0600), 0);
  for (const char* relative : {"class/bob.txt", "class/carl/essay.txt", "class/pipe"}) {
    const fs::path out = dir.path() / "refused.txt";
    EXPECT_THROW(platform::copy_file_no_follow(root, relative, out), platform::LinkRefused) << relative;
    // The refused call may leave a file behind, but not one with the linked file's content. The
    // removal below gives the next round a clean start.
    EXPECT_FALSE(fs::exists(out) && testing::slurp(out) == "private") << relative;
    fs::remove(out);
  }
  // A missing source is reported as an ordinary system error.
  EXPECT_THROW(platform::copy_file_no_follow(root, "class/missing.txt", dir.path() / "m.txt"), std::system_error);
}
#endif

}  // namespace
}  // namespace penrova
