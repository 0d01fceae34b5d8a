/*
 * Draws a shadow in two steps joined by a ShadowMask. blurred_mask places the rectangle, plans
 * which rows and columns to collapse, rasterizes the small grid and blurs it; blend then turns
 * mask values into pixels and widens the grid as it writes. The blur runs one box filter three
 * times along the rows, then along the columns. Collapsing matches a full-size blur only while
 * plan_axis keeps blur_reach lines on both sides of the kept one, so the filter and blur_reach
 * must change together.
 */
#include "penrova/design/shadow_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace penrova::shadow {
namespace {

constexpr int BOX_PASSES = 3;

// One extended box filter: weight 1 within l of the centre and `alpha` at
// l + 1, so its variance can match any sigma, not only those of whole boxes.
struct BoxPass {
  int l = 0;
  float alpha = 0;
  float norm = 1;
};

// Variances of successive passes add up, so each pass supplies a third of sigma squared: the
// largest whole box that fits gives l(l + 1) / 3 and alpha adds the rest. Sigma 6 needs 12 per
// pass: l = 5 gives 10, alpha is 22 / 48, about 0.458, and norm is 1 / 11.917.
BoxPass box_for(double sigma) {
  BoxPass box;
  const double variance = sigma * sigma / BOX_PASSES;
  // Negated so that NaN stops here too; the default box leaves values unchanged.
  if (!(variance > 0)) return box;
  box.l = static_cast<int>(std::floor((std::sqrt(12.0 * variance + 1.0) - 1.0) / 2.0));
  const double l = box.l;
  const double alpha = (2 * l + 1) * (variance - l * (l + 1) / 3.0) / (2 * ((l + 1) * (l + 1) - variance));
  box.alpha = static_cast<float>(std::clamp(alpha, 0.0, 1.0));
  box.norm = static_cast<float>(1.0 / (2 * l + 1 + 2 * box.alpha));
  return box;
}

// `in` and `out` must be different buffers, because values behind i are read again after out[i] is
// written. Reads past an end repeat the end value, so n must be at least 1.
void box_line(const float* in, float* out, int n, const BoxPass& box) {
  auto at = [in, n](int i) { return in[std::clamp(i, 0, n - 1)]; };
  // A double sum, so what enters and leaves the window cancels exactly
  // enough that no residue builds up along the line.
  double sum = 0;
  for (int j = -box.l; j <= box.l; ++j) sum += at(j);
  for (int i = 0; i < n; ++i) {
    out[i] = static_cast<float>((sum + box.alpha * (at(i - box.l - 1) + at(i + box.l + 1))) * box.norm);
    // One value enters and one leaves per step, so the cost doesn't grow with l.
    sum += static_cast<double>(at(i + box.l + 1)) - at(i - box.l);
  }
}

// Blurs `n` values `stride` apart, in place.
void blur_line(float* data, int n, std::ptrdiff_t stride, const BoxPass& box, std::vector<float>& a,
               std::vector<float>& b) {
  a.resize(static_cast<std::size_t>(n));
  b.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) a[i] = data[i * stride];
  for (int pass = 0; pass < BOX_PASSES; ++pass) {
    box_line(a.data(), b.data(), n, box);
    // The newest result is in `a` after every swap, whatever the number of passes.
    a.swap(b);
  }
  for (int i = 0; i < n; ++i) data[i * stride] = a[i];
}

// An axis whose positions lo + reach ... hi - reach (lo ... hi being where
// every line across it is the same) are collapsed to the first of them.
CollapsedAxis plan_axis(int full, int lo, int hi, int reach) {
  CollapsedAxis axis{full, full - 1, 0};
  const int first = lo + reach;
  const int last = hi - reach;
  if (first >= 0 && last < full && last - first >= 1) {
    axis.keep_until = first;
    axis.removed = last - first;
  }
  return axis;
}

std::vector<float> rasterize(const CollapsedAxis& ax, const CollapsedAxis& ay, const ShadowRect& rect, int radius,
                             float value) {
  const int gw = ax.grid();
  const int gh = ay.grid();
  std::vector<float> out(static_cast<std::size_t>(gw) * gh, 0.0f);
  const double r = radius;
  for (int gy = 0; gy < gh; ++gy) {
    const int y = ay.to_full(gy);
    if (y < rect.top || y > rect.bottom) continue;
    // Distance of the pixel's centre into a corner's square; a pixel is in
    // when its centre is within the corner's circle.
    const double cy = y + 0.5;
    // For top = 10 and r = 8, row 10 gives 7.5; from row 18 down to the lower corners it is 0.
    const double dy = std::max({0.0, rect.top + r - cy, cy - (rect.bottom + 1 - r)});
    float* row = &out[static_cast<std::size_t>(gy) * gw];
    for (int gx = 0; gx < gw; ++gx) {
      const int x = ax.to_full(gx);
      if (x < rect.left || x > rect.right) continue;
      const double cx = x + 0.5;
      const double dx = std::max({0.0, rect.left + r - cx, cx - (rect.right + 1 - r)});
      if (dx * dx + dy * dy <= r * r) row[gx] = value;
    }
  }
  return out;
}

