#include "penrova/backup/backup.h"

#include <system_error>
#include <vector>

#include "penrova/foundation/clock.h"
#include "penrova/foundation/ids.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/platform.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/config.h"

namespace fs = std::filesystem;

namespace penrova {
namespace {

// Unchanged means same size and a copy at least as new as the source; only
// two status reads, never the contents, so re-running over a big unchanged
// tree stays cheap.
bool up_to_date(const fs::path& source, const fs::path& dest) {
  std::error_code ec;
  const auto dest_size = fs::file_size(dest, ec);
  if (ec) return false;
  const auto source_size = fs::file_size(source, ec);
  if (ec || source_size != dest_size) return false;
  const auto dest_time = fs::last_write_time(dest, ec);
  if (ec) return false;
  const auto source_time = fs::last_write_time(source, ec);
  return !ec && dest_time >= source_time;
}

// The backup folder is usually one a cloud client uploads as soon as a file
// changes, so a copy is finished under a temporary name and renamed into
// place: the client never uploads, and a crash never leaves, half a file.
// One file of a source tree, where its copy goes, and how the teacher is
// told about it should it fail.
struct FileToCopy {
  fs::path root;
  fs::path relative;
  fs::path dest;
  fs::path shown;

  fs::path source() const { return root / relative; }
};

enum class Outcome { copied, unchanged, gone, failed };

// The source is opened without following any link below its tree's root, so
// a file or folder swapped for a link after it was listed is refused at the
// open itself, not only by the look taken before.
Outcome copy_one(const FileToCopy& file) {
  const fs::path temp =
      file.dest.parent_path() / utf8_to_path("." + path_to_utf8(file.dest.filename()) + "." + random_hex(8) + ".tmp");
  const auto drop_temp = [&temp](Outcome outcome) {
    std::error_code ec;
    fs::remove(temp, ec);
    return outcome;
  };
  try {
    platform::copy_file_no_follow(file.root, file.relative, temp);
    platform::replace_file(temp, file.dest);
    return Outcome::copied;
  } catch (const platform::LinkRefused&) {
    return drop_temp(Outcome::gone);
  } catch (const std::exception&) {
    return drop_temp(Outcome::failed);
  }
}

// A symbolic link is never followed: one planted in a work folder could
// otherwise carry config.json, or any file of the machine, into a folder a
// cloud client uploads. Links are left out, to files and folders alike.
bool is_link(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// Listed before anything is copied, so progress can say "of how many".
void list_files(const fs::path& source, const fs::path& destination, const fs::path& shown_prefix,
                std::vector<FileToCopy>& out) {
  if (is_link(source)) return;
  std::error_code ec;
  fs::recursive_directory_iterator it(source, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    if (!fs::is_regular_file(it->symlink_status(entry_ec))) continue;
    const fs::path relative = it->path().lexically_relative(source);
    if (relative.empty()) continue;
    out.push_back({source, relative, destination / relative, shown_prefix / relative});
  }
}

Outcome back_up(const FileToCopy& file) {
  std::error_code ec;
  fs::create_directories(file.dest.parent_path(), ec);
  // Replaced by a link since it was listed: left out like any other link.
  if (is_link(file.source())) return Outcome::gone;
  if (!ec && up_to_date(file.source(), file.dest)) return Outcome::unchanged;
  if (!ec) {
    const Outcome outcome = copy_one(file);
    if (outcome != Outcome::failed) return outcome;
  }
  // Deleted since it was listed (a history entry removed meanwhile, say):
  // nothing is missing from the backup.
  if (!fs::exists(file.source(), ec) && !ec) return Outcome::gone;
  return Outcome::failed;
}

}  // namespace

int copy_tree_incremental(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return 0;
  std::vector<FileToCopy> files;
  list_files(source, destination, fs::path(), files);
  int copied = 0;
  for (const FileToCopy& file : files)
    if (back_up(file) == Outcome::copied) ++copied;
  return copied;
}

Json run_backup(const std::string& dest_root, const BackupProgress& progress) {
  if (text::trim(dest_root).empty()) throw BackupError("No backup folder is set. Choose one in Settings first.");

  const fs::path base = utf8_to_path(dest_root) / BACKUP_FOLDER_NAME;
  std::error_code ec;
  fs::create_directories(base, ec);
  if (!ec && !fs::is_directory(base)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) throw BackupError("Couldn't create the backup folder: " + ec.message());

  // Best effort: a folder that cannot be created is simply not there to copy.
  try {
    ensure_dirs();
  } catch (const std::exception&) {
  }

  const fs::path app_dir = get_app_dir();
  std::vector<FileToCopy> files;
  for (const char* name : BACKED_UP_DIRS) {
    const fs::path source = app_dir / name;
    if (!fs::is_directory(source, ec)) continue;
    // A folder that cannot be created here fails each of its files below.
    fs::create_directories(base / name, ec);
    list_files(source, base / name, utf8_to_path(name), files);
  }

  const int total = static_cast<int>(files.size());
  if (progress) progress(0, total);
  BackupResult result;
  for (int i = 0; i < total; ++i) {
    const Outcome outcome = back_up(files[static_cast<std::size_t>(i)]);
    if (outcome == Outcome::copied) ++result.files_copied;
    if (outcome == Outcome::failed)
      result.failed_files.push_back(path_to_utf8(files[static_cast<std::size_t>(i)].shown));
    if (progress) progress(i + 1, total);
  }
  result.timestamp = clock::iso_now();
  return result.to_json();
}

}  // namespace penrova
