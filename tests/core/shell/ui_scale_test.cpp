#include "penrova/shell/ui_scale.h"

#include <gtest/gtest.h>

namespace penrova {
namespace {

struct ScreenCase {
  int w, h;
  Json stored;
  double scale;
};

TEST(UiScale, StartupScaleFromScreenAndStoredValue) {
  const ScreenCase cases[] = {
      {1366, 768, Json(), 0.71},        // auto: min(0.711, 0.711) -> 0.71
      {3840, 2160, Json(), 2.0},        // auto, at the upper limit
      {1024, 768, Json(), 0.6},         // computed 0.53 clamped up
      {1920, 1080, Json(), 1.0},        // the reference screen
      {2560, 1080, Json(), 1.0},        // the smaller ratio wins
      {1024, 768, Json(1.25), 1.25},    // a stored value is used on any screen
      {3840, 2160, Json(1.25), 1.25},   //
      {1366, 768, Json(0), 0.71},       // stored 0 means automatic
      {1366, 768, Json(""), 0.71},      // so does empty text
      {1366, 768, Json("big"), 1.0},    // text that is not a number gives 1.0
      {1366, 768, Json::array(), 1.0},  // as does any other non-number
      {1366, 768, Json(5), 2.0},        // out of range is clamped
      {1366, 768, Json(0.1), 0.6},      //
      {1366, 768, Json(1.234), 1.23},   // two decimals
      {1366, 768, Json(-1), 0.6},       //
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(startup_ui_scale(c.stored, c.w, c.h), c.scale) << c.w << "x" << c.h << " stored " << c.stored;
  }
}

TEST(UiScale, ClampRoundsThenLimits) {
  EXPECT_DOUBLE_EQ(clamp_ui_scale(0.595), 0.6);
  EXPECT_DOUBLE_EQ(clamp_ui_scale(2.004), 2.0);
  EXPECT_DOUBLE_EQ(clamp_ui_scale(1.0 + 0.1), 1.1);
  EXPECT_DOUBLE_EQ(clamp_ui_scale(Json("1.5")), 1.0);
  EXPECT_DOUBLE_EQ(clamp_ui_scale(std::numeric_limits<double>::quiet_NaN()), 1.0);
}

TEST(UiScale, WindowGeometryIsCappedCentredAndHasAMinimum) {
  struct GeometryCase {
    int w, h;
    WindowGeometry g;
  } cases[] = {
      {1366, 768, {93, 38, 1180, 691, 900, 600}},
      {3840, 2160, {1330, 680, 1180, 800, 900, 600}},
      {1024, 768, {51, 38, 921, 691, 900, 600}},
      {800, 500, {40, 25, 720, 450, 800, 500}},  // small screen: the minimum is the screen
  };
  for (const auto& c : cases) {
    const WindowGeometry g = startup_window_geometry(c.w, c.h);
    EXPECT_EQ(g.x, c.g.x) << c.w;
    EXPECT_EQ(g.y, c.g.y) << c.w;
    EXPECT_EQ(g.width, c.g.width) << c.w;
    EXPECT_EQ(g.height, c.g.height) << c.w;
    EXPECT_EQ(g.min_width, c.g.min_width) << c.w;
    EXPECT_EQ(g.min_height, c.g.min_height) << c.w;
  }
}

}  // namespace
}  // namespace penrova
