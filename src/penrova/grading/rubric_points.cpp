#include "penrova/grading/rubric_points.h"

#include <optional>

#include "penrova/foundation/numbers.h"

namespace penrova {
namespace {

/// A points value in its stored form: JSON numbers as they are, numeric text
/// as a real; nullopt for anything else (absent, null, text, true/false).
std::optional<Json> points_value(const Json& v) {
  if (v.is_number()) return v;
  if (json_is_numeric(v)) return Json(json_to_double(v, 0.0));
  return std::nullopt;
}

/// Adds numbers the way the stored form expects: integers stay an integer
/// until the first real joins in.
class PointSum {
 public:
  void add(const Json& number) {
    if (number.is_number_integer()) {
      integer_ += number.get<long long>();
    } else {
      integral_ = false;
    }
    real_ += number.get<double>();
  }
  Json value() const { return integral_ ? Json(integer_) : Json(real_); }

 private:
  bool integral_ = true;
  long long integer_ = 0;
  double real_ = 0.0;
};

}  // namespace

std::map<int, Json> page_point_totals(const Rubric& rubric) {
  std::map<int, PointSum> sums;
  for (const Criterion& criterion : rubric.criteria()) {
    PointSum& sum = sums[criterion.page()];
    if (const auto points = points_value(criterion.stored_max_points())) sum.add(*points);
  }
  std::map<int, Json> out;
  for (const auto& [page, sum] : sums) out.emplace(page, sum.value());
  return out;
}

std::map<int, Json> rubric_page_points(const Rubric& rubric) {
  const Json page_points = rubric.page_points_list();
  std::map<int, Json> out;
  if (!page_points.empty()) {
    int page = 1;
    for (const auto& value : page_points) {
      const auto points = points_value(value);
      out.emplace(page++, Json(points ? points->get<double>() : 0.0));
    }
    return out;
  }
  out = page_point_totals(rubric);
  out.erase(0);
  return out;
}

Json rubric_total_points(const Rubric& rubric) {
  if (const auto override_points = rubric.total_points_override()) return Json(*override_points);
  const Json page_points = rubric.page_points_list();
  if (rubric.per_page_scoring() && !page_points.empty()) {
    double total = 0.0;
    for (const auto& value : page_points)
      if (const auto points = points_value(value)) total += points->get<double>();
    return Json(total);
  }
  PointSum sum;
  for (const Criterion& criterion : rubric.criteria())
    if (const auto points = points_value(criterion.stored_max_points())) sum.add(*points);
  return sum.value();
}

}  // namespace penrova
