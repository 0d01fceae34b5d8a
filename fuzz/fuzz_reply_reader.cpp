// Model replies are outside input: the grading reply reader and the identity
// reader must reject or read anything without crashing, hanging or leaking.
#include <cstddef>
#include <cstdint>
#include <string>

#include "penrova/ai/model_client.h"
#include "penrova/ai/reply_reader.h"
#include "penrova/grading/transcription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  try {
    penrova::Json result = penrova::read_grading_reply(reply);
    (void)result.dump();
  } catch (const penrova::GradingError&) {
    // the teacher's message for an unreadable reply: expected
  }
  penrova::Json identity = penrova::parse_identity_reply(reply);  // never fails
  (void)identity.dump(-1, ' ', false, penrova::Json::error_handler_t::replace);
  return 0;
}
