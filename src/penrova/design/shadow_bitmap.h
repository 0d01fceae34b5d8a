// Renders a shadow bitmap: a rounded rectangle drawn into a greyscale mask,
// blurred, and used to blend the shadow colour onto the flat backdrop.
//
// Only the bleed around the card's edges differs from row to row: the rows
// (and columns) deep inside the rectangle are identical before and after the
// blur. The mask is therefore blurred with that middle stretch collapsed to
// one row and one column, and widened again while blending, which keeps the
// cost of a card-sized shadow near that of its border.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "penrova/design/shadow_geometry.h"

namespace penrova::shadow {

/// One axis of a collapsed grid: full positions keep_until+1 ...
/// keep_until+removed are all equal to keep_until.
struct CollapsedAxis {
  int full = 0;
  int keep_until = 0;
  int removed = 0;
  int grid() const { return full - removed; }
  int to_grid(int i) const;
  int to_full(int g) const { return g <= keep_until ? g : g + removed; }
};

/// The blurred mask (values 0 ... 255) of a bitmap of `full` size, stored
/// on the collapsed grid.
struct ShadowMask {
  CollapsedAxis x, y;
  bool blank = true;  // no shadow at all: the plain backdrop
  std::vector<float> grid;
  float at(int full_x, int full_y) const {
    return blank ? 0.0f : grid[static_cast<std::size_t>(y.to_grid(full_y)) * x.grid() + x.to_grid(full_x)];
  }
};

/// The mask of a width x height bitmap for `g`, blurred.
ShadowMask blurred_mask(int width, int height, const PixelGeometry& g);

/// Writes the blend of `shadow` over `backdrop` through the mask as opaque
/// 0xFFRRGGBB pixels, `row_pixels` apart.
void blend(const ShadowMask& mask, Rgb shadow, Rgb backdrop, std::uint32_t* pixels, std::ptrdiff_t row_pixels);

/// The unblurred mask: `value` inside the rounded rectangle (corners
/// included), 0 outside; corner radius limited to half the shorter side.
std::vector<float> rounded_rect_mask(int width, int height, const ShadowRect& rect, int radius, float value);

/// Gaussian blur with standard deviation `sigma`, approximated by three
/// extended box filters (exact in variance), edges extended.
void gaussian_blur(std::vector<float>& image, int width, int height, double sigma);

/// How far from a changed pixel gaussian_blur can reach.
int blur_reach(double sigma);

}  // namespace penrova::shadow
