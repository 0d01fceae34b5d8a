// Drop shadows for cards, dialogs and popovers. Qt draws none, so each one is
// rendered as a bitmap (shell/shadow_bitmap) onto the flat colour behind the
// card, once per appearance mode, and cached: cards of one size share it.
#pragma once

#include <QPixmap>
#include <QSize>
#include <cstddef>
#include <memory>
#include <string_view>

#include "penrova/gui/design/theme.h"

namespace penrova::ui {

/// A shadow in both appearance modes. The bitmaps are in pixels;
/// `display_size` is in interface units (pixels / scaling), the size the
/// pair stands for in a layout.
struct ShadowImage {
  QPixmap light;
  QPixmap dark;
  QSize display_size;
  const QPixmap& for_mode(bool is_dark) const { return is_dark ? dark : light; }
};
using ShadowImagePtr = std::shared_ptr<const ShadowImage>;

/// The shadow of a width x height pixel footprint (snapped to 4 pixels),
/// from the cache when drawn before. `base` is the colour behind the card,
/// each value "#RRGGBB"; `radius` in interface units. Throws
/// std::invalid_argument for a colour it cannot read. UI thread only.
ShadowImagePtr image_for(int width, int height, int radius, std::string_view level, ColorPair base,
                         double scaling = 1.0);

/// Cached shadows (at most shadow::SHADOW_CACHE_ENTRIES). Clearing is for
/// benchmarks that measure rendering itself.
std::size_t shadow_cache_size();
void clear_shadow_cache();

}  // namespace penrova::ui
