// One uploaded file (a PDF, a Word document or an image) turned into pages in
// the captures folder, named like photographs, or into typed text. Safe to
// call from several background threads at once; never call it from the UI
// thread (a long PDF takes seconds).
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "penrova/foundation/failure.h"

namespace penrova {

/// Why a file could not be read; what() is shown to the teacher unchanged.
class DocumentImportError : public Failure {
 public:
  explicit DocumentImportError(const std::string& message) : Failure(FailureKind::failed, message) {}
};

/// What one uploaded file became.
struct Submission {
  /// One JPEG per page, in page order, in the captures folder; empty for typed text.
  std::vector<std::filesystem::path> image_paths;
  /// The document's text when it is graded as text, else empty.
  std::string text;
  /// "pdf", "image", "docx-text" or "docx-images".
  std::string kind;
};

/// Told after each page file is written: `done` pages of `total` so far.
/// Called on the thread running load_submission.
using SubmissionProgress = std::function<void(int done, int total)>;
/// Told of each page file in page order once it and every page before it are
/// written, so a reader can start on the first pages while later ones are
/// still being drawn. A page told is kept even when a later page fails.
/// Called on the thread running load_submission.
using SubmissionPageWritten = std::function<void(const std::filesystem::path& page)>;

namespace submission {

/// Resolution PDF pages are rendered at.
inline constexpr int PAGE_RENDER_DPI = 200;
/// Quality of every page JPEG written.
inline constexpr int PAGE_JPEG_QUALITY = 92;
/// Fewest characters (after trimming) for a Word document to be graded as text.
inline constexpr int MIN_MEANINGFUL_DOCX_TEXT = 20;

/// Accepted extensions, compared in lower case.
extern const std::vector<std::string> IMAGE_EXTENSIONS;
extern const std::vector<std::string> PDF_EXTENSIONS;
extern const std::vector<std::string> WORD_EXTENSIONS;

/// The open-file dialog filters, in order: (label, space-separated patterns).
extern const std::vector<std::pair<std::string, std::string>> FILE_PICKER_TYPES;

}  // namespace submission

/// True when the lower-cased extension is an image, PDF or Word extension.
bool is_supported(const std::filesystem::path& path);

/// Reads one file into pages or text. Pages already written before a failure
/// stay in the captures folder. Throws DocumentImportError.
Submission load_submission(const std::filesystem::path& path, const SubmissionProgress& progress = {},
                           const SubmissionPageWritten& page_written = {});

}  // namespace penrova