int corner_radius(const ShadowRect& rect, int radius) {
  const int shorter = std::min(rect.right - rect.left + 1, rect.bottom - rect.top + 1);
  return std::clamp(radius, 0, shorter / 2);
}

std::uint32_t mix(Rgb shadow, Rgb backdrop, float value) {
  const float m = std::clamp(value / 255.0f, 0.0f, 1.0f);
  auto channel = [m](std::uint8_t s, std::uint8_t b) {
    return static_cast<std::uint32_t>(std::lround(s * m + b * (1.0f - m)));
  };
  return 0xFF000000u | channel(shadow.r, backdrop.r) << 16 | channel(shadow.g, backdrop.g) << 8 |
         channel(shadow.b, backdrop.b);
}

}  // namespace

// With keep_until = 68 and removed = 164, positions 68 to 232 give 68 and 233 gives 69, which
// to_full takes back to 233.
int CollapsedAxis::to_grid(int i) const {
  if (i <= keep_until) return i;
  if (i <= keep_until + removed) return keep_until;
  return i - removed;
}

// A pass reads l + 1 positions to either side, the outermost weighted by alpha; for sigma 6 three
// passes reach 18.
int blur_reach(double sigma) { return BOX_PASSES * (box_for(sigma).l + 1); }

void gaussian_blur(std::vector<float>& image, int width, int height, double sigma) {
  const BoxPass box = box_for(sigma);
  if (box.l == 0 && box.alpha == 0) return;
  std::vector<float> a, b;
  for (int y = 0; y < height; ++y) blur_line(&image[static_cast<std::size_t>(y) * width], width, 1, box, a, b);
  for (int x = 0; x < width; ++x) blur_line(&image[x], height, width, box, a, b);
}

std::vector<float> rounded_rect_mask(int width, int height, const ShadowRect& rect, int radius, float value) {
  return rasterize(CollapsedAxis{width, width - 1, 0}, CollapsedAxis{height, height - 1, 0}, rect,
                   corner_radius(rect, radius), value);
}

ShadowMask blurred_mask(int width, int height, const PixelGeometry& g) {
  ShadowMask mask;
  // Set before the early return, because blend takes the bitmap's size from the axes even when the
  // mask is blank.
  mask.x = CollapsedAxis{width, width - 1, 0};
  mask.y = CollapsedAxis{height, height - 1, 0};
  const ShadowRect rect = shadow_rect(width, height, g);
  if (rect.empty() || width <= 0 || height <= 0) return mask;

  const int radius = corner_radius(rect, std::max(0, g.radius + g.spread));
  const int reach = blur_reach(g.sigma);
  mask.x = plan_axis(width, rect.left + radius, rect.right - radius, reach);
  mask.y = plan_axis(height, rect.top + radius, rect.bottom - radius, reach);
  mask.grid = rasterize(mask.x, mask.y, rect, radius, g.mask_value);
  gaussian_blur(mask.grid, mask.x.grid(), mask.y.grid(), g.sigma);
  mask.blank = false;
  return mask;
}

void blend(const ShadowMask& mask, Rgb shadow, Rgb backdrop, std::uint32_t* pixels, std::ptrdiff_t row_pixels) {
  const int width = mask.x.full;
  const int height = mask.y.full;
  if (mask.blank) {
    const std::uint32_t plain = mix(shadow, backdrop, 0.0f);
    for (int y = 0; y < height; ++y) std::fill_n(pixels + y * row_pixels, width, plain);
    return;
  }
  std::vector<std::uint32_t> grid_row(static_cast<std::size_t>(mask.x.grid()));
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = pixels + y * row_pixels;
    const int gy = mask.y.to_grid(y);
    // Rows sharing a grid row have equal pixels, so the finished row above is copied. This relies
    // on y rising one row at a time.
    if (y > 0 && gy == mask.y.to_grid(y - 1)) {
      std::memcpy(row, row - row_pixels, static_cast<std::size_t>(width) * sizeof(std::uint32_t));
      continue;
    }
    const float* values = &mask.grid[static_cast<std::size_t>(gy) * mask.x.grid()];
    for (int gx = 0; gx < mask.x.grid(); ++gx) grid_row[gx] = mix(shadow, backdrop, values[gx]);
    const int keep = std::min(mask.x.keep_until, width - 1);
    std::copy_n(grid_row.begin(), keep + 1, row);
    // Three runs fill the width: up to the kept column, its repeats, then the rest. In the
    // 300-wide case above that is 69 + 164 + 67.
    std::fill_n(row + keep + 1, mask.x.removed, grid_row[keep]);
    std::copy(grid_row.begin() + keep + 1, grid_row.end(), row + keep + 1 + mask.x.removed);
  }
}

}  // namespace penrova::shadow
