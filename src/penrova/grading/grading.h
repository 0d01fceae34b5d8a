// The one entry point through which a paper is graded: page images or a
// given text, against a rubric or an answer key.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "penrova/ai/model_client.h"
#include "penrova/foundation/json_io.h"
#include "penrova/storage/answer_key.h"
#include "penrova/storage/grading_result.h"
#include "penrova/storage/rubric.h"

namespace penrova {

// Grading yields a GradingResult (storage/grading_result.h) started from the
// model's reply, so any further member the model sent is kept.

inline constexpr int DIRECT_GRADING_BUDGET = 16000;

struct GradeImagesArgs {
  std::vector<std::filesystem::path> image_paths;
  std::optional<Rubric> rubric;
  std::string api_key;
  std::string model = DEFAULT_MODEL;
  std::string student_name;
  bool handwritten_only = false;
  std::optional<AnswerKey> answer_key;
  std::optional<std::string> transcription;
  bool corrections = true;
};

/// Grades one paper. Raises GradingError (PermanentGradingError for a request
/// that can never succeed as it stands).
GradingResult grade_images(const GradeImagesArgs& args);

/// The prompt of the single vision call that reads and marks all pages at once.
std::string direct_grading_prompt(const Rubric& rubric, std::size_t page_count, const std::string& student_name,
                                  bool handwritten_only, bool corrections);

/// Marks all pages of a paper in one vision call against a rubric (floor applied).
GradingResult grade_pages_directly(const std::vector<std::filesystem::path>& image_paths, const Rubric& rubric,
                                   const std::string& api_key, const std::string& model,
                                   const std::string& student_name, bool handwritten_only, bool corrections);

}  // namespace penrova
