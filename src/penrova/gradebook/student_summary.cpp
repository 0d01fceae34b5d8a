/*
 * Computes one student's summary, the class-wide category breakdown, and the texts and file names
 * that go with them. build_student_summary joins the student's entries to the merged assignment
 * definitions by assignment name, makes one row and one grade cell per definition, and has
 * compute_overall turn the cells into percentages. build_breakdown takes its figures from
 * build_gradebook instead. The text helpers work from the finished values, and the functions share
 * no state.
 */
#include "penrova/gradebook/student_summary.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"

namespace penrova::gradebook {

namespace {

// A value that is neither number nor string, null included, gives empty text.
std::string stored_number_text(const Json& value) {
  if (value.is_number()) return format_json_number(value);
  if (value.is_string()) return value.get<std::string>();
  return {};
}

// Dates are compared as text, so an empty date sorts first. The sort is stable, so assignments
// with equal dates keep the order of the definitions.
void sort_by_date(std::vector<SummaryRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
}

bool ends_a_sentence(const std::string& s) {
  return text::ends_with(s, ".") || text::ends_with(s, "!") || text::ends_with(s, "?") || text::ends_with(s, "\u2026");
}

std::string underscored(const std::string& s) { return text::replace_all(s, " ", "_"); }

}  // namespace

// Rows come from the definitions, not from the entries, so a student with no work still gets a row
// per assignment, with no awarded total, comment or entry id.
StudentSummary build_student_summary(const ClassRecord& class_data, const EntryList& entries,
                                     const std::string& student) {
  const EntryList relevant = relevant_entries(class_data, entries);
  std::unordered_map<std::string, const HistoryEntry*> kept;  // assignment name -> latest entry
  // Each match overwrites the one before, so the last entry in the order of relevant_entries
  // stands for the assignment.
  for (const HistoryEntry* e : relevant)
    if (e->student_name() == student) kept[assignment_name_of(*e)] = e;

  const std::vector<AssignmentDef> defs = merged_assignment_defs(class_data, entries);
  const std::vector<CategoryWeight> categories = class_data.weight_categories();
  // Runs parallel to defs: each pass of the loop below must add exactly one cell, an empty one
  // where there is no entry, or grades would line up with the wrong assignments.
  std::vector<std::optional<Cell>> cells;
  cells.reserve(defs.size());
  StudentSummary out;
  out.student = student;
  for (const CategoryWeight& c : categories) {
    // A category name listed twice gets one block, with the weight of its first listing.
    if (std::any_of(out.categories.begin(), out.categories.end(), [&](const auto& b) { return b.name == c.name; }))
      continue;
    out.categories.push_back(SummaryCategory{c.name, c.weight_pct, std::nullopt, {}});
  }
  for (const AssignmentDef& def : defs) {
    SummaryRow row{def.date, def.name, def.max_points, def.max_points_text, def.weight_multiplier, {}, {}, {}};
    auto it = kept.find(def.name);
    if (it == kept.end()) {
      cells.emplace_back();
    } else {
      const HistoryEntry& e = *it->second;
      cells.push_back(Cell{json_to_double(e.total_awarded(), 0.0), json_to_double(e.total_possible(), 0.0), e.id()});
      row.awarded = stored_number_text(e.total_awarded());
      row.comment = e.result().overall_feedback();
      row.entry_id = e.id();
    }
    // An empty category name, or one the class does not list, finds no block and sends the row to
    // the uncategorized work.
    auto block = std::find_if(out.categories.begin(), out.categories.end(), [&](const auto& b) {
      return !def.weight_category.empty() && b.name == def.weight_category;
    });
    if (block == out.categories.end()) {
      out.uncategorized.push_back(std::move(row));
    } else {
      block->assignments.push_back(std::move(row));
    }
  }
  const Overall overall = compute_overall(cells, defs, categories);
  out.overall_pct = overall.overall_pct;
  for (SummaryCategory& block : out.categories) {
    for (const auto& [name, pct] : overall.category_pct)
      if (name == block.name) block.pct = pct;
    sort_by_date(block.assignments);
  }
  // Has to wait until all rows are placed. The overall percentage is already computed from the
  // full category list, so this changes only which blocks are shown.
  std::erase_if(out.categories, [](const SummaryCategory& b) { return b.assignments.empty(); });
  sort_by_date(out.uncategorized);
  return out;
}

std::string weight_text(const SummaryRow& row, const std::string& unit) {
  std::string out;
  // Zero max points count as none. The stored text is preferred over the number, so "20.0" prints
  // as "20.0" and is not reformatted.
  if (row.max_points != 0.0)
    out = (row.max_points_text.empty() ? format_real(row.max_points) : row.max_points_text) + " " + unit;
  if (row.weight_multiplier != 1.0) out += " (" + format_short(row.weight_multiplier) + "x)";
  return out;
}

// A percentage of 0 is still a figure; "No Grades" appears only when pct holds no value.
std::string category_heading(std::size_t i, const SummaryCategory& block) {
  return std::to_string(i) + " " + block.name + " (" + (block.pct ? format_real(*block.pct) + "%" : "No Grades") + ")";
}

std::string build_overall_comment(const StudentSummary& summary) {
  std::vector<std::string> lines;
  std::unordered_set<std::string> used;
  auto take = [&](const SummaryRow& row) {
    std::string comment = text::trim(row.comment);
    // The repeat test uses the trimmed text before a full stop is added. " Well done " on Quiz 1
    // and "Well done" on Quiz 2 give the single line "Quiz 1: Well done."
    if (comment.empty() || !used.insert(comment).second) return;
    if (!ends_a_sentence(comment)) comment += ".";
    lines.push_back(row.name + ": " + comment);
  };
  for (const SummaryCategory& block : summary.categories)
    for (const SummaryRow& row : block.assignments) take(row);
  for (const SummaryRow& row : summary.uncategorized) take(row);
  return text::join(lines, "\n");
}

Breakdown build_breakdown(const ClassRecord& class_data, const EntryList& entries) {
  Breakdown out;
  for (const CategoryWeight& c : class_data.weight_categories()) out.categories.push_back(c.name);
  Grid grid = build_gradebook(class_data, entries);
  // Only the student's name is moved out of the grid row; its percentages are still read below.
  for (StudentRow& row : grid.rows) {
    BreakdownRow shown{std::move(row.student), {}, row.overall_pct};
    for (const std::string& category : out.categories) {
      auto it = std::find_if(row.category_pct.begin(), row.category_pct.end(),
                             [&](const auto& c) { return c.first == category; });
      shown.cells.push_back(it == row.category_pct.end() ? std::string(NO_FIGURE) : format_real(it->second) + "%");
    }
    out.rows.push_back(std::move(shown));
  }
  return out;
}

std::string breakdown_summary_line(std::size_t students) {
  return std::to_string(students) + " students  \u00b7  final class breakdown by weight category";
}

std::string student_summary_file_name(const std::string& student) { return underscored(student + "_summary.docx"); }

std::string class_summaries_file_name(const std::string& class_name) {
  // The name is completed before spaces are replaced: "Class 7 B" gives
  // "Class_7_B_student_summaries.docx", and an empty class name gives
  // "class_student_summaries.docx".
  return underscored((class_name.empty() ? std::string("class") : class_name) + "_student_summaries.docx");
}

}  // namespace penrova::gradebook
