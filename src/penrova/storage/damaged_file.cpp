/*
 * Keeps the bytes of an unreadable file under a ".bad" name beside it, by rename or by copy, and
 * queues a notice saying where they went. An older ".bad" is moved on first; if that fails, the
 * damaged file is left alone. Notices wait in one list behind a mutex until a caller drains it.
 */
#include "penrova/storage/damaged_file.h"

#include <mutex>
#include <system_error>
#include <utility>

#include "penrova/foundation/paths.h"

namespace penrova {
namespace fs = std::filesystem;

namespace {

std::mutex g_notices_mutex;
std::vector<SetAsideNotice> g_notices;

/// Moves an earlier "{name}.bad" out of the way; false when it stays.
bool keep_older(const fs::path& bad) {
  std::error_code ec;
  if (!fs::exists(bad, ec)) return true;
  // With a.json.bad and a.json.bad.1 present, the older file becomes a.json.bad.2.
  for (int n = 1; n < 10000; ++n) {
    fs::path numbered = bad;
    numbered += "." + std::to_string(n);
    if (fs::exists(numbered, ec)) continue;
    fs::rename(bad, numbered, ec);
    return !ec;
  }
  return false;
}

}  // namespace

std::optional<fs::path> set_aside_damaged_file(const fs::path& path, SetAsideMode mode, FileAccess access,
                                               bool notify) {
  fs::path bad = path;
  bad += ".bad";
  if (!keep_older(bad)) return std::nullopt;
  try {
    if (mode == SetAsideMode::copy) {
      // A failed read or write throws into the handler below, so no notice is recorded.
      write_file_atomic(bad, read_file(path), access);
    } else {
      std::error_code ec;
      fs::rename(path, bad, ec);
      if (ec) return std::nullopt;
    }
  } catch (const std::exception&) {
    return std::nullopt;  // nothing readable to keep
  }
  if (!notify) return bad;
  std::lock_guard lock(g_notices_mutex);
  g_notices.push_back({path_to_utf8(path.filename()), bad, mode});
  return bad;
}

std::vector<SetAsideNotice> take_set_aside_notices() {
  std::lock_guard lock(g_notices_mutex);
  // Emptying the list under the same lock means no notice is lost or handed out twice.
  return std::exchange(g_notices, {});
}

std::string set_aside_message(const SetAsideNotice& notice) {
  const std::string head = "\"" + notice.file_name + "\" could not be read";
  if (notice.mode == SetAsideMode::copy)
    return head + ", so a copy was kept as\n" + path_to_utf8(notice.kept_as) +
           "\nand the defaults are used until it is repaired.";
  return head + ", so it was set aside as\n" + path_to_utf8(notice.kept_as) +
         "\nand a new, empty list was started. Nothing in the set-aside file was deleted.";
}

}  // namespace penrova
