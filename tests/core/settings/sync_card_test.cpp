// The team-sync card's rules without its widgets: what its save writes, when
// the automatic sync is due, and the lines it shows.
#include <gtest/gtest.h>

#include "penrova/foundation/clock.h"
#include "penrova/settings/sync_card.h"

namespace penrova::settings {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// The interval goes into the raw JSON before AppConfig is built from it, so it can be a number or
// text without passing through a setter. Every config also gets an app key and a folder, so a test
// that needs one missing must clear it.
AppConfig set_up(bool auto_sync, const std::string& last_sync, Json interval) {
  // A stored interval of any type, as a hand-edited config.json may hold it.
  Json doc = default_config().document();
  doc["dropbox_sync_interval_minutes"] = std::move(interval);
  AppConfig config(std::move(doc));
  config.set_dropbox_app_key("q7w2k9m4t1z8v3p");
  config.set_dropbox_folder("/Maths Dept", "Maths Dept");
  config.set_dropbox_auto_sync(auto_sync);
  config.set_dropbox_last_sync(last_sync);
  return config;
}

// With the last sync ten minutes ago the interval decides: 9.5 has passed, 15 has not. Zero must
// not be due, since taken literally it would have passed at once; the text "5" must be due, which
// a fallback to 15 would not give. A missing or unreadable time counts as due, but not with the
// switch off.
TEST(SyncCard, TheAutomaticSyncIsDueOnceTheIntervalHasPassed) {
  const clock::TimePoint now = std::chrono::system_clock::now();
  const std::string ten_minutes_ago = clock::iso_local(now - minutes(10));
  struct Case {
    const char* name;
    AppConfig config;
    bool due;
  } cases[] = {
      {"never synced", set_up(true, "", 15), true},
      {"unreadable last sync", set_up(true, "last Tuesday", 15), true},
      {"within the interval", set_up(true, ten_minutes_ago, 15), false},
      {"interval passed", set_up(true, ten_minutes_ago, 9.5), true},
      {"zero interval reads as 15", set_up(true, ten_minutes_ago, 0), false},
      {"text interval", set_up(true, ten_minutes_ago, "5"), true},
      {"switched off", set_up(false, "", 15), false},
  };
  for (const Case& c : cases) EXPECT_EQ(auto_sync_due(c.config, now), c.due) << c.name;
  // The same values as the never-synced case, which is due, so the empty folder alone turns the
  // answer to false.
  AppConfig no_folder = set_up(true, "", 15);
  no_folder.set_dropbox_folder("", "");
  EXPECT_FALSE(auto_sync_due(no_folder, now));
  EXPECT_FALSE(sync_target(no_folder));
  // Exactly the interval counts as due.
  EXPECT_TRUE(auto_sync_due(set_up(true, clock::iso_local(now - minutes(15)), 15), now + seconds(1)));
}

TEST(SyncCard, SavingReadsTheIntervalAndKeepsAnUnpickedFolder) {
  AppConfig config = set_up(true, "", 15);
  // The key is trimmed, a folder of nullopt leaves the stored one, and an interval of 0.5 comes
  // back as 1.0.
  apply_sync_form(config, {"  key  ", std::nullopt, false, "0.5"});
  EXPECT_EQ(config.dropbox_app_key(), "key");
  EXPECT_EQ(config.dropbox_folder_path(), "/Maths Dept");
  EXPECT_FALSE(config.dropbox_auto_sync());
  EXPECT_EQ(interval_entry_text(config), "1.0");
  // SharedFolder takes the name first and the path second, the reverse of set_dropbox_folder. Text
  // that is no number gives 15.0, not the 1.0 saved before.
  apply_sync_form(config, {"key", sync::SharedFolder{"English", "/Shared/English"}, true, "twenty"});
  EXPECT_EQ(config.dropbox_folder_path(), "/Shared/English");
  EXPECT_EQ(config.dropbox_folder_name(), "English");
  EXPECT_EQ(interval_entry_text(config), "15.0");
  apply_sync_form(config, {"key", std::nullopt, true, "20"});
  EXPECT_EQ(interval_entry_text(config), "20.0");
  EXPECT_EQ(interval_entry_text(default_config()), "15");
}

TEST(SyncCard, LinesAndTheListedErrors) {
  EXPECT_EQ(sign_in_status(""), "Not signed in.");
  EXPECT_EQ(sign_in_status("t@s.example"), "Signed in as t@s.example.");
  EXPECT_EQ(folder_line(""), "No shared folder selected yet.");
  EXPECT_EQ(folder_line("Maths"), "Currently syncing with: \"Maths\"");
  EXPECT_EQ(sync_status_text("", ""), "Last synced: never");
  EXPECT_EQ(sync_status_text("2025-03-01T12:00:00", "Last attempt failed: no"),
            "Last synced: 2025-03-01T12:00:00\nLast attempt failed: no");
  std::vector<std::string> errors;
  // Twelve errors are two more than the ten listed, so the last line counts those two.
  for (int i = 1; i <= 12; ++i) errors.push_back("e" + std::to_string(i));
  const std::string listed = listed_errors(errors);
  EXPECT_EQ(listed, "e1\ne2\ne3\ne4\ne5\ne6\ne7\ne8\ne9\ne10\n\u2026and 2 more");
  EXPECT_EQ(listed_errors({"only"}), "only");
  EXPECT_EQ(background_failure({FailureKind::service, "Couldn't reach Dropbox: x"}), "Couldn't reach Dropbox: x");
  EXPECT_EQ(background_failure({FailureKind::failed, "bad_alloc"}), "Unexpected error: bad_alloc");
}

}  // namespace
}  // namespace penrova::settings
