/*
 * Checks the memory of the last folder used for each purpose, kept in a JSON file so that a new
 * object can read what an earlier one stored. Asking for a start folder takes a fallback, which is
 * returned when nothing usable is remembered.
 */
#include "penrova/shell/folder_memory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "penrova/foundation/json_io.h"
#include "penrova/storage/config.h"
#include "support/test_support.h"

namespace penrova {
namespace {

namespace fs = std::filesystem;

TEST(FolderMemory, EachPurposeOpensWhereItWasLastUsedElseAtHome) {
  testing::TempAppDir app_dir;
  const fs::path home = app_dir.path() / "home";
  const fs::path scans = app_dir.path() / "scans";
  const fs::path rubrics = app_dir.path() / "rubrics";
  fs::create_directories(home);
  fs::create_directories(scans);
  fs::create_directories(rubrics);
  EXPECT_EQ(folder_memory_file(), get_app_dir() / "folders.json");

  FolderMemory memory(folder_memory_file());
  EXPECT_EQ(memory.start_folder("upload", home), home);  // nothing used yet

  memory.remember("upload", scans / "period 3.pdf");  // a file: its folder
  memory.remember("backup", rubrics);                 // a folder: itself
  FolderMemory again(folder_memory_file());           // read back from the file
  EXPECT_EQ(again.start_folder("upload", home), scans);
  EXPECT_EQ(again.start_folder("backup", home), rubrics);
  EXPECT_EQ(again.start_folder("rubric_import", home), home);  // purposes don't share

  // The same object is asked again after the removal, so whether the folder exists is checked at
  // the time of asking, not only on loading.
  fs::remove_all(scans);  // a folder gone since: home again
  EXPECT_EQ(again.start_folder("upload", home), home);
}

TEST(FolderMemory, ADamagedFileIsStartedAgain) {
  testing::TempAppDir app_dir;
  const fs::path home = app_dir.path();
  fs::create_directories(get_app_dir());
  testing::spit(folder_memory_file(), "{ not json");
  FolderMemory memory(folder_memory_file());
  EXPECT_EQ(memory.start_folder("upload", home), home);
  // No x.pdf is created here, yet its parent is remembered: a path need not exist to be taken as a
  // file.
  memory.remember("upload", app_dir.path() / "app" / "x.pdf");
  EXPECT_EQ(memory.start_folder("upload", home), app_dir.path() / "app");
  // Remembering has replaced the damaged text with a valid JSON object.
  EXPECT_TRUE(read_json_file(folder_memory_file()).is_object());
}

}  // namespace
}  // namespace penrova
