/*
 * Maps one queued file job to and from its JSON object. Getters read the document on each call and
 * fall back to a default for members they cannot use, while setters write straight into it, so no
 * second copy of the state has to be kept in step. Statuses and split modes are stored as words,
 * and the same word functions serve both writing and reading. The dialog's choices travel as one
 * settings struct.
 */
#include "penrova/storage/file_job.h"

#include <algorithm>

#include "penrova/storage/store_common.h"

namespace penrova {

namespace {

constexpr const char* ID = "id";
constexpr const char* PATH = "path";
constexpr const char* FILE_NAME = "file_name";
constexpr const char* STATUS = "status";
constexpr const char* NOTE = "note";
constexpr const char* EXPORT_PATH = "export_path";
constexpr const char* GRADED = "graded";
constexpr const char* FAILED = "failed";
constexpr const char* ADDED_AT = "added_at";
constexpr const char* CLASS_ID = "class_id";
constexpr const char* CLASS_LABEL = "class_label";
constexpr const char* WEIGHT_CATEGORY = "weight_category";
constexpr const char* SPLIT = "split";
constexpr const char* PAGES_PER_STUDENT = "pages_per_student";
constexpr const char* CORRECTIONS = "corrections";
constexpr const char* HANDWRITTEN_ONLY = "handwritten_only";
constexpr const char* SKIP_GRADEBOOK = "skip_gradebook";
constexpr const char* RUBRIC_ID = "rubric_id";
constexpr const char* ANSWER_KEY_ID = "answer_key_id";
constexpr const char* TARGET_NAME = "target_name";
constexpr const char* BATCH_ID = "batch_id";

// Reading a stored word searches these lists. A new enumerator needs an entry here as well as a
// case in its word function, or its stored word reads back as the default.
constexpr FileJobStatus ALL_STATUSES[] = {FileJobStatus::waiting, FileJobStatus::running, FileJobStatus::done,
                                          FileJobStatus::error};
constexpr FileJobSplit ALL_SPLITS[] = {FileJobSplit::fixed, FileJobSplit::split, FileJobSplit::one};

// A fractional number loses its fraction, so 2.9 reads as 2. Numeric text such as "3" is not
// converted and gives the fallback.
int int_member(const Json& doc, const char* key, int fallback) {
  const Json& value = json_member(doc, key);
  if (value.is_number_integer()) return value.get<int>();
  if (value.is_number_float()) return static_cast<int>(value.get<double>());
  return fallback;
}

// No value is stored as null instead of being left out, so the member keeps its place in the
// document.
Json optional_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

}  // namespace

std::string_view file_job_status_text(FileJobStatus status) {
  switch (status) {
    case FileJobStatus::waiting: return "waiting";
    case FileJobStatus::running: return "running";
    case FileJobStatus::done: return "done";
    case FileJobStatus::error: return "error";
  }
  // Reached only by a value outside the enumerators; it gives the same word that unknown text
  // reads back as.
  return "waiting";
}

std::string_view file_job_split_text(FileJobSplit split) {
  switch (split) {
    case FileJobSplit::fixed: return "fixed";
    case FileJobSplit::split: return "split";
    case FileJobSplit::one: return "one";
  }
  return "fixed";
}

// Replacing a non-object with an empty object lets the setters add members by key whatever was
// stored.
FileJob::FileJob(Json document) : JsonRecord(document.is_object() ? std::move(document) : Json::object()) {}

FileJob FileJob::queued(const std::string& id, const std::string& path, const std::string& file_name,
                        const std::string& added_at, const FileJobSettings& settings) {
  // Every member in its stored order: the setters below write in place.
  FileJob job;
  // The order of these calls is the member order of a new job, so moving one changes the layout of
  // the file. The batch id is not among them: it is added when set_batch_id is first called.
  job.member(ID) = id;
  job.member(PATH) = path;
  job.member(FILE_NAME) = file_name;
  job.set_status(FileJobStatus::waiting);
  job.set_note("");
  job.set_export_path("");
  job.set_counts(0, 0);
  job.member(ADDED_AT) = added_at;
  job.set_settings(settings);
  return job;
}

std::string FileJob::path() const { return json_text_member(doc_, PATH); }
std::string FileJob::file_name() const { return json_text_member(doc_, FILE_NAME); }

FileJobStatus FileJob::status() const {
  const std::string word = json_text_member(doc_, STATUS);
  for (FileJobStatus status : ALL_STATUSES)
    if (file_job_status_text(status) == word) return status;
  // A missing status or a word such as "paused" matches nothing above and ends here.
  return FileJobStatus::waiting;
}
void FileJob::set_status(FileJobStatus status) { member(STATUS) = file_job_status_text(status); }
std::string FileJob::note() const { return json_text_member(doc_, NOTE); }
void FileJob::set_note(const std::string& note) { member(NOTE) = note; }
std::string FileJob::export_path() const { return json_text_member(doc_, EXPORT_PATH); }
void FileJob::set_export_path(const std::string& path) { member(EXPORT_PATH) = path; }
int FileJob::graded() const { return int_member(doc_, GRADED, 0); }
int FileJob::failed() const { return int_member(doc_, FAILED, 0); }
// Both counts are replaced together; these are totals, not amounts to add.
void FileJob::set_counts(int graded, int failed) {
  member(GRADED) = graded;
  member(FAILED) = failed;
}
std::string FileJob::added_at() const { return json_text_member(doc_, ADDED_AT); }

FileJobSettings FileJob::settings() const {
  FileJobSettings s;
  s.class_id = store_detail::optional_text(doc_, CLASS_ID);
  s.class_label = json_text_member(doc_, CLASS_LABEL);
  s.weight_category = json_text_member(doc_, WEIGHT_CATEGORY);
  const std::string split = json_text_member(doc_, SPLIT);
  // An unknown word leaves the struct's own default, fixed, in place.
  for (FileJobSplit candidate : ALL_SPLITS)
    if (file_job_split_text(candidate) == split) s.split = candidate;
  // An absent count gives 2, while a stored 0 or -4 is raised to 1, so callers can rely on at
  // least one page per paper.
  s.pages_per_student = std::max(1, int_member(doc_, PAGES_PER_STUDENT, FILE_JOB_PAGES_PER_STUDENT));
  s.corrections = json_bool_member(doc_, CORRECTIONS, false);
  // The one flag here that defaults to true: a job without this member is treated as handwritten
  // only.
  s.handwritten_only = json_bool_member(doc_, HANDWRITTEN_ONLY, true);
  s.skip_gradebook = json_bool_member(doc_, SKIP_GRADEBOOK, false);
  s.rubric_id = store_detail::optional_text(doc_, RUBRIC_ID);
  s.answer_key_id = store_detail::optional_text(doc_, ANSWER_KEY_ID);
  s.target_name = json_text_member(doc_, TARGET_NAME);
  return s;
}

// Overwrites only the members the dialog owns; status, note, counts and batch id keep their
// values.
void FileJob::set_settings(const FileJobSettings& s) {
  member(CLASS_ID) = optional_json(s.class_id);
  member(CLASS_LABEL) = s.class_label;
  member(WEIGHT_CATEGORY) = s.weight_category;
  member(SPLIT) = file_job_split_text(s.split);
  // The same lower limit as in settings(), so a count of 0 is already stored as 1.
  member(PAGES_PER_STUDENT) = std::max(1, s.pages_per_student);
  member(CORRECTIONS) = s.corrections;
  member(HANDWRITTEN_ONLY) = s.handwritten_only;
  member(SKIP_GRADEBOOK) = s.skip_gradebook;
  member(RUBRIC_ID) = optional_json(s.rubric_id);
  member(ANSWER_KEY_ID) = optional_json(s.answer_key_id);
  member(TARGET_NAME) = s.target_name;
}

std::string FileJob::batch_id() const { return json_text_member(doc_, BATCH_ID); }
void FileJob::set_batch_id(const std::string& id) { member(BATCH_ID) = id; }

}  // namespace penrova
