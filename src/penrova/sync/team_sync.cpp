/*
 * Brings each backed-up folder and its Dropbox counterpart level in both directions: a file on one
 * side only is copied across, and of two differing copies the newer wins. Nothing is deleted, so a
 * file removed on one side comes back from the other. sync_now takes two locks, lists both sides
 * of every folder, then walks the paired listings and sends each path to an upload, a download or
 * the skipped count. Run carries the token, counters and summary through this. A SyncError limited
 * to one file or folder becomes a line in the summary; other exceptions leave sync_now, and the
 * summary goes with them.
 */
#include "penrova/sync/team_sync.h"

#include <map>
#include <mutex>
#include <system_error>

#include "penrova/backup/backup.h"
#include "penrova/backup/data_folder_lock.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/numbers.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/platform.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/config.h"

namespace penrova::sync {

namespace fs = std::filesystem;

namespace {

struct LocalEntry {
  fs::path file;
  double mtime = 0;
  std::uint64_t size = 0;
};
using LocalListing = std::map<std::string, LocalEntry>;

/// The temporary files of writes under way (ours: ".name.tmp-hex", the
/// backup's ".name.hex.tmp"): never uploaded, since they are half a file.
bool is_temporary(const std::string& name) {
  // Both the leading dot and the marker are needed: ".a.json.tmp-3f" is passed over, while a
  // user's own "notes.tmp" is synced.
  return name.size() > 1 && name.front() == '.' &&
         (name.find(".tmp-") != std::string::npos || text::ends_with(name, ".tmp"));
}

// Keys are paths relative to the folder with "/" separators, the same form as RemoteListing, so
// the two maps can be compared key by key. A folder that doesn't exist lists as empty.
LocalListing local_listing(const fs::path& folder) {
  LocalListing listing;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return listing;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Kept apart from ec, so trouble with one file skips that file and doesn't end the walk.
    std::error_code file_ec;
    if (!it->is_regular_file(file_ec) || is_temporary(path_to_utf8(it->path().filename()))) continue;
    LocalEntry entry;
    entry.file = it->path();
    entry.size = it->file_size(file_ec);
    if (file_ec) continue;  // gone since it was listed
    try {
      entry.mtime = platform::modification_time(entry.file);
    } catch (const std::exception&) {
      continue;
    }
    listing[path_to_utf8(it->path().lexically_relative(folder).generic_u8string())] = entry;
  }
  // A failed increment also ends the loop. Returning the partial listing would make the unseen
  // files look remote-only, and they would be downloaded over the local copies.
  if (ec) throw FileError("Couldn't read the folder " + path_to_utf8(folder) + ": " + ec.message());
  return listing;
}

/// Whether `path` lies inside `folder` once links and ".." are resolved.
bool stays_inside(const fs::path& folder, const fs::path& path) {
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  const fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) return false;
  // With base /d/notes, a target resolving to /d/x gives "../x" and is refused. Paths with no
  // common root give an empty result, refused too.
  const fs::path relative = resolved.lexically_relative(base);
  return !relative.empty() && *relative.begin() != ".." && relative.is_relative();
}

/// A path as a message may show it: control characters (a NUL would end
/// the message) become visible escapes.
std::string shown(const std::string& path) {
  std::string out;
  for (const char c : path) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they would be
    // escaped as control characters. A newline comes out as \x0a.
    if (static_cast<unsigned char>(c) < 0x20)
      out += "\\x" + std::string(1, "0123456789abcdef"[(c >> 4) & 15]) + "0123456789abcdef"[c & 15];
    else
      out += c;
  }
  return out;
}

std::string too_large(const std::string& dropbox_path) {
  return "\"" + dropbox_path + "\" is over Dropbox's " + std::to_string(UPLOAD_SIZE_LIMIT / 1048576) +
         "MB simple-upload limit \u2014 skipped.";
}

/// One sync's fixed parts.
struct Run {
  // The references are borrowed from sync_now's arguments, so a Run must not outlive that call.
  const DropboxClient& client;
  std::string token;
  const SyncOptions& options;
  SyncSummary summary;
  std::size_t done = 0;
  std::size_t total = 0;

