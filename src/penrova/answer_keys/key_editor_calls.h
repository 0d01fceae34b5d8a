// The answer-key editor's slow calls, each run on a background thread:
// importing a Word key (through the AI service when a key is set, else or on
// its failure through the offline reader), generating a key from a blank
// test, and writing the answered copy. Each turns its failures into the
// message the teacher sees.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "penrova/answer_keys/answer_key_docx.h"
#include "penrova/answer_keys/answered_copy.h"
#include "penrova/rubrics/editor_calls.h"

namespace penrova::key_editor {

using KeyImport = DocumentImport<AnswerKeyDraft>;
/// `service` names the provider in the reason given without a key.
KeyImport import_answer_key_document(const std::filesystem::path& path, const std::string& api_key,
                                     const std::string& model, const std::string& service);

struct KeyGeneration {
  std::optional<AnswerKeyDraft> draft;
  std::optional<std::string> error;  // "Couldn't generate an answer key"'s text
};
/// The test's text (Word, PDF or image) answered by the model.
KeyGeneration generate_from_test(const std::filesystem::path& path, const std::string& api_key,
                                 const std::string& model);

struct AnsweredExport {
  AnsweredCopyResult result;
  std::optional<std::string> error;  // "Couldn't export"'s text
};
AnsweredExport export_answered_copy(const std::filesystem::path& source_test, const std::vector<Question>& questions,
                                    const std::filesystem::path& out_path);

}  // namespace penrova::key_editor
