#include "penrova/foundation/safe_name.h"

#include "penrova/foundation/text.h"

namespace penrova {
namespace {

bool is_windows_device_stem(const std::string& stem) {
  const std::string s = text::upper(stem);
  if (s == "CON" || s == "PRN" || s == "AUX" || s == "NUL" || s == "CONIN$" || s == "CONOUT$") return true;
  if (s.size() == 4 && (s.starts_with("COM") || s.starts_with("LPT")) && s[3] >= '1' && s[3] <= '9') return true;
  return false;
}

}  // namespace

std::string safe_filename_part(const std::string& name) {
  std::string s = text::trim(name);
  if (s.empty()) return "unknown";
  for (char& c : s) {
    switch (c) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '/':
      case '\\':
      case '|':
      case '?':
      case '*': c = '_'; break;
      default: break;
    }
  }
  s = text::left(s, SAFE_NAME_MAX_CHARS);

  const std::size_t last = s.find_last_not_of(". ");
  if (last == std::string::npos) return "unknown";
  s.resize(last + 1);

  const std::size_t dot = s.find('.');
  const std::string stem = s.substr(0, dot);
  if (is_windows_device_stem(stem)) return stem + "_" + (dot == std::string::npos ? std::string() : s.substr(dot));
  return s;
}

}  // namespace penrova