  void report(const std::string& message) const {
    if (options.progress) options.progress(done, total, message);
  }

  void upload(const std::string& name, const std::string& remote_folder, const std::string& relative,
              const LocalEntry& local, const char* reason) {
    report("Uploading " + name + "/" + relative + (reason ? std::string(" (") + reason + ")" : ""));
    const std::string remote_path = remote_folder + "/" + relative;
    // Refused before a byte is read: a huge file must not fill the memory.
    if (local.size > UPLOAD_SIZE_LIMIT) throw SyncError(too_large(remote_path));
    const std::string bytes = read_file(local.file);
    // Sending the local time lets the next sync find both sides equal. Dropping the fraction costs
    // less than a second, within the two-second tolerance.
    client.upload_bytes(token, remote_path, bytes, utc_seconds_text(local.mtime));
    ++summary.uploaded;
  }

  void download(const fs::path& local_folder, const std::string& remote_folder, const std::string& relative,
                const RemoteEntry& remote, const char* reason) {
    report("Downloading " + relative + (reason ? std::string(" (") + reason + ")" : ""));
    const std::string remote_path = remote_folder + "/" + relative;
    // A teammate's listing decides where this file goes: it must land inside
    // this data folder, whatever the path says.
    const fs::path target = local_folder / utf8_to_path(relative);
    if (!is_safe_relative_path(relative) || !stays_inside(local_folder, target))
      throw SyncError("Dropbox lists \"" + shown(remote_path) + "\", a path Penrova won't write to \u2014 skipped.");
    if (remote.size > UPLOAD_SIZE_LIMIT) throw SyncError(too_large(remote_path));
    const std::string bytes = client.download_bytes(token, remote_path);
    // The size checked before came from the listing; the file may have been replaced since then.
    if (bytes.size() > UPLOAD_SIZE_LIMIT) throw SyncError(too_large(remote_path));
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) throw FileError("Couldn't create the folder " + path_to_utf8(target.parent_path()) + ": " + ec.message());
    // Checked again now the folders exist: one of them may be a link.
    if (!stays_inside(local_folder, target))
      throw SyncError("Dropbox lists \"" + shown(remote_path) + "\", a path Penrova won't write to \u2014 skipped.");
    write_file_atomic(target, bytes);
    // Without this the file would carry the time of writing, and the next sync would upload it
    // again as newer locally. An unreadable remote time reads as 0 and leaves the time of writing
    // in place.
    const double remote_time = read_remote_time(remote.mtime);
    if (remote_time > 0) platform::set_modification_time(target, remote_time);
    ++summary.downloaded;
  }
};

std::mutex& one_sync() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// Judges the text alone; links on disk are left to stays_inside. "a/b.json" passes, while "a//b",
// "a/" and "../b" fail on an empty or ".." segment.
bool is_safe_relative_path(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos)
    return false;
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const std::size_t slash = path.find('/', start);
    const std::string_view segment = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    // "C:..." would name a drive on Windows.
    if (first && segment.size() >= 2 && segment[1] == ':') return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

