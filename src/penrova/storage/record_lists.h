// Internals of the stores kept as one JSON array per file (the classroom
// records, announcements, events); not for use outside storage/.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "penrova/foundation/json_io.h"

namespace penrova::store_detail {

/// The document stored in the application directory's `file_name` when it is
/// of the same JSON type as `empty`; else as read_record_list says, giving `empty`.
Json read_guarded_file(const std::string& file_name, const Json& empty, bool for_write);

/// The array stored in the application directory's `file_name`. A missing file
/// gives an empty array. A damaged one (unreadable, unparsable, not an array)
/// is set aside first (damaged_file.h) and gives an empty array; when it could
/// not be set aside, a read for writing raises FileError rather than let the
/// save destroy it, and a plain read gives an empty array.
Json read_record_list(const std::string& file_name, bool for_write = false);

/// Writes the array atomically (creating the folders first).
void write_record_list(const std::string& file_name, const Json& list);

/// The object elements of a list, each wrapped as `Item` (others skipped).
template <class Item>
std::vector<Item> list_items(const Json& list) {
  std::vector<Item> out;
  for (const auto& element : list)
    if (element.is_object()) out.emplace_back(element);
  return out;
}

/// Saves one record of a list file: assigns a new 8-hex id when it has none,
/// drops every stored element with that id, appends the record at the end and
/// writes the file. Returns the id.
std::string save_list_record(const std::string& file_name, Json record);

/// Writes the file back without the elements whose `id` is `id`.
void delete_list_record(const std::string& file_name, const std::string& id);

}  // namespace penrova::store_detail
