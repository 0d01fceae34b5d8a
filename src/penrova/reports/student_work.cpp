#include "penrova/reports/student_work.h"

#include <system_error>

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

std::string filed_report_base(const fs::path& folder, const std::string& base, const std::string& timestamp) {
  const std::string stamp = timestamp.empty() ? clock::iso_now() : timestamp;
  const std::string date = safe_filename_part(stamp.substr(0, stamp.find('T')));
  // A name that kept its date names one paper on one day: filing it again
  // replaces its report. A name cut before its date could be another day's.
  if (base.ends_with(date)) return base;
  std::string candidate = base;
  std::error_code ec;
  for (int n = 2; fs::exists(folder / utf8_to_path(candidate + ".docx"), ec); ++n)
    candidate = base + " (" + std::to_string(n) + ")";
  return candidate;
}

FiledCopy save_student_work_copy(const HistoryEntry& entry, const GradeScale& grade_scale) {
  const std::string class_id = entry.class_id().value_or("");
  const std::string class_name = entry.class_name();
  const std::string student_name = entry.student_name();
  const std::string assignment_name = entry.assignment_name();
  const fs::path folder = get_student_folder(class_id, class_name, student_name);
  const std::string base = filed_report_base(
      folder, report_base_name(student_name, class_name, assignment_name, entry.timestamp()), entry.timestamp());
  const fs::path report_path = folder / utf8_to_path(base + ".docx");
  const std::string transcription = entry.result().transcription();
  const fs::path text_path = folder / utf8_to_path(base + "_transcription.txt");

  // Built once: the same bytes are the student's report and the assignment
  // folder's copy, so the copy needs no reading back.
  std::string report;
  try {
    report = history_entry_docx_bytes(entry, grade_scale);
    write_file_atomic(report_path, report);
  } catch (const std::exception& e) {
    // The grade is already stored; keep at least the student's words on file.
    const std::string report_failure = e.what();
    if (transcription.empty()) return {{}, report_failure};
    try {
      write_file_atomic(text_path, transcription);
    } catch (const std::exception& fallback) {
      throw ReportNotFiled(report_failure, fallback.what());
    }
    return {text_path, report_failure};
  }
  // The report holds the transcription: a stand-in kept when an earlier try
  // could not write the report (a full disk) would only sit beside it.
  std::error_code no_stand_in;
  fs::remove(text_path, no_stand_in);

  try {
    const fs::path copy_path =
        get_assignment_folder(class_id, class_name, assignment_name) / utf8_to_path(base + ".docx");
    write_file_atomic(copy_path, report);
    platform::copy_modification_time(report_path, copy_path);
  } catch (const std::exception&) {
    // The assignment folder holds convenience copies only; the student's
    // report is filed, so a failed copy changes nothing for the teacher.
  }
  return {report_path, {}};
}

}  // namespace penrova
