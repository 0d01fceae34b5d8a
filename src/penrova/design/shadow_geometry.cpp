/*
 * Turns a named level, a card's size and the widget scaling into whole-pixel shadow geometry, and
 * decides when a redraw is due. Sizes are snapped and scalings rounded to thousandths before they
 * are compared, so small differences don't cause a new drawing.
 */
#include "penrova/design/shadow_geometry.h"

#include <algorithm>
#include <cmath>

namespace penrova::shadow {

const Level& level_named(std::string_view name) {
  for (const Level& level : LEVELS)
    if (level.name == name) return level;
  // The fallback goes by position, so "md" must stay third if the table is reordered.
  return LEVELS[2];
}

int padding_for(std::string_view level) {
  const Level& l = level_named(level);
  return static_cast<int>(std::floor(l.blur * 1.6 + l.offset + 4));
}

int snap_size(int pixels) {
  if (pixels <= 4) return 4;
  int quarters = pixels / 4;
  const int rest = pixels % 4;
  // A rest of 2 is the tie: 14 holds an odd three quarters and rises to 16, while 18 holds four
  // and drops to 16.
  if (rest > 2 || (rest == 2 && quarters % 2 == 1)) ++quarters;
  return std::max(4, quarters * 4);
}

double effective_scaling(double scaling) { return std::isfinite(scaling) && scaling > 0 ? scaling : 1.0; }

int scaling_millis(double scaling) { return static_cast<int>(std::lround(effective_scaling(scaling) * 1000.0)); }

std::optional<Rgb> parse_hex(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::uint8_t channels[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = nibble(text[1 + 2 * i]);
    const int lo = nibble(text[2 + 2 * i]);
    if (hi < 0 || lo < 0) return std::nullopt;
    channels[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return Rgb{channels[0], channels[1], channels[2]};
}

// Each length is rounded on its own, halves away from zero: "md" at 1.5 has spread -2 and margin
// 41. The margin is looked up by level.name, so a Level with a name outside LEVELS gets the "md"
// margin.
PixelGeometry pixel_geometry(const Level& level, int radius, double scaling) {
  const double s = effective_scaling(scaling);
  auto px = [s](double units) { return static_cast<int>(std::lround(units * s)); };
  PixelGeometry g{};
  g.sigma = level.blur * s;
  g.offset = px(level.offset);
  g.spread = px(level.spread);
  g.margin = px(padding_for(level.name));
  g.radius = px(radius);
  g.mask_value = static_cast<std::uint8_t>(std::clamp(static_cast<int>(255.0 * level.alpha), 0, 255));
  return g;
}

// The offset moves only top and bottom. A 200 x 100 bitmap for "md" at scaling 1 gives left 28,
// top 32, right 172, bottom 76.
ShadowRect shadow_rect(int width, int height, const PixelGeometry& g) {
  const int p = g.margin;
  return ShadowRect{p - g.spread, p - g.spread + g.offset, width - p + g.spread, height - p + g.spread + g.offset};
}

std::size_t ShadowKeyHash::operator()(const ShadowKey& key) const {
  std::size_t h = std::hash<std::string>{}(key.level);
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(static_cast<std::size_t>(key.width));
  mix(static_cast<std::size_t>(key.height));
  mix(static_cast<std::size_t>(key.radius));
  mix(static_cast<std::size_t>(key.scaling));
  mix(std::hash<std::string>{}(key.base_light));
  mix(std::hash<std::string>{}(key.base_dark));
  return h;
}

std::optional<DrawSize> RedrawGate::next(int width, int height, double scaling, int margin) {
  const int smallest = 2 * margin + 8;
  if (width < smallest || height < smallest) return std::nullopt;
  const DrawSize size{snap_size(width), snap_size(height), scaling_millis(scaling)};
  // 199 and 201 both snap to 200, so going from one to the other draws nothing. A refusal leaves
  // last_ as it was.
  if (last_ == size) return std::nullopt;
  last_ = size;
  return size;
}

// 0 has two meanings here; pending() tells them apart.
int Debounce::remaining(std::int64_t now_ms) const {
  if (!due_ || *due_ <= now_ms) return 0;
  return static_cast<int>(*due_ - now_ms);
}

bool Debounce::fire(std::int64_t now_ms) {
  // With a delay of 70, requests at 1000 and 1050 leave one deadline, 1120: fire(1070) is false
  // and fire(1120) true.
  if (!due_ || now_ms < *due_) return false;
  due_.reset();
  return true;
}

}  // namespace penrova::shadow
