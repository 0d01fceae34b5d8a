// Student work folders: every graded paper is filed as a Word report under
// student_work/{class}/{student}/ and copied to teacher_work/{class}/{assignment}/.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/json_io.h"
#include "penrova/storage/grade_scale.h"
#include "penrova/storage/history_entry.h"

namespace penrova {

/// Class folder name of a paper with neither a class id nor a class name.
inline constexpr const char* UNASSIGNED_CLASS_PART = "_no class assigned";

/// "{safe class name}_{class id}", or UNASSIGNED_CLASS_PART. A null class id
/// is passed as empty text.
std::string class_folder_part(const std::string& class_id, const std::string& class_name);
/// The safe student name, "unknown_student" when empty.
std::string student_folder_part(const std::string& student_name);
/// The safe assignment name, "assignment" when empty.
std::string assignment_folder_part(const std::string& assignment_name);

/// student_work/{class part}/{student part}/, created on demand; throws
/// std::filesystem::filesystem_error when it cannot be created.
std::filesystem::path get_student_folder(const std::string& class_id, const std::string& class_name,
                                         const std::string& student_name);
/// teacher_work/{class part}/{assignment part}/, created on demand.
std::filesystem::path get_assignment_folder(const std::string& class_id, const std::string& class_name,
                                            const std::string& assignment_name);

/// "{English name} {class} {assignment} {YYYY-MM-DD}", safe as a file name
/// (the date is the timestamp's, or today's when the timestamp is empty).
std::string report_base_name(const std::string& student_name, const std::string& class_name,
                             const std::string& assignment_name, const std::string& timestamp);

/// The base name a report is filed under in `folder`: `base` itself while it
/// ends with the paper's date; a base cut before its date that is already
/// taken gets " (2)", " (3)"…, so one day's report never replaces another's.
std::string filed_report_base(const std::filesystem::path& folder, const std::string& base,
                              const std::string& timestamp);

/// What filing one paper wrote.
struct FiledCopy {
  /// The report, or the transcription written in its place; empty when the
  /// report failed and there was no transcription to keep.
  std::filesystem::path path;
  /// Why the Word report could not be written; empty when it was.
  std::string report_failure;
};

/// Raised when neither the report nor the transcription in its place could
/// be written; carries why the report failed.
class ReportNotFiled : public FileError {
 public:
  ReportNotFiled(const std::string& report_failure, const std::string& fallback_failure)
      : FileError(fallback_failure), report_failure_(report_failure) {}
  const std::string& report_failure() const { return report_failure_; }

 private:
  std::string report_failure_;
};

/// Files one graded paper, the History entry it was stored as: writes its
/// report to {student folder}/{base}.docx (folders and name from the entry's
/// class, student, assignment and timestamp) and copies it to the assignment
/// folder (a failed copy is ignored). When the report cannot be written, a
/// non-empty transcription (the result's) alone goes to
/// {student folder}/{base}_transcription.txt. Throws when the student folder
/// cannot be created, and ReportNotFiled when the transcription could not be
/// written either, so the caller can tell the teacher.
FiledCopy save_student_work_copy(const HistoryEntry& entry, const GradeScale& grade_scale);

}  // namespace penrova
