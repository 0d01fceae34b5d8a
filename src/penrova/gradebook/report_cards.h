// Student summary report cards in Word: a school letterhead, the student and
// class, the calculated grade, one table per weighted category, the
// uncategorized work and one comment gathered from every graded assignment.
// One student per file, or the whole class in one file, a page per student.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "penrova/docx/docx_writer.h"
#include "penrova/gradebook/student_summary.h"
#include "penrova/storage/config.h"

namespace penrova::gradebook {

/// The report title's colour.
inline constexpr docx::Rgb NAVY{31, 58, 95};

/// Who the reports are printed for: the school details, the class's teacher and term.
struct ReportHeader {
  std::string school_name;
  std::string school_address;  // several lines
  std::string school_year;
  std::string teacher_name;
  std::string term_name;
};
ReportHeader report_header(const AppConfig& config, const ClassRecord& class_data);

/// Appends one student's report (no page break).
void add_student_summary(docx::Document& doc, const ReportHeader& header, const ClassRecord& class_data,
                         const StudentSummary& summary, const GradeScale& scale);

/// Writes one student's report to `out_path` atomically; failures propagate.
void export_student_summary_docx(const ReportHeader& header, const ClassRecord& class_data, const EntryList& entries,
                                 const std::string& student, const GradeScale& scale,
                                 const std::filesystem::path& out_path);

/// Called before each student's report is built: (students done, roster size).
/// The whole-class export is cancelled by throwing from it.
using ReportProgress = std::function<void(std::size_t done, std::size_t total)>;

/// Writes every roster student's report in roster order, a page break after
/// each but the last, to `out_path` atomically; returns how many it holds.
std::size_t export_class_summaries_docx(const ReportHeader& header, const ClassRecord& class_data,
                                        const EntryList& entries, const GradeScale& scale,
                                        const std::filesystem::path& out_path, const ReportProgress& progress = {});

/// "Writing {done + 1} of {total}…" as the export button shows it.
std::string report_progress_text(std::size_t done, std::size_t total);

}  // namespace penrova::gradebook
