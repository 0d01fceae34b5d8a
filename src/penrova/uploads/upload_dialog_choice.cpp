/*
 * Turns the upload dialog's choices into an upload request. dialog_request goes first and stores
 * the class and the corrections choice in the request; complete_from_form then replaces the paper
 * settings with the form's, carrying those two values over.
 */
#include "penrova/uploads/upload_dialog_choice.h"

#include <algorithm>
#include <charconv>

#include "penrova/foundation/text.h"

namespace penrova {

std::string files_to_grade_text(std::size_t files) {
  return std::to_string(files) + " file" + plural_s(files) + " to grade";
}

int pages_per_student_from_text(const std::string& text) {
  const std::string trimmed = text::trim(text);
  int value = 0;
  const char* end = trimmed.data() + trimmed.size();
  const auto [stop, error] = std::from_chars(trimmed.data(), end, value);
  // The whole trimmed text must be a number: "3" gives 3, "3a" and "2.5" give 2, and "0" or "-4"
  // is raised to 1.
  if (trimmed.empty() || error != std::errc() || stop != end) return 2;
  return std::max(1, value);
}

UploadRequest dialog_request(const std::vector<std::filesystem::path>& paths, const UploadDialogChoice& choice) {
  UploadRequest request;
  request.paths = paths;
  request.split_by_student = choice.division == FileDivision::split;
  request.export_requested = choice.spreadsheet;
  request.paper.class_id = choice.class_id;
  request.paper.corrections = choice.corrections;
  // 0 keeps the reader from cutting fixed runs.
  request.pages_per_student =
      choice.division == FileDivision::fixed ? pages_per_student_from_text(choice.pages_per_student_text) : 0;
  return request;
}

void complete_from_form(UploadRequest& request, const CaptureForm& form, const GradingTarget& target) {
  PaperSettings paper = form_paper_settings(form, target);
  paper.class_id = request.paper.class_id;
  paper.class_name.clear();  // loaded from the class's record when the upload starts
  paper.corrections = request.paper.corrections;
  request.paper = std::move(paper);
}

}  // namespace penrova
