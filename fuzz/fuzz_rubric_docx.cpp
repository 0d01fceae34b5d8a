// Word rubrics are outside input: the offline rubric reader must read or
// reject any bytes without crashing, hanging or leaking.
#include <cstddef>
#include <cstdint>
#include <string>

#include "penrova/docx/docx_reader.h"
#include "penrova/rubrics/rubric_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    (void)penrova::parse_rubric_document(penrova::docx::read_document_bytes(bytes), "rubric");
  } catch (const penrova::docx::DocxReadError&) {
    // not a Word file: expected
  } catch (const penrova::RubricImportError&) {
    // no criteria: expected
  }
  return 0;
}
