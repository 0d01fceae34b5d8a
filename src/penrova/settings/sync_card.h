// The team-sync card of the Settings page without its widgets: its words,
// what its save writes, when the automatic sync is due, and the texts of a
// finished or failed sync.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "penrova/foundation/clock.h"
#include "penrova/jobs/job.h"
#include "penrova/storage/config.h"
#include "penrova/sync/team_sync.h"

namespace penrova::settings {

inline constexpr const char* SYNC_CAPTION =
    "Share rubrics, gradebooks, and graded work with other teachers through a\n"
    "Dropbox folder your admin shares with each of you \u2014 no server of our own.\n"
    "Sign in with your own Dropbox account, pick that shared folder, and sync\n"
    "copies whichever side changed last (no merging \u2014 if two teachers edit the\n"
    "same class at the same time, the more recent save wins).";
inline constexpr const char* APP_KEY_PLACEHOLDER = "e.g. q7w2k9m4t1z8v3p";
inline constexpr const char* BROWSER_OPENED =
    "A browser window opened \u2014 sign in with Dropbox there, then paste the code it shows you below and click "
    "\"Submit code\".";
inline constexpr const char* NO_SHARED_FOLDERS =
    "No one has shared a Dropbox folder with this account yet, or you haven't clicked \"Add to my Dropbox\" on it "
    "yet. Ask your admin to share the sync folder with you (Edit permission) in Dropbox, add it to your own Dropbox, "
    "then try again.";
/// At most this many of a sync's error lines are shown, in the box and on the card.
inline constexpr std::size_t SHOWN_SYNC_ERRORS = 10;
/// How often the automatic sync looks whether it is due.
inline constexpr int AUTO_SYNC_CHECK_MS = 60000;

/// What the card's controls hold when the page saves.
struct SyncCardForm {
  std::string app_key;
  std::optional<sync::SharedFolder> picked;  // chosen from the menu during this visit
  bool auto_sync = false;
  std::string interval;  // the entry's text
};

/// The card's save step: the key trimmed, the picked folder (if any), the
/// box, and the interval read as a real number (15 when it is not one) of
/// at least 1.0.
void apply_sync_form(AppConfig& config, const SyncCardForm& form);
/// The interval entry's text as stored ("15" when absent; 20.0 shows as 20.0).
std::string interval_entry_text(const AppConfig& config);

std::string sign_in_status(const std::string& account);
std::string folder_line(const std::string& folder_name);
std::string last_synced_line(const std::string& last_sync);

/// The App Key and shared folder a sync needs; nullopt when either is missing.
struct SyncTarget {
  std::string app_key;
  std::string folder_path;
};
std::optional<SyncTarget> sync_target(const AppConfig& config);

/// Whether the automatic sync should run now: switched on, set up, and the
/// last sync (none, or unreadable, counts as long ago) at least the interval
/// old (15 minutes when the interval is absent, zero or unreadable).
bool auto_sync_due(const AppConfig& config, clock::TimePoint now);

/// A sync as the card reports it: done with a summary, or failed.
struct SyncAttempt {
  std::optional<sync::SyncSummary> summary;
  std::string failure;
  bool sign_in_again = false;  // the stored sign-in was refused or is missing
};
/// Runs sync_now and turns its failures into the teacher's words (anything
/// that is not a sync or file failure is "Unexpected error: ..."). A
/// cancelled job still ends as cancelled.
SyncAttempt attempt_sync(const sync::DropboxClient& client, const SyncTarget& target, const sync::SyncOptions& options);

/// The message of a background step that failed.
std::string background_failure(const JobFailure& failure);

/// The status line after a sync: "Last synced: {timestamp}" and its second line.
std::string sync_status_text(const std::string& last_sync, const std::string& second_line);
/// The error lines the card lists below the status: the first ten, then how many more.
std::string listed_errors(const std::vector<std::string>& errors);

}  // namespace penrova::settings
