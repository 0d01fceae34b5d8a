/*
 * Does the page viewer's arithmetic without keeping any state: each function works from its
 * arguments alone. Zooms computed here pass through clamp_zoom, apart from the 1.0 given for an
 * image without a size, and drawn_size then turns a zoom into whole pixels. Page indexes count
 * from 0 and become 1-based only in the caption.
 */
#include "penrova/history/viewer_zoom.h"

#include <algorithm>
#include <cmath>

namespace penrova::history_view {

double clamp_zoom(double zoom) { return std::min(MAX_ZOOM, std::max(MIN_ZOOM, zoom)); }

double zoom_by(double zoom, double factor) { return clamp_zoom(zoom * factor); }

double fit_zoom(int area_width, int area_height, int image_width, int image_height) {
  // Held as double so the divisions below keep their fractions. A 1040 × 840 area leaves 1000 ×
  // 800; a 2000 × 1000 image then gives min(0.5, 0.8) = 0.5, and the tighter side decides.
  const double width = std::max(FIT_MIN_AREA, area_width - FIT_MARGIN);
  const double height = std::max(FIT_MIN_AREA, area_height - FIT_MARGIN);
  if (image_width <= 0 || image_height <= 0) return 1.0;
  return clamp_zoom(std::min(width / image_width, height / image_height));
}

DrawnSize drawn_size(int image_width, int image_height, double zoom) {
  // A 5-pixel side at zoom 0.1 would round down to 0, so it is raised to 1.
  return {std::max(1, static_cast<int>(std::floor(image_width * zoom))),
          std::max(1, static_cast<int>(std::floor(image_height * zoom)))};
}

std::size_t step_page(std::size_t index, int step, std::size_t count) {
  if (count == 0) return 0;
  const long long n = static_cast<long long>(count);
  // Signed arithmetic is needed because % keeps the sign: from index 0, step −1 of 5 pages gives
  // −1, which becomes 4.
  const long long next = (static_cast<long long>(index) + step) % n;
  return static_cast<std::size_t>(next < 0 ? next + n : next);
}

std::size_t clamp_page(long long index, std::size_t count) {
  // Both tests guard the next line: a negative index would turn huge when cast, and count - 1
  // would wrap at 0.
  if (count == 0 || index < 0) return 0;
  return std::min(static_cast<std::size_t>(index), count - 1);
}

std::string viewer_caption(const std::string& student, std::size_t index, std::size_t count) {
  std::string caption = student.empty() ? "Student work" : student;
  if (count > 1) caption += " \u2014 page " + std::to_string(index + 1) + " of " + std::to_string(count);
  return caption;
}

std::string page_open_failure(const std::string& error) { return "Couldn't open this page: " + error; }

}  // namespace penrova::history_view
