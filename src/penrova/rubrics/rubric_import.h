// The offline rubric reader: a teacher's Word rubric turned into a name and
// criteria without the AI service, tables first and then lines of text.
// Points that could not be read are guessed or set to 10, and say so.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "penrova/docx/docx_reader.h"
#include "penrova/docx/import_helpers.h"
#include "penrova/foundation/failure.h"
#include "penrova/rubrics/rubric_draft.h"

namespace penrova {

/// Why a Word rubric could not be read; what() is shown to the teacher.
class RubricImportError : public Failure {
 public:
  explicit RubricImportError(const std::string& message) : Failure(FailureKind::failed, message) {}
};

/// Lower-case fragments that mark a header cell as the column of names,
/// descriptions or points.
extern const std::vector<std::string> NAME_HEADER_HINTS;
extern const std::vector<std::string> DESC_HEADER_HINTS;
extern const std::vector<std::string> POINTS_HEADER_HINTS;

/// A criterion line: "Thesis clarity (10 points): a clear, arguable thesis".
extern const char* const LINE_PATTERN;

/// Reads a rubric from a .docx file. Throws RubricImportError.
RubricDraft parse_rubric_docx(const std::filesystem::path& path);

/// Reads a rubric from a document already read; `fallback_name` names it when
/// no short title opens the document. Throws RubricImportError.
RubricDraft parse_rubric_document(const docx::Document& document, const std::string& fallback_name);

using docx::first_number;

}  // namespace penrova
