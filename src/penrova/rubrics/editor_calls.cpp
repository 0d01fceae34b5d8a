/*
 * Wraps the slow document and suggestion calls so that a std::exception from them comes back as
 * text in the returned struct instead of leaving the function. The rubric import tries two readers
 * in turn, and its error is set only when the second one fails too.
 */
#include "penrova/rubrics/editor_calls.h"

#include "penrova/ai/model_client.h"
#include "penrova/documents/document_text.h"
#include "penrova/rubrics/rubric_authoring.h"
#include "penrova/rubrics/rubric_import.h"

namespace penrova {

ExamDocumentRead read_exam_document(const std::filesystem::path& path, const std::string& api_key,
                                    const std::string& model) {
  ExamDocumentRead read;
  try {
    read.text = extract_exam_document_text(path, api_key, model);
    read.filename = path.filename().string();
  } catch (const std::exception& e) {
    read.error = e.what();
  }
  return read;
}

SuggestionReply ask_for_suggestions(const RubricDraft& rubric, const std::string& api_key, const std::string& model,
                                    const std::vector<std::string>& avoid) {
  SuggestionReply reply;
  try {
    reply.suggestions = suggest_rubric_criteria(rubric, api_key, model, avoid);
  } catch (const GradingError& e) {
    // A GradingError's text is passed on as it is; other exceptions get a prefix.
    reply.error = e.what();
  } catch (const std::exception& e) {
    reply.error = std::string("Unexpected error: ") + e.what();
  }
  return reply;
}

RubricImport import_rubric_document(const std::filesystem::path& path, const std::string& api_key,
                                    const std::string& model, const std::string& service) {
  // Text extraction runs inside the first callable, so a file that fails there is still tried by
  // parse_rubric_docx.
  return import_with_fallback<RubricDraft>(
      api_key, service, [&] { return parse_rubric_with_ai(extract_docx_text(path), api_key, model); },
      [&] { return parse_rubric_docx(path); });
}

}  // namespace penrova
