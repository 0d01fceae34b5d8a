// The words the Gradebook page shows: card counts, questions, the grid's
// summary line and column details. Kept here so tests read them without a screen.
#pragma once

#include <cstddef>
#include <string>

#include "penrova/storage/class_record.h"

namespace penrova::gradebook {

inline constexpr std::size_t MAX_VISIBLE_ASSIGNMENTS = 6;

/// "1 class", "2 classes"; "1 student", "3 students".
std::string class_count_text(std::size_t n);
std::string student_count_text(std::size_t n);

std::string delete_level_question(const std::string& name, std::size_t classes);
std::string delete_class_question(const std::string& name, std::size_t students);
std::string remove_student_question(const std::string& student, const std::string& class_name, int graded);
std::string delete_column_question(const std::string& name, std::size_t scores);

/// "{s} students  ·  {n} assignments", with the note on the hidden columns past six.
std::string grid_summary_line(std::size_t students, std::size_t assignments);

/// "{max} pts  ·  {m}x  ·  {date}", each part only when it applies.
std::string column_details(const AssignmentDef& column);

/// "Added {amount} point(s) to {n} student score{s} on "{name}"."
std::string curve_applied_text(double amount, int changed, const std::string& name);

/// "{class}_{assignment}_corrections.docx" with spaces as underscores.
std::string corrections_file_name(const std::string& class_name, const std::string& assignment);

}  // namespace penrova::gradebook
