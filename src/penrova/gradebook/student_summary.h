// One student's standing in a class: the category breakdown table of the
// whole class and one student's full breakdown, as the gradebook views show
// them and the printed student summary lays them out. Pure functions of
// the class record and the history they are given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "penrova/gradebook/gradebook.h"

namespace penrova::gradebook {

/// What a table cell shows when there is no figure.
inline constexpr const char* NO_FIGURE = "\u2014";

struct SummaryRow {
  std::string date;
  std::string name;
  double max_points = 0.0;
  std::string max_points_text;  // as stored
  double weight_multiplier = DEFAULT_WEIGHT_MULTIPLIER;
  std::string awarded;  // the entry's total as stored; empty without an entry or a total
  std::string comment;  // the entry's overall feedback
  std::optional<std::string> entry_id;
};

struct SummaryCategory {
  std::string name;
  double weight_pct = 0.0;
  std::optional<double> pct;
  std::vector<SummaryRow> assignments;  // by date text, ascending
};

struct StudentSummary {
  std::string student;
  std::optional<double> overall_pct;
  std::vector<SummaryCategory> categories;  // class order; only categories with an assignment
  std::vector<SummaryRow> uncategorized;    // by date text, ascending
};

StudentSummary build_student_summary(const ClassRecord& class_data, const EntryList& entries,
                                     const std::string& student);

/// "{max} {unit}" when the row has max points (printed as stored), then
/// " ({m}x)" when the multiplier is not 1; "" when neither applies.
std::string weight_text(const SummaryRow& row, const std::string& unit);

/// "{i} {name} ({pct}%)" or "{i} {name} (No Grades)", i counting from 1.
std::string category_heading(std::size_t i, const SummaryCategory& block);

/// The comment lines "{assignment}: {comment}", each comment trimmed, ended
/// with a full stop when it ends without a mark, and used once (the first
/// assignment it came with keeps it), joined by line feeds.
std::string build_overall_comment(const StudentSummary& summary);

/// The category breakdown of the whole class: per roster student, per class
/// category (in the class's order), "{pct}%" or "—", whatever the metric.
struct BreakdownRow {
  std::string student;
  std::vector<std::string> cells;
  std::optional<double> overall_pct;
};
struct Breakdown {
  std::vector<std::string> categories;
  std::vector<BreakdownRow> rows;
};
Breakdown build_breakdown(const ClassRecord& class_data, const EntryList& entries);

/// "{s} students  ·  final class breakdown by weight category"
std::string breakdown_summary_line(std::size_t students);

/// "{student}_summary.docx" and "{class}_student_summaries.docx", spaces as underscores.
std::string student_summary_file_name(const std::string& student);
std::string class_summaries_file_name(const std::string& class_name);

}  // namespace penrova::gradebook
