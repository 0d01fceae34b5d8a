// What each page is worth, what the paper is out of, and what the criteria on
// each page add up to, with the stored number form kept.
#include <gtest/gtest.h>

#include "penrova/foundation/numbers.h"
#include "penrova/grading/rubric_points.h"

namespace penrova {
namespace {

// The points add up to 40, but only 20 of them sit on numbered pages because C names none. This
// gap lets the tests tell a paper total from a sum over pages. All the points are integers, so a
// sum of them prints without a decimal.
Json criteria_10_10_20() {
  return Json::array({{{"name", "A"}, {"max_points", 10}, {"page", 1}},
                      {{"name", "B"}, {"max_points", 10}, {"page", 2}},
                      {{"name", "C"}, {"max_points", 20}}});
}

/// A page map printed as "page:points" pairs, numbers in their stored form.
std::string show(const std::map<int, Json>& pages) {
  // std::map walks its keys in ascending order, so the text is the same whatever order the
  // criteria came in.
  std::string out;
  for (const auto& [page, points] : pages)
    out += (out.empty() ? "" : " ") + std::to_string(page) + ":" + format_json_number(points);
  return out;
}

struct TotalCase {
  const char* label;
  Json extra;         // members merged into the 10/10/20 rubric
  const char* total;  // in stored form
};

TEST(RubricTotalPoints, FollowsOverrideThenPagesThenCriteria) {
  // The number form shows which source won. Page points and overrides come out as floating point,
  // so 50 + 50 gives "100.0" and 25 gives "25.0", while the criteria keep their integers and give
  // "40". In the last row only the 30 counts.
  const TotalCase cases[] = {
      {"criteria only", Json::object(), "40"},
      {"per-page with page points", {{"per_page_scoring", true}, {"page_points", {50, 50}}}, "100.0"},
      {"page points ignored without per-page scoring", {{"page_points", {50, 50}}}, "40"},
      {"per-page without page points", {{"per_page_scoring", true}, {"page_points", Json::array()}}, "40"},
      {"override wins", {{"per_page_scoring", true}, {"page_points", {50, 50}}, {"total_points_override", 25}}, "25.0"},
      {"override of 0 ignored", {{"total_points_override", 0}}, "40"},
      {"override of null ignored", {{"total_points_override", nullptr}}, "40"},
      {"override that is not a number ignored", {{"total_points_override", "lots"}}, "40"},
      {"null and text page points count 0", {{"per_page_scoring", true}, {"page_points", {30, nullptr, "x"}}}, "30.0"},
  };
  for (const auto& c : cases) {
    Json rubric = {{"name", "R"}, {"criteria", criteria_10_10_20()}};
    // Merges at the top level only: the extra members are added beside the criteria, which stay as
    // they were.
    rubric.update(c.extra);
    EXPECT_EQ(format_json_number(rubric_total_points(rubric)), c.total) << c.label;
  }
}

TEST(RubricTotalPoints, KeepsTheCriteriaNumberForm) {
  // One fraction is enough to make the sum fractional, as in 10 + 7.5 = 17.5. Null, text and true
  // add nothing and leave the integer form alone, so the fourth row prints "10" and an empty list
  // "0".
  const struct {
    Json points;
    const char* total;
  } cases[] = {
      {Json::array({10, 10, 20}), "40"},
      {Json::array({10.0, 10.0, 20.0}), "40.0"},
      {Json::array({10, 7.5}), "17.5"},
      {Json::array({10, nullptr, "abc", true}), "10"},
      {Json::array(), "0"},
  };
  for (const auto& c : cases) {
    Json criteria = Json::array();
    for (const auto& p : c.points) criteria.push_back({{"name", "x"}, {"max_points", p}});
    // Each case also gets a criterion without points, which must change neither the sum nor its
    // form.
    criteria.push_back({{"name", "no points"}});
    EXPECT_EQ(format_json_number(rubric_total_points(Json{{"criteria", criteria}})), c.total) << c.points.dump();
  }
}

TEST(PagePointTotals, GroupsByPageWithOddPagesOnAnyPage) {
  const Json rubric = {{"criteria",
                        {{{"max_points", 10}, {"page", 1}},
                         {{"max_points", 5}, {"page", 1}},
                         {{"max_points", 4}, {"page", "2"}},       // whole-number text is that page
                         {{"max_points", 3}, {"page", "second"}},  // not a whole number: any page
                         {{"max_points", 2}, {"page", 1.5}},       // non-integer: any page
                         {{"max_points", 1}, {"page", nullptr}},
                         {{"max_points", 6}},
                         {{"max_points", "lots"}, {"page", 3}},  // not a number counts 0
                         {{"max_points", 2.5}, {"page", 2}}}}};
  // Any-page criteria gather under 0 as 3 + 2 + 1 + 6 = 12. Page 1 has 10 + 5 = 15 and page 2 has
  // 4 + 2.5 = 6.5. Page 3 stays in the map with 0 although its only value is not a number.
  EXPECT_EQ(show(page_point_totals(rubric)), "0:12 1:15 2:6.5 3:0");
}

TEST(RubricPagePoints, UsesPagePointsElseCriteriaTotalsWithoutAnyPage) {
  Json rubric = {{"criteria", criteria_10_10_20()}, {"page_points", {50, "x", nullptr, 12.5}}};
  // The place in the list gives the page, counted from 1. Entries that are not numbers count 0.0
  // but keep their place, so 12.5 still belongs to page 4.
  EXPECT_EQ(show(rubric_page_points(rubric)), "1:50.0 2:0.0 3:0.0 4:12.5");
  rubric["page_points"] = Json::array();
  // An empty list falls back to the criteria totals. The 20 points of C are left out because they
  // belong to no page.
  EXPECT_EQ(show(rubric_page_points(rubric)), "1:10 2:10");
  rubric.erase("page_points");
  // A missing list behaves just like an empty one.
  EXPECT_EQ(show(rubric_page_points(rubric)), "1:10 2:10");
  EXPECT_EQ(show(rubric_page_points(Json::object())), "");
}

}  // namespace
}  // namespace penrova
