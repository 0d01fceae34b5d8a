#include "penrova/foundation/json_io.h"

#include <cmath>
#include <cstdio>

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

void write_value(std::string& out, const Json& v, int indent, int depth) {
  const bool pretty = indent > 0;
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

Json parse_json(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    throw JsonReadError(std::string("The file is not valid JSON: ") + e.what());
  }
}

Json read_json_file(const std::filesystem::path& path) {
  std::string data;
  try {
    data = read_file(path);
  } catch (const FileError& e) {
    throw JsonReadError(e.what());
  }
  try {
    return Json::parse(data);
  } catch (const nlohmann::json::exception& e) {
    throw JsonReadError(path_to_utf8(path) + " is not valid JSON: " + e.what());
  }
}

void write_json_file(const std::filesystem::path& path, const Json& doc, FileAccess access) {
  write_file_atomic(path, to_json_text(doc), access);
}

}  // namespace penrova
