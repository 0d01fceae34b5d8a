// The one conversion between UTF-8 text and filesystem paths, so that names
// with Chinese characters survive on every system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace penrova {

inline std::string path_to_utf8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

inline std::filesystem::path utf8_to_path(std::string_view s) {
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

}  // namespace penrova
