// Answer-key import and generation replies are outside input: read in both
// forms, they must give a key or the teacher's message, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "penrova/ai/model_client.h"
#include "penrova/answer_keys/answer_key_authoring.h"
#include "penrova/rubrics/rubric_authoring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  penrova::Json parsed;
  try {
    parsed = penrova::parse_import_json(reply);
  } catch (const penrova::GradingError&) {
    return 0;  // not JSON: the teacher's message
  }
  for (const bool plain : {false, true}) {
    for (const auto read : {penrova::read_imported_answer_key, penrova::read_generated_answer_key}) {
      try {
        const penrova::AnswerKeyDraft draft = read(parsed, plain);
        for (const penrova::Question& question : draft.questions) (void)question.document().dump();
      } catch (const penrova::GradingError&) {
        // no usable questions: expected
      }
    }
  }
  return 0;
}
