// The three point quantities of a rubric: what each page is worth, what the
// whole paper is out of, and what the criteria on each page add up to.
// Values are JSON numbers so the stored form survives into prompts and
// reports: integer points give an integer sum, anything real a real one.
#pragma once

#include <map>

#include "penrova/storage/rubric.h"

namespace penrova {

/// Page (from 1) to worth: the `page_points` values as reals (a value that is
/// not a number counts 0); without `page_points`, the criteria totals per page
/// leaving out page 0.
std::map<int, Json> rubric_page_points(const Rubric& rubric);

/// The override when set, numeric and non-zero (real); else the sum of
/// `page_points` when per-page scoring is on and they exist (real); else the
/// sum of the criteria's `max_points` in stored form.
Json rubric_total_points(const Rubric& rubric);

/// Page (0 = any page) to the sum of its criteria's points, stored form kept.
std::map<int, Json> page_point_totals(const Rubric& rubric);

}  // namespace penrova
