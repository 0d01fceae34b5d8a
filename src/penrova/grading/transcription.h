// Narrow vision calls on one page image: reading its text, and reading the
// student's name and class off its header.
#pragma once

#include <filesystem>
#include <string>

#include "penrova/foundation/json_io.h"

namespace penrova {

/// The word the model writes when a header field is absent.
inline constexpr const char* NO_NAME_SENTINEL = "NONE";

inline constexpr int TRANSCRIBE_BUDGET = 8000;
inline constexpr int TRANSCRIBE_RETRY_BUDGET = 16000;
inline constexpr int IDENTITY_BUDGET = 4000;
inline constexpr int IDENTITY_RETRY_BUDGET = 12000;

/// The transcription prompt (scope sentence chosen by `handwritten_only`).
std::string transcription_prompt(bool handwritten_only);

/// The identity-detection prompt.
std::string identity_prompt();

/// The page's text, trimmed. Retries once at a larger budget when the model
/// spent its whole budget thinking. Raises the GradingError kinds.
std::string transcribe_image(const std::filesystem::path& image_path, const std::string& api_key,
                             const std::string& model, bool handwritten_only = false);

/// Reads a NAME:/CLASS:/HEADER: reply into {"name", "class_hint", "has_header"}.
/// Never fails: whatever cannot be read gives empty fields.
Json parse_identity_reply(const std::string& reply);

/// {"name": text, "class_hint": text, "has_header": bool}. Raises the
/// GradingError kinds of the model call only (never for a malformed reply).
Json detect_student_identity(const std::filesystem::path& image_path, const std::string& api_key,
                             const std::string& model);

/// The `name` of detect_student_identity alone.
std::string detect_student_name(const std::filesystem::path& image_path, const std::string& api_key,
                                const std::string& model);

}  // namespace penrova
