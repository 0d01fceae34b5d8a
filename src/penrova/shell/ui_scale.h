// Interface-scale arithmetic of the main window: clamping, the automatic scale
// from the screen size, and the window's start-up geometry. GUI-free so the
// rules are tested without a display.
#pragma once

#include "penrova/foundation/json_io.h"

namespace penrova {

inline constexpr double MIN_UI_SCALE = 0.6;
inline constexpr double MAX_UI_SCALE = 2.0;
inline constexpr double ZOOM_STEP = 0.1;
inline constexpr int REFERENCE_SCREEN_W = 1920;
inline constexpr int REFERENCE_SCREEN_H = 1080;
inline constexpr int MAX_WINDOW_W = 1180;
inline constexpr int MAX_WINDOW_H = 800;
inline constexpr int MIN_WINDOW_W = 900;
inline constexpr int MIN_WINDOW_H = 600;

/// Rounds to two decimals and limits to MIN_UI_SCALE ... MAX_UI_SCALE.
double clamp_ui_scale(double value);

/// Clamps a stored value: anything that is not a JSON number gives 1.0.
double clamp_ui_scale(const Json& value);

/// The scale for a screen of `screen_w` x `screen_h` given the configuration's
/// `ui_scale` member (null when absent): a stored non-zero value wins (clamped),
/// otherwise min(W/1920, H/1080) rounded to two decimals, clamped.
double startup_ui_scale(const Json& stored, int screen_w, int screen_h);

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
  int min_width = 0, min_height = 0;
};

/// The window size (at most 1180 x 800 and 0.9 of the screen), centred, and its
/// minimum size (900 x 600, or the screen when smaller).
WindowGeometry startup_window_geometry(int screen_w, int screen_h);

}  // namespace penrova
