// Reading rendered widgets back: colours, their contrast, and where the text
// of a region stands out from its background.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace penrova::ui::testing {

/// "#rrggbb", printable in a failed check.
inline std::string hex(const QColor& c) { return c.name().toStdString(); }

/// WCAG relative luminance of an sRGB colour.
inline double luminance(const QColor& c) {
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

/// WCAG contrast ratio, 1 to 21.
inline double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The most frequent colour of `area` in `image` (its background).
inline QColor dominant_color(const QImage& image, const QRect& area) {
  std::map<QRgb, int> counts;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
  }
  const auto best =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return best == counts.end() ? QColor() : QColor::fromRgb(best->first);
}

struct TextContrast {
  QColor background;
  QColor ink;        // the pixel standing out most from the background
  double ratio = 1;  // their contrast
};

/// The contrast of whatever is drawn in `area` against its background.
/// Antialiased glyphs reach their full colour in their stems, so the most
/// distant pixel is the text colour.
inline TextContrast text_contrast(const QImage& image, const QRect& area) {
  TextContrast out;
  out.background = dominant_color(image, area);
  out.ink = out.background;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = QColor::fromRgb(image.pixel(x, y));
      const double ratio = contrast(c, out.background);
      if (ratio > out.ratio) {
        out.ratio = ratio;
        out.ink = c;
      }
    }
  }
  return out;
}

}  // namespace penrova::ui::testing
