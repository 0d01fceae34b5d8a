// Internals shared by the store units; not for use outside storage/.
#pragma once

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

/// Visible *.json files of `dir` whose stem is a valid record id, sorted by
/// file name (descending when `newest_first`).
std::vector<ListedFile> list_json_files(const std::filesystem::path& dir, bool newest_first);

/// The file's JSON object, or nullopt when it is unreadable, unparsable or not an object.
std::optional<Json> read_record_file(const std::filesystem::path& path);

}  // namespace penrova::store_detail
