// Plain text out of a teacher's or student's document, to hand to the model:
// Word documents directly, PDFs through their text layer or page by page
// through the transcription call, images through the transcription call.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "penrova/ai/model_client.h"

namespace penrova {

/// Extensions read as images (compared in lower case).
extern const std::vector<std::string> IMAGE_EXTENSIONS;

/// The refusal of a PDF that needs a password to open.
extern const char* const PDF_PASSWORD_MESSAGE;

/// Resolution scanned PDF pages are rendered at for transcription.
inline constexpr int PDF_RENDER_DPI = 200;

/// The most characters read out of one document, a few hundred pages of
/// typed text. A small compressed file can hold hundreds of megabytes of
/// text; beyond this it is cut, and the text ends with a line saying so.
inline constexpr std::size_t MAX_DOCUMENT_TEXT_CHARS = 300'000;

/// Body paragraphs, then every table row's cells joined by " | ", one per line,
/// at most MAX_DOCUMENT_TEXT_CHARS of them. Throws GradingError.
std::string extract_docx_text(const std::filesystem::path& path);

/// The PDF's text layer (bounded like a Word document's); without one, each
/// page transcribed (needs a key).
/// Throws GradingError (or the model call's failures).
std::string extract_pdf_text(const std::filesystem::path& path, const std::string& api_key = "",
                             const std::string& model = DEFAULT_MODEL);

/// A .docx, .pdf or image, chosen by extension. Throws GradingError.
std::string extract_exam_document_text(const std::filesystem::path& path, const std::string& api_key = "",
                                       const std::string& model = DEFAULT_MODEL);

/// The docx reader over bytes already in memory (the file reader and fuzzing
/// share it). Throws GradingError.
std::string extract_docx_text_from_bytes(const std::string& bytes);

}  // namespace penrova
