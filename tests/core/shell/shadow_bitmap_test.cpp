#include "penrova/design/shadow_bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace penrova::shadow {
namespace {

Rgb unpack(std::uint32_t pixel) {
  return Rgb{static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
             static_cast<std::uint8_t>(pixel)};
}

std::vector<std::uint32_t> bitmap(const ShadowMask& mask, Rgb shadow, Rgb backdrop) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(mask.x.full) * mask.y.full, 0);
  blend(mask, shadow, backdrop, pixels.data(), mask.x.full);
  return pixels;
}

constexpr Rgb CANVAS_LIGHT{0xF9, 0xFA, 0xFB};
constexpr Rgb CANVAS_DARK{0x11, 0x18, 0x27};

TEST(ShadowBitmap, RoundedRectangleIncludesItsLastRowAndColumnAndCutsCorners) {
  const ShadowRect rect{2, 3, 21, 12};
  const std::vector<float> mask = rounded_rect_mask(24, 16, rect, 4, 21.0f);
  auto at = [&](int x, int y) { return mask[static_cast<std::size_t>(y) * 24 + x]; };
  EXPECT_EQ(at(2, 8), 21.0f);    // left edge, straight part
  EXPECT_EQ(at(21, 8), 21.0f);   // right edge (included)
  EXPECT_EQ(at(10, 12), 21.0f);  // bottom row (included)
  EXPECT_EQ(at(10, 13), 0.0f);
  EXPECT_EQ(at(1, 8), 0.0f);
  EXPECT_EQ(at(2, 3), 0.0f);  // each corner is cut...
  EXPECT_EQ(at(21, 12), 0.0f);
  EXPECT_EQ(at(6, 3), 21.0f);  // ...only within its radius
  EXPECT_EQ(at(2, 7), 21.0f);
  // A radius beyond half the shorter side draws a pill, not garbage.
  const std::vector<float> pill = rounded_rect_mask(24, 16, rect, 999, 1.0f);
  EXPECT_EQ(pill[static_cast<std::size_t>(7) * 24 + 12], 1.0f);
  EXPECT_EQ(pill[static_cast<std::size_t>(3) * 24 + 2], 0.0f);
}

TEST(ShadowBitmap, BlurKeepsTheTotalAndHasTheGaussiansSpread) {
  for (double sigma : {3.0, 6.0, 12.0, 20.0, 30.0, 18.75}) {
    const int n = 601;
    std::vector<float> line(n, 0.0f);
    line[n / 2] = 1.0f;
    gaussian_blur(line, n, 1, sigma);
    double total = 0, variance = 0, worst = 0;
    for (int i = 0; i < n; ++i) {
      const double d = i - n / 2;
      total += line[i];
      variance += line[i] * d * d;
      const double gauss = std::exp(-d * d / (2 * sigma * sigma)) / (sigma * std::sqrt(2 * M_PI));
      worst = std::max(worst, std::abs(line[i] - gauss));
    }
    EXPECT_NEAR(total, 1.0, 1e-4) << sigma;
    EXPECT_NEAR(variance, sigma * sigma, sigma * sigma * 1e-3) << sigma;
    // Close to the true bell curve: three boxes stay within 7% of its peak.
    EXPECT_LT(worst, 0.07 / (sigma * std::sqrt(2 * M_PI))) << sigma;
    EXPECT_LE(blur_reach(sigma), 3 * sigma + 3) << sigma;
  }
}

