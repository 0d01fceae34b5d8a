/*
 * Reads and rewrites whole JSON files in the application directory, one document per file. Saving
 * and deleting follow the same path: read the stored array for writing, build a new array without
 * the matching id, write the whole file. A damaged file that cannot be set aside raises FileError
 * during that read, so the write is not reached.
 */
#include "penrova/storage/record_lists.h"

#include <system_error>

#include "penrova/foundation/ids.h"
#include "penrova/foundation/paths.h"
#include "penrova/storage/config.h"
#include "penrova/storage/damaged_file.h"
#include "penrova/storage/store_common.h"

namespace penrova::store_detail {
namespace fs = std::filesystem;

Json read_guarded_file(const std::string& file_name, const Json& empty, bool for_write) {
  if (for_write) {
    prepare_dirs_for_write();
  } else {
    prepare_dirs_for_list();
  }
  const fs::path path = get_app_dir() / file_name;
  std::error_code ec;
  if (!fs::exists(path, ec)) return empty;
  try {
    Json doc = read_json_file(path);
    // Valid JSON of another type, such as {} where a list is expected, falls through and is
    // treated like an unparsable file.
    if (doc.type() == empty.type()) return doc;
  } catch (const JsonReadError&) {
  }
  if (!set_aside_damaged_file(path) && for_write)
    throw FileError("\"" + file_name + "\" is damaged and could not be set aside, so nothing was saved over it (" +
                    path_to_utf8(path) + ").");
  return empty;
}

Json read_record_list(const std::string& file_name, bool for_write) {
  return read_guarded_file(file_name, Json::array(), for_write);
}

void write_record_list(const std::string& file_name, const Json& list) {
  prepare_dirs_for_write();
  write_json_file(get_app_dir() / file_name, list);
}

std::string save_list_record(const std::string& file_name, Json record) {
  if (!record.is_object()) record = Json::object();
  std::string id = json_text_member(record, "id");
  if (id.empty()) {
    id = new_record_id();
    record["id"] = id;
  }
  const Json stored = read_record_list(file_name, true);
  Json list = Json::array();
  // Elements that are not objects are kept as they are. A saved record moves to the end: saving b
  // into [a, b, c] stores [a, c, b].
  for (const auto& element : stored)
    if (!(element.is_object() && json_text_member(element, "id") == id)) list.push_back(element);
  list.push_back(std::move(record));
  write_record_list(file_name, list);
  return id;
}

void delete_list_record(const std::string& file_name, const std::string& id) {
  const Json stored = read_record_list(file_name, true);
  Json list = Json::array();
  for (const auto& element : stored)
    if (!(element.is_object() && json_text_member(element, "id") == id)) list.push_back(element);
  write_record_list(file_name, list);
}

}  // namespace penrova::store_detail
