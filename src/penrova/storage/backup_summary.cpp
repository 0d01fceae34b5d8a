/*
 * Converts a backup summary to and from its JSON record, using one set of key constants for both
 * directions. Reading is tolerant: a member of the wrong type leaves that field at its default.
 */
#include "penrova/storage/backup_summary.h"

namespace penrova {
namespace {
constexpr const char* FILES_COPIED = "files_copied";
constexpr const char* TIMESTAMP = "timestamp";
constexpr const char* FAILED_FILES = "failed_files";
}  // namespace

Json BackupResult::to_json() const {
  Json record = Json::object();
  record[FILES_COPIED] = files_copied;
  record[TIMESTAMP] = timestamp;
  if (!failed_files.empty()) record[FAILED_FILES] = failed_files;
  return record;
}

BackupResult BackupResult::from_json(const Json& record) {
  BackupResult result;
  if (!record.is_object()) return result;
  // A count stored as 3.0 is a float in JSON, so it is passed over and the count stays 0.
  if (auto it = record.find(FILES_COPIED); it != record.end() && it->is_number_integer())
    result.files_copied = it->get<int>();
  if (auto it = record.find(TIMESTAMP); it != record.end() && it->is_string())
    result.timestamp = it->get<std::string>();
  if (auto it = record.find(FAILED_FILES); it != record.end() && it->is_array())
    for (const Json& name : *it)
      if (name.is_string()) result.failed_files.push_back(name.get<std::string>());
  return result;
}

Json BackupResult::stored_timestamp(const Json& record) {
  // The contains test must come first, since indexing a const object with a missing key is
  // undefined.
  return record.is_object() && record.contains(TIMESTAMP) ? record[TIMESTAMP] : Json("");
}

}  // namespace penrova
