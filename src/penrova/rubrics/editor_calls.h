// The editor's three slow calls, each run on a background thread: reading
// the exam document, asking for criteria suggestions and importing a Word
// rubric. Each turns its failures into the message the teacher sees.
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "penrova/foundation/text.h"
#include "penrova/rubrics/rubric_draft.h"

namespace penrova {

struct ExamDocumentRead {
  std::string text;
  std::string filename;              // without its folder
  std::optional<std::string> error;  // "Couldn't read that document"'s text
};
ExamDocumentRead read_exam_document(const std::filesystem::path& path, const std::string& api_key,
                                    const std::string& model);

struct SuggestionReply {
  std::vector<DraftCriterion> suggestions;
  std::optional<std::string> error;  // "Couldn't suggest criteria"'s text
};
SuggestionReply ask_for_suggestions(const RubricDraft& rubric, const std::string& api_key, const std::string& model,
                                    const std::vector<std::string>& avoid);

/// A Word document read into an editor's draft.
template <class Draft>
struct DocumentImport {
  std::optional<Draft> draft;
  /// Why the offline reader was used instead of the AI service.
  std::optional<std::string> fallback_reason;
  std::optional<std::string> error;  // "Import failed"'s text
};

/// With a key, `by_ai()` reads the document; without one, or when it fails,
/// `offline()` does, and the reason is kept for the teacher. `service` names
/// the provider.
template <class Draft, class ByAi, class Offline>
DocumentImport<Draft> import_with_fallback(const std::string& api_key, const std::string& service, ByAi&& by_ai,
                                           Offline&& offline) {
  DocumentImport<Draft> import;
  if (text::trim(api_key).empty()) {
    import.fallback_reason = "no " + service + " API key is set in Settings";
  } else {
    try {
      import.draft = by_ai();
    } catch (const std::exception& e) {
      import.fallback_reason = e.what();
    }
  }
  if (import.draft) return import;
  try {
    import.draft = offline();
  } catch (const std::exception& e) {
    import.error = e.what();
  }
  return import;
}

using RubricImport = DocumentImport<RubricDraft>;
/// With a key the AI service structures the document; without one, or when
/// it fails, the offline reader does. `service` names the provider.
RubricImport import_rubric_document(const std::filesystem::path& path, const std::string& api_key,
                                    const std::string& model, const std::string& service);

}  // namespace penrova
