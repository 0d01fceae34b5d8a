// Word documents are outside input: the .docx text reader must reject or read
// any bytes without crashing, hanging or leaking.
#include <cstddef>
#include <cstdint>
#include <string>

#include "penrova/documents/document_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    (void)penrova::extract_docx_text_from_bytes(bytes);
  } catch (const penrova::GradingError&) {
    // "Couldn't open that Word file: ..." or "no readable text": expected
  }
  return 0;
}
