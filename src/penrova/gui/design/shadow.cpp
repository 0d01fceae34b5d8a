/*
 * Renders drop shadows into opaque bitmaps and keeps them in a cache shared by all callers.
 * image_for() snaps the requested size, builds a key from everything that affects the picture, and
 * on a miss blurs one mask and colours it twice, for light and for dark mode. Callers share
 * ownership of the result, so an image stays valid after it leaves the cache.
 */
#include "penrova/gui/design/shadow.h"

#include <QImage>
#include <cmath>
#include <stdexcept>
#include <string>

#include "penrova/design/shadow_bitmap.h"
#include "penrova/design/shadow_geometry.h"
#include "penrova/foundation/numbers.h"

namespace penrova::ui {
namespace {

using shadow::FifoCache;
using shadow::ShadowKey;
using shadow::ShadowKeyHash;

// Shared by every card; only the UI thread draws shadows.
FifoCache<ShadowKey, ShadowImagePtr, ShadowKeyHash>& cache() {
  static FifoCache<ShadowKey, ShadowImagePtr, ShadowKeyHash> images(shadow::SHADOW_CACHE_ENTRIES);
  return images;
}

shadow::Rgb backdrop(const char* hex) {
  if (auto rgb = shadow::parse_hex(hex ? hex : "")) return *rgb;
  throw std::invalid_argument(std::string("not a #RRGGBB colour: ") + (hex ? hex : "(none)"));
}

QPixmap render(const shadow::ShadowMask& mask, shadow::Rgb shadow_rgb, shadow::Rgb backdrop_rgb) {
  QImage image(mask.x.full, mask.y.full, QImage::Format_RGB32);
  // The stride is passed in pixels, while bytesPerLine() counts bytes, four to each RGB32 pixel.
  shadow::blend(mask, shadow_rgb, backdrop_rgb, reinterpret_cast<std::uint32_t*>(image.bits()),
                image.bytesPerLine() / 4);
  return QPixmap::fromImage(std::move(image));
}

int display_extent(int pixels, double scaling) {
  // 300 pixels at scaling 1.5 give 200 units. Halves go to the even number, so 5 at 2.0 gives 2,
  // and the result is at least 1.
  return std::max(1, static_cast<int>(round_half_even(pixels / scaling)));
}

}  // namespace

ShadowImagePtr image_for(int width, int height, int radius, std::string_view level, ColorPair base, double scaling) {
  const double s = shadow::effective_scaling(scaling);
  const shadow::Level& lvl = shadow::level_named(level);
  // A missing colour becomes empty text, as a std::string cannot be built from a null pointer.
  // Such a key finds nothing, because backdrop() throws before anything is stored under it.
  ShadowKey key{shadow::snap_size(width),  shadow::snap_size(height), radius,
                std::string(lvl.name),     shadow::scaling_millis(s), base.light ? base.light : "",
                base.dark ? base.dark : ""};
  if (const ShadowImagePtr* hit = cache().find(key)) return *hit;

  const shadow::Rgb light_base = backdrop(base.light);
  const shadow::Rgb dark_base = backdrop(base.dark);
  // One blur serves both modes: only the colours differ.
  const shadow::ShadowMask mask = shadow::blurred_mask(key.width, key.height, shadow::pixel_geometry(lvl, radius, s));
  auto image = std::make_shared<ShadowImage>();
  image->light = render(mask, shadow::SHADOW_RGB, light_base);
  image->dark = render(mask, shadow::SHADOW_RGB_DARK, dark_base);
  image->display_size = QSize(display_extent(key.width, s), display_extent(key.height, s));
  cache().insert(key, image);
  return image;
}

std::size_t shadow_cache_size() { return cache().size(); }
void clear_shadow_cache() { cache().clear(); }

}  // namespace penrova::ui
