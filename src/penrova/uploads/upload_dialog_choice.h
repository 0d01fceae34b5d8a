// What the upload dialog asks, as plain values: the texts that depend on the
// chosen files and the request its choices make.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "penrova/capture/capture_texts.h"
#include "penrova/uploads/upload_request.h"

namespace penrova {

/// The class menu's first value: no class, each paper's class read off its page.
inline constexpr const char* WORK_IT_OUT_LABEL = "Work it out from each page";
inline constexpr const char* DEFAULT_PAGES_PER_STUDENT = "2";

enum class FileDivision { split, fixed, one };

struct UploadDialogChoice {
  FileDivision division = FileDivision::one;
  std::string pages_per_student_text = DEFAULT_PAGES_PER_STUDENT;
  std::optional<std::string> class_id;  // none for WORK_IT_OUT_LABEL
  bool corrections = true;
  bool spreadsheet = false;
};

/// "{n} file{s} to grade"
std::string files_to_grade_text(std::size_t files);
/// A whole number of at least 1; text that is not a whole number gives 2.
int pages_per_student_from_text(const std::string& text);
/// The upload the dialog's "Grade these" starts: its class and corrections
/// are in the request's paper settings, the rest comes from the page's form.
UploadRequest dialog_request(const std::vector<std::filesystem::path>& paths, const UploadDialogChoice& choice);
/// Fills the rest of the paper settings from the page's form and target,
/// keeping the dialog's class and corrections.
void complete_from_form(UploadRequest& request, const CaptureForm& form, const GradingTarget& target);

}  // namespace penrova
