/*
 * Writes JSON documents as ASCII-only text and reads them back under limits on size and nesting.
 * Writing walks the document recursively into one string, which then goes to the atomic file
 * writer. Reading collects the bytes, measures the nesting and only then lets the library build a
 * document; a failure travels as a reason string that the caller turns into an exception with its
 * own wording. The member readers answer a missing or mistyped member with a null, empty or
 * fallback value instead of throwing.
 */
#include "penrova/foundation/json_io.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <system_error>

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"

namespace penrova {
namespace {

void append_hex4(std::string& out, unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", v & 0xFFFFu);
  out += buf;
}

void write_string(std::string& out, std::string_view s) {
  out += '"';
  for (char32_t c : text::to_u32(s)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        // DEL (0x7F) is left out of the printable range, so it is escaped like the control
        // characters that have no short form.
        if (c >= 0x20 && c < 0x7F) {
          out += static_cast<char>(c);
        } else if (c < 0x10000) {
          append_hex4(out, static_cast<unsigned>(c));
        } else {
          const unsigned v = static_cast<unsigned>(c) - 0x10000u;
          append_hex4(out, 0xD800u + (v >> 10));
          append_hex4(out, 0xDC00u + (v & 0x3FFu));
        }
    }
  }
  out += '"';
}

// Containers this deep or deeper are written compactly: an indented line per
// level would make a deeply nested member grow with the square of its depth
// on every save. No record nests anywhere near this.
constexpr int INDENTED_DEPTH = 20;

void write_value(std::string& out, const Json& v, int indent, int depth) {
  // Depth only grows on the way down, so once a container is compact everything inside it is too.
  // With indent 2, a container at depth 1 puts its members after 4 spaces and its closing bracket
  // after 2.
  const bool pretty = indent > 0 && depth < INDENTED_DEPTH;
  auto newline = [&](int d) {
    if (pretty) {
      out += '\n';
      out.append(static_cast<std::size_t>(indent * d), ' ');
    }
  };
  switch (v.type()) {
    case Json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += pretty ? "," : ", ";
        first = false;
        newline(depth + 1);
        write_string(out, it.key());
        out += ": ";
        write_value(out, it.value(), indent, depth + 1);
      }
      newline(depth);
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += pretty ? "," : ", ";
        first = false;
        newline(depth + 1);
        write_value(out, item, indent, depth + 1);
      }
      newline(depth);
      out += ']';
      return;
    }
    case Json::value_t::string: write_string(out, v.get_ref<const std::string&>()); return;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
    // Integers are printed by the library and never pass through a double, which would lose digits
    // above 2^53.
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: out += v.dump(); return;
    case Json::value_t::number_float: {
      // A non-finite number could not be read back by any strict JSON reader,
      // which would make the whole record unreadable; store it as null.
      const double d = v.get<double>();
      out += std::isfinite(d) ? format_real(d) : "null";
      return;
    }
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary: out += "null"; return;
  }
}

}  // namespace

std::string to_json_text(const Json& doc) {
  std::string out;
  write_value(out, doc, 2, 0);
  return out;
}

std::string to_json_text_compact(const Json& doc) {
  std::string out;
  write_value(out, doc, 0, 0);
  return out;
}

const Json& json_member(const Json& doc, const char* key) {
  // The result is a reference, either to this shared null or into doc itself, so doc must outlive
  // it and keep that member in place.
  static const Json null_value;
  if (!doc.is_object()) return null_value;
  const auto it = doc.find(key);
  return it == doc.end() ? null_value : *it;
}