SyncSummary sync_now(const DropboxClient& client, const std::string& app_key, const std::string& root_path,
                     const SyncOptions& options) {
  // A second sync is refused at once instead of queued. The lock is held until sync_now returns.
  std::unique_lock only(one_sync(), std::try_to_lock);
  if (!only.owns_lock()) throw SyncError("A team sync is already running. Wait for it to finish.");
  // Fetched before waiting on the folder lock, so a missing sign-in is reported without sitting
  // through a backup first.
  Run run{client, client.access_token(app_key), options, {}};

  std::unique_lock folders(data_folder_lock(), std::try_to_lock);
  if (!folders.owns_lock()) {
    run.report("Waiting for the backup to finish\u2026");
    folders.lock();
  }

  // "/Team/" becomes "/Team" and "/" becomes "", so appending "/" and a folder name never doubles
  // the slash.
  std::string root = root_path;
  while (!root.empty() && root.back() == '/') root.pop_back();
  const fs::path data_dir = options.data_dir.empty() ? get_app_dir() : options.data_dir;

  // Every listing first, so progress can say "of how many".
  struct Folder {
    std::string name;
    std::string remote_folder;
    LocalListing local;
    RemoteListing remote;
  };
  std::vector<Folder> listed;
  for (const char* name : BACKED_UP_DIRS) {
    Folder folder{name, root + "/" + name, local_listing(data_dir / name), {}};
    try {
      folder.remote = client.list_folder_recursive(run.token, folder.remote_folder);
    } catch (const SyncError& e) {
      // The folder is left out altogether. Treating its failed listing as empty would upload every
      // local file in it.
      if (e.ends_sync()) throw;
      run.summary.errors.push_back(folder.name + ": " + e.what());
      continue;
    }
    // Paths on both sides count once: 3 local and 4 remote with 2 shared make 5, matching the
    // single step of done per path below.
    std::size_t both = 0;
    for (const auto& [path, entry] : folder.local) both += folder.remote.count(path);
    run.total += folder.local.size() + folder.remote.size() - both;
    listed.push_back(std::move(folder));
  }
  run.report("");

  for (const Folder& folder : listed) {
    const fs::path local_folder = data_dir / folder.name;
    auto l = folder.local.begin();
    auto r = folder.remote.begin();
    // Both listings are sorted by path: walk them side by side.
    while (l != folder.local.end() || r != folder.remote.end()) {
      // Called between files and outside the try, so an exception from it ends the sync without
      // interrupting a transfer.
      if (options.checkpoint) options.checkpoint();
      // The smaller path goes first, and equal paths set both flags. With "a" local and "b" remote
      // only take_local holds, so "a" is uploaded and "b" waits.
      const bool take_local = r == folder.remote.end() || (l != folder.local.end() && l->first <= r->first);
      const bool take_remote = l == folder.local.end() || (r != folder.remote.end() && r->first <= l->first);
      const std::string& relative = take_local ? l->first : r->first;
      try {
        if (take_local && !take_remote) {
          run.upload(folder.name, folder.remote_folder, relative, l->second, nullptr);
        } else if (take_remote && !take_local) {
          run.download(local_folder, folder.remote_folder, relative, r->second, nullptr);
        } else {
          // Local 103 against remote 100 uploads; 102 against 100 is skipped, since the gap must
          // exceed the tolerance. An unreadable remote time counts as 0, so a local file with an
          // ordinary date wins.
          const double remote_time = read_remote_time(r->second.mtime);
          const double local_time = l->second.mtime;
          if (local_time > remote_time + MTIME_TOLERANCE_SECONDS)
            run.upload(folder.name, folder.remote_folder, relative, l->second, "newer locally");
          else if (remote_time > local_time + MTIME_TOLERANCE_SECONDS)
            run.download(local_folder, folder.remote_folder, relative, r->second, "newer on Dropbox");
          else
            ++run.summary.skipped;
        }
      } catch (const SyncError& e) {
        if (e.ends_sync()) throw;
        run.summary.errors.push_back(folder.name + "/" + shown(relative) + ": " + e.what());
      }
      // Reached after a recorded error as well; otherwise the same path would be tried forever. So
      // done counts files handled, not files copied.
      if (take_local) ++l;
      if (take_remote) ++r;
      ++run.done;
      run.report("");
    }
  }
  return run.summary;
}

std::string summary_line(const SyncSummary& summary) {
  // Three uploads, one download and twelve skipped files read "↑3 ↓1 · 12 unchanged"; the error
  // part is added only when there are errors.
  std::string line = "\u2191" + std::to_string(summary.uploaded) + " \u2193" + std::to_string(summary.downloaded) +
                     " \u00b7 " + std::to_string(summary.skipped) + " unchanged";
  if (!summary.errors.empty())
    line += " \u00b7 " + std::to_string(summary.errors.size()) + " error(s) \u2014 see below";
  return line;
}

std::string progress_caption(std::size_t done, std::size_t total) {
  return "Syncing " + format_thousands(static_cast<long long>(done)) + " of " +
         format_thousands(static_cast<long long>(total)) + " files\u2026";
}

}  // namespace penrova::sync
