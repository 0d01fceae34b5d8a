// The page viewer's arithmetic: zoom limits and steps, fitting a page into
// the visible area, the drawn size and stepping through the pages.
#pragma once

#include <cstddef>
#include <string>

namespace penrova::history_view {

inline constexpr double MIN_ZOOM = 0.1;
inline constexpr double MAX_ZOOM = 6.0;
inline constexpr double ZOOM_STEP = 1.25;
/// Room left around a fitted page, and the least room a fit assumes.
inline constexpr int FIT_MARGIN = 40;
inline constexpr int FIT_MIN_AREA = 200;
/// The fit after opening waits this long, so the window has its real size.
inline constexpr int FIT_DELAY_MS = 60;

double clamp_zoom(double zoom);
/// zoom × factor, kept within MIN_ZOOM .. MAX_ZOOM.
double zoom_by(double zoom, double factor);
/// The zoom at which the whole image fits the area (less the margin).
double fit_zoom(int area_width, int area_height, int image_width, int image_height);

struct DrawnSize {
  int width = 1;
  int height = 1;
  bool operator==(const DrawnSize&) const = default;
};
/// The image's size at `zoom`, each side rounded down and at least 1.
DrawnSize drawn_size(int image_width, int image_height, double zoom);

/// The index after `step`, wrapping at both ends; 0 without pages.
std::size_t step_page(std::size_t index, int step, std::size_t count);
/// `index` moved into 0 .. count − 1 (0 without pages).
std::size_t clamp_page(long long index, std::size_t count);

/// The student's name (or "Student work"), with " — page {i} of {n}" when
/// there are several pages.
std::string viewer_caption(const std::string& student, std::size_t index, std::size_t count);
/// "Couldn't open this page: {error}".
std::string page_open_failure(const std::string& error);

}  // namespace penrova::history_view
