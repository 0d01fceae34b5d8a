// Internals shared by the store units; not for use outside storage/.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "penrova/foundation/json_io.h"

namespace penrova::store_detail {

struct ListedFile {
  std::string name;  // file name, UTF-8
  std::string stem;  // without ".json"
  std::filesystem::path path;
};

/// Creates the data folders; failures become FileError.
void prepare_dirs_for_write();
/// Creates the data folders; failures are ignored (the listing is then empty).
void prepare_dirs_for_list();

/// The record id a listed file name stands for, or nullopt when listings
/// leave the file out (hidden, not *.json, or a refused id).
std::optional<std::string> listed_record_stem(const std::string& file_name);

/// The folder of history entries in the current application directory.
std::filesystem::path history_folder();

/// Visible *.json files of `dir` whose stem is a valid record id, sorted by
/// file name (descending when `newest_first`).
std::vector<ListedFile> list_json_files(const std::filesystem::path& dir, bool newest_first);

/// The largest record files: far beyond anything the program writes, small
/// enough that reading a damaged or planted file never stalls a page.
inline constexpr std::uintmax_t MAX_RECORD_FILE_BYTES = 5u * 1024 * 1024;  // rubric, answer key, class, ...
inline constexpr std::uintmax_t MAX_HISTORY_FILE_BYTES = 20u * 1024 * 1024;
/// The queue files read at every start: capture_queue.json and
/// capture_uploads.json hold a copy of each paper's rubric or answer key,
/// file_queue.json only ids and settings.
inline constexpr std::uintmax_t MAX_QUEUE_FILE_BYTES = 64u * 1024 * 1024;
inline constexpr std::uintmax_t MAX_FILE_QUEUE_FILE_BYTES = MAX_RECORD_FILE_BYTES;

/// The file's JSON object, or nullopt when it is unreadable, unparsable, not
/// an object or larger than `max_bytes` (then left unread).
std::optional<Json> read_record_file(const std::filesystem::path& path, std::uintmax_t max_bytes);

/// Queue items and history entries list their pages in `image_paths`; older
/// ones hold a single `image_path` instead.
inline constexpr const char* IMAGE_PATHS = "image_paths";
inline constexpr const char* IMAGE_PATH = "image_path";

/// The text elements of a list member in stored order (others skipped);
/// an absent or non-list member gives none.
std::vector<std::string> text_list(const Json& record, const char* key);

/// `image_paths`, or a lone non-empty `image_path` as one page, or none.
std::vector<std::string> record_pages(const Json& record);

/// A text member that may be null: nullopt when absent, null or not text.
std::optional<std::string> optional_text(const Json& record, const char* key);

}  // namespace penrova::store_detail
