#include "penrova/reports/student_work.h"

#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/clock.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/platform.h"
#include "penrova/foundation/safe_name.h"
#include "penrova/foundation/text.h"
#include "penrova/grading/name_match.h"
#include "penrova/reports/report_export.h"
#include "penrova/storage/config.h"
#include "penrova/storage/history_entry.h"

namespace penrova {

namespace fs = std::filesystem;

std::string class_folder_part(const std::string& class_id, const std::string& class_name) {
  if (class_id.empty() && class_name.empty()) return UNASSIGNED_CLASS_PART;
  // The whole part goes through the rule again so an odd id can never add a
  // path separator or push the name past the length limit.
  return safe_filename_part(safe_filename_part(class_name) + "_" + class_id);
}

std::string student_folder_part(const std::string& student_name) {
  return text::trim(student_name).empty() ? "unknown_student" : safe_filename_part(student_name);
}

std::string assignment_folder_part(const std::string& assignment_name) {
  return text::trim(assignment_name).empty() ? "assignment" : safe_filename_part(assignment_name);
}

namespace {

/// {tree}/{class part}/{leaf}/ in the application directory, created on demand.
fs::path work_folder(const char* tree, const std::string& class_id, const std::string& class_name,
                     const std::string& leaf) {
  fs::path folder = get_app_dir() / tree / utf8_to_path(class_folder_part(class_id, class_name)) / utf8_to_path(leaf);
  fs::create_directories(folder);
  return folder;
}

}  // namespace

fs::path get_student_folder(const std::string& class_id, const std::string& class_name,
                            const std::string& student_name) {
  return work_folder("student_work", class_id, class_name, student_folder_part(student_name));
}

fs::path get_assignment_folder(const std::string& class_id, const std::string& class_name,
                               const std::string& assignment_name) {
  return work_folder("teacher_work", class_id, class_name, assignment_folder_part(assignment_name));
}

std::string report_base_name(const std::string& student_name, const std::string& class_name,
                             const std::string& assignment_name, const std::string& timestamp) {
  std::vector<std::string> words;
  const std::string english = extract_english_name(student_name);
  words.push_back(english.empty() ? "unknown_student" : safe_filename_part(english));
  if (!class_name.empty()) words.push_back(safe_filename_part(class_name));
  words.push_back(assignment_name.empty() ? "assignment" : safe_filename_part(assignment_name));
  // Without a timestamp, today's date: the date part of the local ISO time.
  const std::string stamp = timestamp.empty() ? clock::iso_now() : timestamp;
  words.push_back(safe_filename_part(stamp.substr(0, stamp.find('T'))));
  return safe_filename_part(text::join(words, " "));
}

FiledCopy save_student_work_copy(const std::string& class_id, const std::string& class_name,
                                 const std::string& student_name, const std::vector<fs::path>& image_paths,
                                 const std::string& transcription, const std::string& assignment_name,
                                 const std::string& timestamp, const std::optional<GradingResult>& result,
                                 const std::string& rubric_name, const GradeScale& grade_scale,
                                 bool transcription_edited_by_teacher) {
  const fs::path folder = get_student_folder(class_id, class_name, student_name);
  const std::string base = report_base_name(student_name, class_name, assignment_name, timestamp);
  const fs::path report_path = folder / utf8_to_path(base + ".docx");

  GradingResult result_copy = result.value_or(GradingResult());
  if (!result_copy.has_transcription()) result_copy.set_transcription(transcription);
  std::vector<std::string> pages;
  for (const fs::path& p : image_paths) pages.push_back(path_to_utf8(p));
  HistoryEntry record;
  record.set_student_name(student_name);
  record.set_rubric_name(rubric_name);
  record.set_class_name(class_name);
  record.set_assignment_name(assignment_name);
  record.set_timestamp(timestamp);
  record.set_pages(pages);
  record.set_result(result_copy);
  record.set_transcription_edited_by_teacher(transcription_edited_by_teacher);

  try {
    export_history_entry_docx(record, grade_scale, report_path);
  } catch (const std::exception& e) {
    // The grade is already stored; keep at least the student's words on file.
    const std::string report_failure = e.what();
    if (transcription.empty()) return {{}, report_failure};
    const fs::path text_path = folder / utf8_to_path(base + "_transcription.txt");
    try {
      write_file_atomic(text_path, transcription);
    } catch (const std::exception& fallback) {
      throw ReportNotFiled(report_failure, fallback.what());
    }
    return {text_path, report_failure};
  }

  try {
    const fs::path copy_path =
        get_assignment_folder(class_id, class_name, assignment_name) / utf8_to_path(base + ".docx");
    write_file_atomic(copy_path, read_file(report_path));
    platform::copy_modification_time(report_path, copy_path);
  } catch (const std::exception&) {
    // The assignment folder holds convenience copies only; the student's
    // report is filed, so a failed copy changes nothing for the teacher.
  }
  return {report_path, {}};
}

FiledCopy save_student_work_copy(const WorkCopyArgs& a) {
  return save_student_work_copy(a.class_id, a.class_name, a.student_name, a.image_paths, a.transcription,
                                a.assignment_name, a.timestamp, a.result, a.rubric_name, a.grade_scale,
                                a.transcription_edited_by_teacher);
}

}  // namespace penrova
