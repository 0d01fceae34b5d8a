/*
 * Turns a class record and the stored history into a grid of columns and student rows, and words
 * the resulting grades. build_gradebook first narrows the history to the class, oldest first;
 * merge_defs relies on that order to infer a column from its earliest entry, and the score lookup
 * relies on it to let the latest entry win. Scores meet their row and column by student and
 * assignment name, not by id. Entry lists hold bare pointers, so the history must outlive them,
 * while the finished grid keeps its own numbers and ids.
 */
#include "penrova/gradebook/gradebook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/history_index.h"

namespace penrova::gradebook {

namespace {

double number_or_zero(const Json& value) { return json_to_double(value, 0.0); }

std::string percent_text(double pct) { return format_real(pct); }

struct EntryKey {
  std::string student;
  std::string assignment;
  bool operator==(const EntryKey&) const = default;
};

// Hashes the same two fields that equality compares, so equal keys land together. The factor 31
// makes the order of the two names matter.
struct EntryKeyHash {
  std::size_t operator()(const EntryKey& k) const {
    return std::hash<std::string>{}(k.student) * 31 + std::hash<std::string>{}(k.assignment);
  }
};

}  // namespace

// The pointers refer to elements of the caller's vector and dangle once it is destroyed or
// reallocates.
EntryList entries_of(const std::vector<HistoryEntry>& entries) {
  EntryList out;
  out.reserve(entries.size());
  for (const HistoryEntry& e : entries) out.push_back(&e);
  return out;
}

EntryList entries_of(const HistorySnapshot& snapshot) {
  EntryList out;
  out.reserve(snapshot.size());
  for (const auto& e : snapshot.entries()) out.push_back(e.get());
  return out;
}

std::string assignment_name_of(const HistoryEntry& entry) {
  std::string name = entry.assignment_name();
  if (!name.empty()) return name;
  name = entry.rubric_name();
  if (!name.empty()) return name;
  return DEFAULT_ASSIGNMENT_NAME;
}

EntryList relevant_entries(const ClassRecord& class_data, const EntryList& entries) {
  const std::string id = class_data.id();
  std::vector<std::pair<std::string, const HistoryEntry*>> keyed;
  for (const HistoryEntry* e : entries) {
    // An entry without a class id is left out, even if the class's own id is empty.
    const std::optional<std::string> class_id = e->class_id();
    if (class_id && *class_id == id) keyed.emplace_back(e->timestamp(), e);
  }
  // Stamps are compared as text, which matches time order only while they share one layout. Equal
  // stamps keep the order given, and the one listed last then wins its grid cell.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  EntryList out;
  out.reserve(keyed.size());
  for (const auto& [stamp, e] : keyed) out.push_back(e);
  return out;
}

namespace {

std::vector<AssignmentDef> merge_defs(const ClassRecord& class_data, const EntryList& relevant) {
  std::vector<AssignmentDef> defs;
  std::unordered_map<std::string, std::size_t> slot;
  for (AssignmentDef& def : class_data.assignments()) {
    // `slot` maps a name to its index in `defs`, and emplace leaves an existing index alone. Quiz,
    // Essay, Quiz therefore gives two columns, with the second Quiz's values at index 0.
    auto [it, fresh] = slot.emplace(def.name, defs.size());
    if (fresh) {
      defs.push_back(std::move(def));
    } else {
      defs[it->second] = std::move(def);
    }
  }
  for (const HistoryEntry* e : relevant) {
    std::string name = assignment_name_of(*e);
    if (slot.contains(name)) continue;
    // The name must be recorded before it is moved into the definition below. Later entries of
    // that name are then skipped, so the column keeps the category, points and date of the
    // earliest one.
    slot.emplace(name, defs.size());
    AssignmentDef def;
    def.name = std::move(name);
    def.weight_category = e->weight_category();
    def.max_points = number_or_zero(e->total_possible());
    if (e->total_possible().is_number()) def.max_points_text = format_json_number(e->total_possible());
    def.date = e->timestamp();
    def.weight_multiplier = DEFAULT_WEIGHT_MULTIPLIER;
    defs.push_back(std::move(def));
  }
  return defs;
}

}  // namespace

std::vector<AssignmentDef> merged_assignment_defs(const ClassRecord& class_data, const EntryList& entries) {
  return merge_defs(class_data, relevant_entries(class_data, entries));
}

// Cells and assignments are matched by index, and the shorter list ends the loop. Without
// categories all points are pooled; with them, each category gets a percentage first and the
// overall is their weighted mean.
Overall compute_overall(const std::vector<std::optional<Cell>>& cells, const std::vector<AssignmentDef>& assignments,
                        const std::vector<CategoryWeight>& categories) {
  Overall out;
  if (categories.empty()) {
    double awarded = 0.0, possible = 0.0;
    for (std::size_t i = 0; i < assignments.size() && i < cells.size(); ++i) {
      // A missing score or one out of zero points is left out rather than counted as a zero. The
      // multiplier scales both sums: 8/10 at 1 and 15/20 at 2 give (8 + 30) / (10 + 40), or 76%.
      if (!cells[i] || cells[i]->possible == 0.0) continue;
      awarded += cells[i]->awarded * assignments[i].weight_multiplier;
      possible += cells[i]->possible * assignments[i].weight_multiplier;
    }
    if (possible != 0.0) out.overall_pct = round_places(100.0 * awarded / possible, 2);
    return out;
  }
  double weighted = 0.0, weights = 0.0;
  for (const CategoryWeight& category : categories) {
    // A category listed twice under one name counts once, with its last weight.
    if (std::any_of(out.category_pct.begin(), out.category_pct.end(),
                    [&](const auto& c) { return c.first == category.name; }))
      continue;
    double awarded = 0.0, possible = 0.0;
    for (std::size_t i = 0; i < assignments.size() && i < cells.size(); ++i) {
      if (!cells[i] || cells[i]->possible == 0.0 || assignments[i].weight_category != category.name) continue;
      awarded += cells[i]->awarded * assignments[i].weight_multiplier;
      possible += cells[i]->possible * assignments[i].weight_multiplier;
    }
    // A category with nothing to count is dropped here, so its weight doesn't enter the divisor
    // below either.
    if (possible == 0.0) continue;
    out.category_pct.emplace_back(category.name, round_places(100.0 * awarded / possible, 2));
  }
  for (const auto& [name, pct] : out.category_pct) {
    double weight = 0.0;
    for (const CategoryWeight& category : categories)
      if (category.name == name) weight = category.weight_pct;
    // Dividing by the weights in use means they needn't add up to 100. With 90% at weight 30, 80%
    // at weight 50 and an ungraded category at 20, the result is (2700 + 4000) / 80 = 83.75.
    weighted += pct * weight;
    weights += weight;
  }
  // If the weights in use sum to zero there is no overall grade, though the category percentages
  // are still returned.
  if (!out.category_pct.empty() && weights != 0.0) out.overall_pct = round_places(weighted / weights, 2);
  return out;
}

Grid build_gradebook(const ClassRecord& class_data, const EntryList& entries) {
  const EntryList relevant = relevant_entries(class_data, entries);
  Grid grid;
  std::vector<AssignmentDef> merged = merge_defs(class_data, relevant);
  // Dates sort as text, so a column with an empty date comes first. Columns with equal dates keep
  // explicit definitions ahead of inferred ones.
  std::stable_sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
  grid.assignments = std::move(merged);

  std::unordered_map<EntryKey, const HistoryEntry*, EntryKeyHash> filed;
  filed.reserve(relevant.size());
  for (const HistoryEntry* e : relevant) {
    std::string student = e->student_name();
    // Unnamed work is filed under this placeholder and reaches a row only if the roster holds the
    // same text; its assignment still gets a column.
    if (student.empty()) student = NO_STUDENT_NAME;
    // Entries arrive oldest first and each assignment overwrites the last, so a regraded or
    // resubmitted piece shows its latest score.
    filed[EntryKey{std::move(student), assignment_name_of(*e)}] = e;
  }

  const std::vector<CategoryWeight> categories = class_data.weight_categories();
  for (const std::string& student : class_data.students()) {
    StudentRow row;
    row.student = student;
    row.scores.reserve(grid.assignments.size());
    for (const AssignmentDef& column : grid.assignments) {
      auto it = filed.find(EntryKey{student, column.name});
      if (it == filed.end()) {
        // An empty cell keeps the row aligned with the columns, which compute_overall depends on.
        row.scores.emplace_back();
        continue;
      }
      const HistoryEntry& e = *it->second;
      row.scores.push_back(Cell{number_or_zero(e.total_awarded()), number_or_zero(e.total_possible()), e.id()});
    }
    Overall overall = compute_overall(row.scores, grid.assignments, categories);
    row.overall_pct = overall.overall_pct;
    row.category_pct = std::move(overall.category_pct);
    grid.rows.push_back(std::move(row));
  }
  return grid;
}

// The class's metric picks the wording. A letter grade falls back to the bare percentage when the
// scale yields no label, and a grade exactly at the threshold passes.
std::string format_calculated_grade(std::optional<double> pct, const ClassRecord& class_data, const GradeScale& scale) {
  if (!pct) return "None";
  const std::string shown = percent_text(*pct);
  switch (class_data.grading_metric()) {
    case GradingMetric::points: return std::to_string(round_half_even(*pct)) + "/100 points";
    case GradingMetric::letter: {
      const std::string label = percent_to_label(pct, scale);
      return label.empty() ? shown + "%" : label + " (" + shown + "%)";
    }
    case GradingMetric::pass_fail:
      return std::string(*pct >= class_data.pass_threshold() ? "Pass" : "Fail") + " (" + shown + "%)";
    case GradingMetric::percentage: break;
  }
  return shown + "%";
}

TypedNumber read_typed_number(std::string_view typed) {
  const std::string t = text::trim(typed);
  TypedNumber out;
  // Only plain decimal text: no hexadecimal floats.
  if (t.empty() || t.find_first_of("xX") != std::string::npos) return out;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // strtod stops at the first character it can't use, so the whole text must have been consumed:
  // "30%" yields neither a value nor the non_finite mark. Text such as "inf" or "1e999" is
  // consumed whole and is caught by the next check.
  if (end != t.c_str() + t.size()) return out;
  if (!std::isfinite(v)) {
    out.non_finite = true;
    return out;
  }
  out.value = v;
  return out;
}

}  // namespace penrova::gradebook
