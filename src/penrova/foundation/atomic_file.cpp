/*
 * Reads whole files and replaces files so that the target holds either its old or its new content.
 * A write goes to a temporary file beside the target, which then takes the target's place.
 * Temporaries in use are listed in a mutex-guarded set, and the sweeps consult it before deleting
 * leftovers of earlier writes.
 */
#include "penrova/foundation/atomic_file.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "penrova/foundation/ids.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/platform.h"

namespace penrova {
namespace {
void (*g_write_hook)(const std::filesystem::path&) = nullptr;

// Temporary files of writes under way in this process. The sweeps skip them,
// so sweeping while the queue writes reports never pulls a file from under a
// write.
std::mutex g_live_mutex;
std::set<std::filesystem::path> g_live_temps;

// Lists a temporary file for the lifetime of the object, so the entry goes away on normal exit and
// on exceptions alike.
struct LiveTemp {
  explicit LiveTemp(std::filesystem::path p) : path(std::move(p)) {
    std::lock_guard lock(g_live_mutex);
    g_live_temps.insert(path);
  }
  ~LiveTemp() {
    std::lock_guard lock(g_live_mutex);
    g_live_temps.erase(path);
  }
  LiveTemp(const LiveTemp&) = delete;
  LiveTemp& operator=(const LiveTemp&) = delete;
  std::filesystem::path path;
};

bool is_live_temp(const std::filesystem::path& path) {
  std::lock_guard lock(g_live_mutex);
  return g_live_temps.count(path) > 0;
}
}  // namespace

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("Could not open " + path_to_utf8(path));
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw FileError("Could not read " + path_to_utf8(path));
  return data;
}

void write_file_atomic(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
  namespace fs = std::filesystem;
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // In the target's own directory, so the replacement stays on one file system. "report.docx"
  // becomes something like ".report.docx.tmp-3fa91c".
  const fs::path temp = dir / ("." + path_to_utf8(path.filename()) + ".tmp-" + random_hex(6));
  // Listed before the file exists and until it has been moved or removed, so a sweep finds no gap
  // between.
  const LiveTemp live(temp);
  try {
    platform::write_new_file_synced(temp, bytes, access == FileAccess::owner_only);
    // Runs when the new file is complete but the target is still the old one; an exception thrown
    // here takes the same path as a failed write.
    if (g_write_hook) g_write_hook(temp);
    platform::replace_file(temp, path);
  } catch (const std::exception& e) {
    std::error_code ignored;
    // The error code overload does not throw, so a failed cleanup cannot hide the error reported
    // below.
    fs::remove(temp, ignored);
    throw FileError("Could not save " + path_to_utf8(path) + ": " + e.what());
  }
}

namespace {
// ".{name}.tmp-{6 hex digits}", as write_file_atomic names them.
bool is_atomic_temp_name(const std::string& name) {
  // The last marker counts, since the target's own name may contain ".tmp-" as well.
  const std::size_t marker = name.rfind(".tmp-");
  if (name.size() < 2 || name[0] != '.' || marker == std::string::npos || marker < 1) return false;
  // Skips the 5 characters of ".tmp-"; exactly six lower-case hex digits must follow.
  const std::string tail = name.substr(marker + 5);
  if (tail.size() != 6) return false;
  for (char c : tail)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

/// Removes `entry` when it is a temporary file no write in this process still uses.
bool remove_if_stale_temp(const std::filesystem::directory_entry& entry) {
  std::error_code ec;
  if (!entry.is_regular_file(ec) || !is_atomic_temp_name(path_to_utf8(entry.path().filename()))) return false;
  if (is_live_temp(entry.path())) return false;
  // False when the file could not be removed or was already gone, so the sweeps count only real
  // removals.
  return std::filesystem::remove(entry.path(), ec);
}
}  // namespace

int remove_stale_temp_files(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  int removed = 0;
  std::error_code ec;
  // A directory that cannot be opened yields 0, and an error on the way ends the sweep with the
  // count so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (remove_if_stale_temp(*it)) ++removed;
  }
  return removed;
}

int remove_stale_temp_files_below(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  int removed = 0;
  std::error_code ec;
  // Also descends into subdirectories, passing over those it has no permission to read.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (remove_if_stale_temp(*it)) ++removed;
  }
  return removed;
}

// Pass nullptr to remove the hook. The pointer is not guarded by a lock, so set it while no write
// is running.
void set_atomic_write_hook_for_tests(void (*hook)(const std::filesystem::path&)) { g_write_hook = hook; }

}  // namespace penrova
