// A colour as Word stores it on a run.
#pragma once

#include <cstdint>

namespace penrova::docx {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

}  // namespace penrova::docx
