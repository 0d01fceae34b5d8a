// The single-file stores (roster, both queues) and the names of new captures
// and result spreadsheets.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "penrova/foundation/clock.h"
#include "penrova/foundation/ids.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/safe_name.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/config.h"
#include "penrova/storage/damaged_file.h"
#include "penrova/storage/open_upload.h"
#include "penrova/storage/store_common.h"
#include "penrova/storage/stores.h"

namespace penrova {
namespace fs = std::filesystem;
using store_detail::prepare_dirs_for_write;

namespace {

/// The file's JSON array; an empty array when missing, damaged or not an array.
Json read_list_file(const fs::path& path) {
  try {
    Json doc = read_json_file(path);
    if (doc.is_array()) return doc;
  } catch (const JsonReadError&) {
  }
  return Json::array();
}

/// As read_list_file, but a file that is there and damaged (or not a list, or
/// larger than `max_bytes`, then left unread) is set aside as "{name}.bad"
/// first, so the next save cannot wipe what it held.
Json read_kept_list_file(const fs::path& path, std::uintmax_t max_bytes) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return Json::array();
  try {
    Json doc = read_json_file(path, max_bytes);
    if (doc.is_array()) return doc;
  } catch (const JsonReadError&) {
  }
  if (const auto bad = set_aside_damaged_file(path, SetAsideMode::move, FileAccess::owner_only)) {
    // A move keeps the file's old mode: students' names stay the owner's.
    fs::permissions(*bad, fs::perms::owner_read | fs::perms::owner_write, ec);
  }
  return Json::array();
}

/// Writes a list file unless it is larger than the next start would read:
/// then the stored copy stays as it was.
void write_list_file(const fs::path& path, const Json& list, std::uintmax_t max_bytes) {
  const std::string text = to_json_text(list);
  if (text.size() > max_bytes)
    throw FileError("\"" + path_to_utf8(path.filename()) + "\" would be too large to save (" +
                    megabytes_text(text.size()) + "; at most " + megabytes_text(max_bytes) +
                    "), so the stored copy was left as it was.");
  prepare_dirs_for_write();
  write_file_atomic(path, text);
}

void create_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw FileError("Could not create the folder " + path_to_utf8(folder) + ": " + ec.message());
}

}  // namespace

// ---- roster ----

std::vector<std::string> load_roster() {
  std::vector<std::string> names;
  for (const auto& item : read_list_file(get_app_dir() / "roster.json"))
    if (item.is_string()) names.push_back(item.get<std::string>());
  return names;
}

void save_roster(const std::vector<std::string>& names) {
  Json list = Json::array();
  std::vector<std::string> seen;
  for (const auto& raw : names) {
    std::string name = text::trim(raw);
    if (name.empty()) continue;
    std::string key = text::lower(name);
    bool duplicate = false;
    for (const auto& s : seen) duplicate = duplicate || s == key;
    if (duplicate) continue;
    seen.push_back(std::move(key));
    list.push_back(std::move(name));
  }
  prepare_dirs_for_write();
  write_json_file(get_app_dir() / "roster.json", list);
}

// ---- queue files ----

Json load_capture_queue() {
  return read_kept_list_file(get_app_dir() / "capture_queue.json", store_detail::MAX_QUEUE_FILE_BYTES);
}

void save_capture_queue(const Json& items) {
  write_list_file(get_app_dir() / "capture_queue.json", items, store_detail::MAX_QUEUE_FILE_BYTES);
}

namespace {

// A list file of typed records: what is not an object is left out.
template <class Record>
std::vector<Record> load_records(const fs::path& path, std::uintmax_t max_bytes) {
  std::vector<Record> records;
  for (auto& item : read_kept_list_file(path, max_bytes))
    if (item.is_object()) records.emplace_back(std::move(item));
  return records;
}

template <class Record>
void save_records(const fs::path& path, const std::vector<Record>& records, std::uintmax_t max_bytes) {
  Json list = Json::array();
  for (const Record& record : records) list.push_back(record.document());
  write_list_file(path, list, max_bytes);
}

}  // namespace

std::vector<FileJob> load_file_queue() {
  return load_records<FileJob>(get_app_dir() / "file_queue.json", store_detail::MAX_FILE_QUEUE_FILE_BYTES);
}

void save_file_queue(const std::vector<FileJob>& jobs) {
  save_records(get_app_dir() / "file_queue.json", jobs, store_detail::MAX_FILE_QUEUE_FILE_BYTES);
}

std::vector<OpenUpload> load_open_uploads() {
  return load_records<OpenUpload>(get_app_dir() / "capture_uploads.json", store_detail::MAX_QUEUE_FILE_BYTES);
}

void save_open_uploads(const std::vector<OpenUpload>& uploads) {
  save_records(get_app_dir() / "capture_uploads.json", uploads, store_detail::MAX_QUEUE_FILE_BYTES);
}

// ---- captures and exports ----

fs::path new_capture_path(const std::string& ext) {
  // The file is written by the caller later, so two captures in one second
  // cannot rely on the first file already existing: remember what was handed
  // out for the current stamp as well.
  static std::mutex mutex;
  static std::string last_stamp;
  static int last_number = 0;

  prepare_dirs_for_write();
  const fs::path folder = get_app_dir() / "captures";
  const std::string stamp = clock::compact_local(clock::now());

  std::lock_guard lock(mutex);
  int number = stamp == last_stamp ? last_number + 1 : 1;
  for (;; ++number) {
    std::string name = "capture_";
    name += stamp;
    if (number > 1) {
      name += '_';
      name += std::to_string(number);
    }
    name += ext;
    const fs::path candidate = folder / utf8_to_path(name);
    std::error_code ec;
    if (!fs::exists(candidate, ec)) {
      last_stamp = stamp;
      last_number = number;
      return candidate;
    }
  }
}

fs::path new_page_capture_path(int page) {
  prepare_dirs_for_write();
  const fs::path folder = get_app_dir() / "captures";
  char number[16];
  std::snprintf(number, sizeof number, "_p%02d_", page);
  for (;;) {
    const std::string name = "capture_" + clock::compact_local(clock::now()) + number + random_hex(6) + ".jpg";
    const fs::path candidate = folder / utf8_to_path(name);
    std::error_code ec;
    if (!fs::exists(candidate, ec)) return candidate;
  }
}

fs::path default_export_folder() {
  const fs::path folder = get_app_dir() / "exports";
  create_folder(folder);
  return folder;
}

fs::path unique_export_path(const fs::path& folder, const std::string& base_name) {
  create_folder(folder);
  const std::string safe = safe_filename_part(base_name);
  fs::path candidate = folder / utf8_to_path(safe + ".xlsx");
  std::error_code ec;
  for (int n = 2; fs::exists(candidate, ec); ++n)
    candidate = folder / utf8_to_path(safe + " (" + std::to_string(n) + ").xlsx");
  return candidate;
}

}  // namespace penrova