// The collapsed middle must give exactly what blurring the whole bitmap gives.
TEST(ShadowBitmap, CollapsedBlurEqualsBlurringTheWholeMask) {
  struct Case {
    int width, height, radius;
    const char* level;
    double scaling;
  };
  const Case cases[] = {
      {400, 300, 12, "sm", 1.0}, {400, 300, 12, "md", 1.5}, {180, 640, 16, "xl", 1.0},
      {96, 96, 12, "lg", 1.0},   {64, 64, 999, "xs", 1.0},  {300, 120, 0, "sm", 1.25},
  };
  for (const Case& c : cases) {
    const PixelGeometry g = pixel_geometry(level_named(c.level), c.radius, c.scaling);
    const ShadowMask fast = blurred_mask(c.width, c.height, g);
    ASSERT_FALSE(fast.blank) << c.level;
    const ShadowRect rect = shadow_rect(c.width, c.height, g);
    std::vector<float> full =
        rounded_rect_mask(c.width, c.height, rect, std::max(0, g.radius + g.spread), g.mask_value);
    gaussian_blur(full, c.width, c.height, g.sigma);
    double worst = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        worst = std::max(
            worst, static_cast<double>(std::abs(fast.at(x, y) - full[static_cast<std::size_t>(y) * c.width + x])));
    EXPECT_LT(worst, 1e-3) << c.width << "x" << c.height << " " << c.level;
  }
  // A card-sized bitmap is blurred on a small grid.
  const ShadowMask big = blurred_mask(900, 1100, pixel_geometry(level_named("sm"), 12, 1.5));
  EXPECT_LT(big.x.grid(), 200);
  EXPECT_LT(big.y.grid(), 200);
}

TEST(ShadowBitmap, BlendsShadowColourOntoTheBackdropThroughTheMask) {
  const PixelGeometry g = pixel_geometry(level_named("sm"), 12, 1.0);
  const ShadowMask mask = blurred_mask(400, 300, g);
  const std::vector<std::uint32_t> light = bitmap(mask, SHADOW_RGB, CANVAS_LIGHT);
  const std::vector<std::uint32_t> dark = bitmap(mask, SHADOW_RGB_DARK, CANVAS_DARK);
  auto pixel = [](const std::vector<std::uint32_t>& p, int x, int y) {
    return p[static_cast<std::size_t>(y) * 400 + x];
  };

  // Far from the rectangle: the backdrop; every pixel opaque.
  EXPECT_EQ(unpack(pixel(light, 0, 0)), CANVAS_LIGHT);
  EXPECT_EQ(unpack(pixel(dark, 399, 0)), CANVAS_DARK);
  for (std::uint32_t p : light) ASSERT_EQ(p >> 24, 0xFFu);

  // The middle carries the full mask value 21: shadow x 21/255 + backdrop x 234/255.
  auto expected = [](Rgb s, Rgb b) {
    auto c = [](int sv, int bv) { return static_cast<std::uint8_t>(std::lround(sv * 21 / 255.0 + bv * 234 / 255.0)); };
    return Rgb{c(s.r, b.r), c(s.g, b.g), c(s.b, b.b)};
  };
  EXPECT_EQ(unpack(pixel(light, 200, 150)), expected(SHADOW_RGB, CANVAS_LIGHT));
  EXPECT_EQ(unpack(pixel(dark, 200, 150)), expected(SHADOW_RGB_DARK, CANVAS_DARK));

  // Offset downwards: the bleed below the card is darker than above it.
  EXPECT_GT(mask.at(200, 299 - 8), mask.at(200, 8));
  // Symmetric about the rectangle, which runs from column 15 to 385.
  EXPECT_FLOAT_EQ(mask.at(8, 150), mask.at(400 - 8, 150));
}

TEST(ShadowBitmap, NoRoomForTheRectangleGivesThePlainBackdrop) {
  // "md" in 20 x 20: the rectangle would run from 28 to -8.
  const ShadowMask mask = blurred_mask(20, 20, pixel_geometry(level_named("md"), 12, 1.0));
  EXPECT_TRUE(mask.blank);
  for (std::uint32_t p : bitmap(mask, SHADOW_RGB, CANVAS_LIGHT)) ASSERT_EQ(unpack(p), CANVAS_LIGHT);
}

}  // namespace
}  // namespace penrova::shadow
