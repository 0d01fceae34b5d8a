// The two-way team sync between the local data folders and one shared Dropbox
// folder: the newer copy of each file wins, nothing is merged, and deletions
// are never carried over. Blocking; run it on the job runner.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "penrova/sync/dropbox_client.h"

namespace penrova::sync {

struct SyncSummary {
  int uploaded = 0;
  int downloaded = 0;
  int skipped = 0;                  // on both sides and left alone
  std::vector<std::string> errors;  // one per failed folder listing or failed file
};

/// Told before the first transfer (done 0) and after each file; `message`
/// says what happens to the file now ("Uploading rubrics/a.json").
using SyncProgress = std::function<void(std::size_t done, std::size_t total, const std::string& message)>;

struct SyncOptions {
  /// The application directory; empty: get_app_dir().
  std::filesystem::path data_dir;
  SyncProgress progress;
  /// Called between files; may throw to stop the sync (a cancelled job).
  std::function<void()> checkpoint;
};

/// Synchronises every folder of BACKED_UP_DIRS with "{root_path}/{name}".
/// A folder whose listing fails and a file whose transfer fails are listed in
/// the summary's errors; a failed sign-in, a lost connection, a reply that is
/// not what the API promises and a local file that cannot be read or written
/// end the sync (SyncError or FileError), leaving every file done so far done
/// and every local file whole. Only one sync runs at a time, never beside a
/// backup: a second one is refused, and a backup under way is waited for.
SyncSummary sync_now(const DropboxClient& client, const std::string& app_key, const std::string& root_path,
                     const SyncOptions& options = {});

/// Whether a relative path from a listing is one a download may write: not
/// absolute, no empty, "." or ".." segment, no backslash, no NUL, no drive.
bool is_safe_relative_path(std::string_view path);

/// "↑3 ↓1 · 20 unchanged", with " · 2 error(s) — see below" when there are errors.
std::string summary_line(const SyncSummary& summary);

/// "Syncing 120 of 2,000 files…"
std::string progress_caption(std::size_t done, std::size_t total);

}  // namespace penrova::sync
