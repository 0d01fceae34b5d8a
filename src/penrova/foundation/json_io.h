// The one JSON writer and reader for files of the application directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/failure.h"

namespace penrova {

using Json = nlohmann::ordered_json;

/// Raised when a JSON file cannot be read or parsed.
class JsonReadError : public Failure {
 public:
  explicit JsonReadError(const std::string& message) : Failure(FailureKind::file, message) {}
};

/// Raised for text that is not JSON or nests deeper than JSON_MAX_DEPTH;
/// reason() says why in plain words, without the parser's internal tag.
class JsonSyntaxError : public JsonReadError {
 public:
  JsonSyntaxError(const std::string& message, std::string reason)
      : JsonReadError(message), reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

/// The deepest nesting of arrays and objects a stored file or a service's
/// reply may hold. No record comes near it; deeper text is refused before a
/// document is built, because building, copying, comparing and writing a
/// document each take stack space for every level.
inline constexpr std::size_t JSON_MAX_DEPTH = 256;

/// The stored text form: UTF-8, two-space indent, members in document order,
/// every character outside ASCII as \uXXXX (surrogate pairs beyond the BMP),
/// no line break at the end.
std::string to_json_text(const Json& doc);

/// The compact form (no indentation, ", " and ": " separators as stored
/// token files use), ASCII-escaped like to_json_text.
std::string to_json_text_compact(const Json& doc);

/// The member `key` of an object; a null value when absent or when `doc` is
/// not an object, so readers of records written elsewhere never throw.
const Json& json_member(const Json& doc, const char* key);

/// A text member; "" when absent or not text.
std::string json_text_member(const Json& doc, const char* key);

/// A true/false member; `fallback` when absent or not a boolean.
bool json_bool_member(const Json& doc, const char* key, bool fallback = false);

/// Parses JSON text (a file's bytes, a service's reply); throws
/// JsonSyntaxError when it is not JSON or nests deeper than JSON_MAX_DEPTH.
Json parse_json(std::string_view text);

/// Reads and parses a JSON file; throws JsonReadError (also when unreadable).
Json read_json_file(const std::filesystem::path& path);

/// The same for a file that may hold at most `max_bytes`: a larger one is
/// refused as damaged from its size alone, before any of it is read.
Json read_json_file(const std::filesystem::path& path, std::uintmax_t max_bytes);

/// "12.3 MB": a file size as the teacher reads it in a message.
std::string megabytes_text(std::uintmax_t bytes);

/// Writes a document atomically in the stored text form; throws FileError.
void write_json_file(const std::filesystem::path& path, const Json& doc, FileAccess access = FileAccess::normal);

}  // namespace penrova
