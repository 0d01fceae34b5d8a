/*
 * Turns a stored scale and the screen size into the main window's scale and start-up rectangle,
 * with no state and no GUI calls. A stored value passes the automatic check first; otherwise the
 * tighter of the two screen ratios is used, and both routes end in the same clamp.
 */
#include "penrova/shell/ui_scale.h"

#include <algorithm>
#include <cmath>

#include "penrova/foundation/numbers.h"

namespace penrova {

double clamp_ui_scale(double value) {
  // std::clamp would hand NaN back unchanged, so non-finite values are caught first.
  if (!std::isfinite(value)) return 1.0;
  return std::clamp(round_places(value, 2), MIN_UI_SCALE, MAX_UI_SCALE);
}

double clamp_ui_scale(const Json& value) {
  if (!value.is_number()) return 1.0;
  return clamp_ui_scale(value.get<double>());
}

static bool is_automatic(const Json& stored) {
  // Absent, null, empty text, false and zero all mean "pick from the screen".
  if (stored.is_null()) return true;
  if (stored.is_string()) return stored.get_ref<const std::string&>().empty();
  if (stored.is_boolean()) return !stored.get<bool>();
  if (stored.is_number()) return stored.get<double>() == 0.0;
  return false;
}

double startup_ui_scale(const Json& stored, int screen_w, int screen_h) {
  if (!is_automatic(stored)) {
    if (stored.is_boolean()) return clamp_ui_scale(1.0);  // true reads as 1
    return clamp_ui_scale(stored);
  }
  const double w = static_cast<double>(screen_w) / REFERENCE_SCREEN_W;
  const double h = static_cast<double>(screen_h) / REFERENCE_SCREEN_H;
  // The smaller ratio keeps the interface within both dimensions: 1366 x 768 gives 0.7115 and
  // 0.7111, hence 0.71.
  return clamp_ui_scale(round_places(std::min(w, h), 2));
}

WindowGeometry startup_window_geometry(int screen_w, int screen_h) {
  WindowGeometry g;
  g.width = std::min(MAX_WINDOW_W, static_cast<int>(std::floor(0.9 * screen_w)));
  g.height = std::min(MAX_WINDOW_H, static_cast<int>(std::floor(0.9 * screen_h)));
  // Centring follows the size limits: 1920 x 1080 gives 1180 x 800 at x 370, y 140.
  g.x = std::max(static_cast<int>(std::floor((screen_w - g.width) / 2.0)), 0);
  g.y = std::max(static_cast<int>(std::floor((screen_h - g.height) / 2.0)), 0);
  g.min_width = std::min(MIN_WINDOW_W, screen_w);
  g.min_height = std::min(MIN_WINDOW_H, screen_h);
  return g;
}

}  // namespace penrova
