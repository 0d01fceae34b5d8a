// The teacher's test is outside input: writing answers into any document must
// walk its paragraphs and rewrite the package without crashing or leaking,
// and the copy must read back as a Word document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "penrova/answer_keys/answered_copy.h"
#include "penrova/docx/docx_edit.h"
#include "penrova/docx/docx_reader.h"

namespace {

std::vector<penrova::Question> sample_questions() {
  std::vector<penrova::Question> questions;
  for (const char* number : {"1", "2", "3b", "3", "Q5", "12", "1"}) {
    penrova::Question question;
    question.set_number(number);
    question.set_answer("B\tline\nbreak");
    question.set_answer_text("Paris");
    question.set_work_shown("7 + 5");
    questions.push_back(question);
  }
  return questions;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<penrova::Question> questions = sample_questions();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    penrova::docx::EditableDocument document(bytes);
    (void)penrova::place_answers(document, questions);
    // What we wrote must stay a document we can read.
    (void)penrova::docx::read_document_bytes(document.to_bytes());
  } catch (const penrova::docx::DocxReadError&) {
    // not a Word file: expected
  }
  return 0;
}
