/*
 * Builds the Gradebook page's wording from names and counts that the caller has already worked
 * out. The functions keep no state and change nothing; a question only describes a deletion, which
 * is carried out elsewhere. Warnings about what would be lost or kept are mostly added only when
 * their count is above zero, so deleting something empty asks a short question.
 */
#include "penrova/gradebook/page_texts.h"

#include <vector>

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"
#include "penrova/reports/format_date.h"

namespace penrova::gradebook {

std::string class_count_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " class" : " classes"); }
std::string student_count_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " student" : " students"); }

std::string delete_level_question(const std::string& name, std::size_t classes) {
  std::string text = "Delete \"" + name + "\"?";
  if (classes > 0)
    text += " This also deletes its " + std::to_string(classes) +
            " class(es) and their rosters/settings \u2014 grades already recorded in History are kept.";
  return text;
}

// Unlike the other questions, this one gives its count and warning even for an empty roster, since
// weight categories and assignments are lost as well.
std::string delete_class_question(const std::string& name, std::size_t students) {
  return "Delete \"" + name + "\" and its " + student_count_text(students) +
         "?\n\nGrades already recorded in History are kept, but this class's roster, weight categories and "
         "assignments will be gone.";
}

std::string remove_student_question(const std::string& student, const std::string& class_name, int graded) {
  std::string text = "Remove " + student + " from " + (class_name.empty() ? "this class" : class_name) + "?";
  // The count is signed, so this test also keeps a negative one from reaching the unsigned cast
  // below.
  if (graded > 0)
    text += "\n\n" + std::to_string(graded) + " graded submission" + plural_s(static_cast<std::size_t>(graded)) +
            " of theirs will stay in History and in their student folder \u2014 only the roster entry is removed.";
  return text;
}

std::string delete_column_question(const std::string& name, std::size_t scores) {
  std::string text = "Delete \"" + name + "\"?";
  if (scores > 0)
    text += " This permanently deletes " + std::to_string(scores) + " recorded score" + plural_s(scores) +
            " for it across the class \u2014 this can't be undone.";
  return text;
}

std::string grid_summary_line(std::size_t students, std::size_t assignments) {
  std::string line = std::to_string(students) + " students  \u00b7  " + std::to_string(assignments) + " assignments";
  // Exactly six assignments add no note; seven do. The first part of the line gives the full
  // count, not the number of columns shown.
  if (assignments > MAX_VISIBLE_ASSIGNMENTS)
    line += "  \u00b7  showing the " + std::to_string(MAX_VISIBLE_ASSIGNMENTS) + " most recent of " +
            std::to_string(assignments) +
            " assignments \u2014 the Category Breakdown / Student Summary views and exports cover the full history "
            "regardless";
  return line;
}

// A part is left out when its value says nothing: zero points, a multiplier of 1.0 or an empty
// date. A column with 50 points, multiplier 1.0 and no date shows only its points, and one with
// none of the three gives an empty string.
std::string column_details(const AssignmentDef& column) {
  std::vector<std::string> parts;
  if (column.max_points != 0.0) parts.push_back(format_short(column.max_points) + " pts");
  if (column.weight_multiplier != 1.0) parts.push_back(format_short(column.weight_multiplier) + "x");
  if (!column.date.empty()) parts.push_back(format_date(column.date));
  return text::join(parts, "  \u00b7  ");
}

std::string curve_applied_text(double amount, int changed, const std::string& name) {
  return "Added " + format_short(amount) + " point(s) to " + std::to_string(changed) + " student score" +
         plural_s(static_cast<std::size_t>(changed)) + " on \"" + name + "\".";
}

// Spaces are replaced after the name is joined, so those inside both names change too: "Math 7"
// and "Unit 1" give "Math_7_Unit_1_corrections.docx". An empty class name becomes "class".
std::string corrections_file_name(const std::string& class_name, const std::string& assignment) {
  return text::replace_all(
      (class_name.empty() ? std::string("class") : class_name) + "_" + assignment + "_corrections.docx", " ", "_");
}

}  // namespace penrova::gradebook