std::string json_text_member(const Json& doc, const char* key) {
  const Json& v = json_member(doc, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

bool json_bool_member(const Json& doc, const char* key, bool fallback) {
  const Json& v = json_member(doc, key);
  return v.is_boolean() ? v.get<bool>() : fallback;
}

namespace {

// Counts brackets outside strings only, in one pass that needs no stack, so
// even text nested 100,000 levels deep is measured safely.
bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        // Nesting exactly at the limit passes: with a limit of 256, the 257th open bracket is the
        // one refused.
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        // A stray closing bracket must not wrap the unsigned count to a huge value; such text is
        // left for the parser to reject.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return false;
}

// nlohmann prefixes its messages with an internal tag nobody can use.
std::string parser_reason(const nlohmann::json::exception& error) {
  std::string reason = error.what();
  if (reason.starts_with("[json.exception.")) {
    const std::size_t close = reason.find("] ");
    // Cuts through the tag's closing bracket and space, so "[json.exception.parse_error.101] parse
    // error" becomes "parse error".
    if (close != std::string::npos) reason.erase(0, close + 2);
  }
  return reason;
}

// The document, or the plain reason it could not be built.
Json parse_or_explain(std::string_view text, std::string& reason) {
  if (nests_deeper_than(text, JSON_MAX_DEPTH)) {
    reason = "its lists and groups are nested more than " + std::to_string(JSON_MAX_DEPTH) + " levels deep";
    return Json();
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    reason = parser_reason(e);
    return Json();
  }
}

Json parse_file_text(const std::filesystem::path& path, std::string_view text) {
  // An empty reason is the sign of success. The document cannot serve as one, because the valid
  // text "null" also yields a null value.
  std::string reason;
  Json doc = parse_or_explain(text, reason);
  if (!reason.empty()) throw JsonSyntaxError(path_to_utf8(path) + " is not valid JSON: " + reason, reason);
  return doc;
}

}  // namespace

std::string megabytes_text(std::uintmax_t bytes) {
  char buf[32];
  // Counts in units of 1024 x 1024 bytes: 1,572,864 bytes read as "1.5 MB".
  std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return buf;
}

Json parse_json(std::string_view text) {
  std::string reason;
  Json doc = parse_or_explain(text, reason);
  if (!reason.empty()) throw JsonSyntaxError("The file is not valid JSON: " + reason, reason);
  return doc;
}

Json read_json_file(const std::filesystem::path& path) {
  // No size can exceed this bound, so the size refusals never trigger.
  return read_json_file(path, std::numeric_limits<std::uintmax_t>::max());
}

Json read_json_file(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  const auto too_large = [&](std::uintmax_t size) {
    return JsonReadError(path_to_utf8(path) + " is " + megabytes_text(size) + ", larger than the " +
                         megabytes_text(max_bytes) + " such a file may be, so it was treated as damaged and not read.");
  };
  std::error_code ec;
  // On failure file_size returns the largest possible value, so ec has to be tested before size is
  // compared or used to reserve memory. The failure itself is not fatal: the read goes ahead and
  // the loop enforces the bound.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > max_bytes) throw too_large(size);
  // The file may still grow between the size check and the read, so the
  // read stops one chunk past the bound at most.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw JsonReadError("Could not open " + path_to_utf8(path));
  std::string data;
  if (!ec) data.reserve(static_cast<std::size_t>(size));
  char chunk[64 * 1024];
  // The last chunk is usually short, which makes read() report failure although bytes arrived; the
  // gcount test keeps them. A 100,000-byte file comes as 65,536 and then 34,464 bytes, and the
  // next pass gets none and ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    data.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (data.size() > max_bytes) throw too_large(data.size());
  }
  // Reaching the end of the file sets only the eof and fail bits; bad() singles out a real input
  // error, so a partial text is not parsed as if it were whole.
  if (in.bad()) throw JsonReadError("Could not read " + path_to_utf8(path));
  return parse_file_text(path, data);
}

void write_json_file(const std::filesystem::path& path, const Json& doc, FileAccess access) {
  // The whole text is built before the writer is called, so an exception while building it leaves
  // the stored file as it was.
  write_file_atomic(path, to_json_text(doc), access);
}

}  // namespace penrova
