/*
 * Reads and writes the paper details shared by queue items and history entries, straight from the
 * wrapped JSON document. Getters supply a default for a member that is absent, and setters change
 * the document in place, so there is no second copy to keep in step. The setters index doc_
 * without a check, which relies on it being an object, as both constructors make it.
 */
#include "penrova/storage/paper_record.h"

#include "penrova/storage/store_common.h"

namespace penrova {

namespace {
constexpr const char* STUDENT_NAME = "student_name";
constexpr const char* CLASS_ID = "class_id";
constexpr const char* CLASS_NAME = "class_name";
constexpr const char* ASSIGNMENT_NAME = "assignment_name";
constexpr const char* WEIGHT_CATEGORY = "weight_category";
constexpr const char* CORRECTIONS = "corrections";
constexpr const char* TRANSCRIPTION_EDITED_BY_TEACHER = "transcription_edited_by_teacher";
}  // namespace

std::vector<std::string> PaperRecord::pages() const { return store_detail::record_pages(doc_); }

std::string PaperRecord::student_name() const { return json_text_member(doc_, STUDENT_NAME); }
void PaperRecord::set_student_name(const std::string& name) { doc_[STUDENT_NAME] = name; }
std::optional<std::string> PaperRecord::class_id() const { return store_detail::optional_text(doc_, CLASS_ID); }
// No class is stored as an explicit null; the member is kept, not erased, and class_id() reads it
// back as nullopt.
void PaperRecord::set_class_id(const std::optional<std::string>& id) { doc_[CLASS_ID] = id ? Json(*id) : Json(); }
std::string PaperRecord::class_name() const { return json_text_member(doc_, CLASS_NAME); }
void PaperRecord::set_class_name(const std::string& name) { doc_[CLASS_NAME] = name; }
std::string PaperRecord::assignment_name() const { return json_text_member(doc_, ASSIGNMENT_NAME); }
void PaperRecord::set_assignment_name(const std::string& name) { doc_[ASSIGNMENT_NAME] = name; }
std::string PaperRecord::weight_category() const { return json_text_member(doc_, WEIGHT_CATEGORY); }
void PaperRecord::set_weight_category(const std::string& category) { doc_[WEIGHT_CATEGORY] = category; }
// Absent means on, so turning corrections off has to be stored as false; removing the member would
// turn them on again.
bool PaperRecord::corrections() const { return json_bool_member(doc_, CORRECTIONS, true); }
void PaperRecord::set_corrections(bool on) { doc_[CORRECTIONS] = on; }
bool PaperRecord::transcription_edited_by_teacher() const {
  return json_bool_member(doc_, TRANSCRIPTION_EDITED_BY_TEACHER, false);
}
void PaperRecord::set_transcription_edited_by_teacher(bool on) {
  if (on) {
    doc_[TRANSCRIPTION_EDITED_BY_TEACHER] = true;
  } else {
    // Absent already reads as false, so clearing the mark removes the member. Erasing one that is
    // not there does nothing.
    doc_.erase(TRANSCRIPTION_EDITED_BY_TEACHER);
  }
}

}  // namespace penrova
