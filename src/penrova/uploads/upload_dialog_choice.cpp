#include "penrova/uploads/upload_dialog_choice.h"

#include <algorithm>
#include <charconv>

#include "penrova/capture/capture_texts.h"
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
  if (trimmed.empty() || error != std::errc() || stop != end) return 2;
  return std::max(1, value);
}

UploadRequest dialog_request(const std::vector<std::filesystem::path>& paths, const UploadDialogChoice& choice) {
  UploadRequest request;
  request.paths = paths;
  request.split_by_student = choice.division == FileDivision::split;
  request.export_requested = choice.spreadsheet;
  request.class_id = choice.class_id;
  request.corrections = choice.corrections;
  request.pages_per_student =
      choice.division == FileDivision::fixed ? pages_per_student_from_text(choice.pages_per_student_text) : 0;
  return request;
}

}  // namespace penrova
