/*
 * Connects the editor to the import, generation and export code. Generation and export run inside
 * a try block and return a failure as text in the result's `error`, so a std::exception from that
 * work doesn't reach the caller. Import instead hands its two readers to import_with_fallback.
 */
#include "penrova/answer_keys/key_editor_calls.h"

#include "penrova/ai/model_client.h"
#include "penrova/answer_keys/answer_key_authoring.h"
#include "penrova/documents/document_text.h"

namespace penrova::key_editor {
namespace {

std::string unexpected(const std::exception& error) { return std::string("Unexpected error: ") + error.what(); }

}  // namespace

KeyImport import_answer_key_document(const std::filesystem::path& path, const std::string& api_key,
                                     const std::string& model, const std::string& service) {
  // Both readers are passed as lambdas and open the file themselves, so the offline one doesn't
  // depend on any text the AI path extracted.
  return import_with_fallback<AnswerKeyDraft>(
      api_key, service, [&] { return parse_answer_key_with_ai(extract_docx_text(path), api_key, model); },
      [&] { return parse_answer_key_docx(path); });
}

KeyGeneration generate_from_test(const std::filesystem::path& path, const std::string& api_key,
                                 const std::string& model) {
  KeyGeneration generation;
  try {
    // The draft is assigned only after extraction and generation both succeed, so a result holds
    // either a draft or an error, not both.
    generation.draft = generate_answer_key(extract_exam_document_text(path, api_key, model), api_key, model);
  } catch (const GradingError& e) {
    generation.error = e.what();
  } catch (const std::exception& e) {
    generation.error = unexpected(e);
  }
  return generation;
}

AnsweredExport export_answered_copy(const std::filesystem::path& source_test, const std::vector<Question>& questions,
                                    const std::filesystem::path& out_path) {
  AnsweredExport written;
  AnswerKey key;
  key.set_questions(questions);
  try {
    written.result = export_answered_test_docx(source_test, key, out_path);
  } catch (const AnswerKeyExportError& e) {
    // The export's own errors are already worded for the teacher and pass unchanged; others get
    // the "Unexpected error" prefix. After a failure `result` keeps its zero counts, so check
    // `error` first.
    written.error = e.what();
  } catch (const std::exception& e) {
    written.error = unexpected(e);
  }
  return written;
}

}  // namespace penrova::key_editor
