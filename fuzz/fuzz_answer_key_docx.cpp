// Word answer keys are outside input: the offline answer-key reader must read
// or reject any bytes without crashing, hanging or leaking.
#include <cstddef>
#include <cstdint>
#include <string>

#include "penrova/answer_keys/answer_key_docx.h"
#include "penrova/docx/docx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    (void)penrova::parse_answer_key_document(penrova::docx::read_document_bytes(bytes), "key");
  } catch (const penrova::docx::DocxReadError&) {
    // not a Word file: expected
  } catch (const penrova::AnswerKeyImportError&) {
    // no questions: expected
  }
  return 0;
}
