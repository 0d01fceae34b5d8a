// A colour as Word stores it on a run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace penrova::docx {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

/// "RRGGBB", upper-case hex, as w:color's value.
inline std::string hex_colour(const Rgb& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", c.r, c.g, c.b);
  return buf;
}

}  // namespace penrova::docx
