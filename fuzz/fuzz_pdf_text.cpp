// PDFs are outside input: opening one and reading every page's text (text
// layer, form fields, right-to-left lines) must reject or read any bytes
// without crashing, hanging or leaking.
#include <cstddef>
#include <cstdint>
#include <string>

#include "penrova/documents/pdf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto pdf = penrova::PdfDocument::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
    // A hostile file may claim millions of pages; a few show every reader path.
    const int pages = pdf->page_count() < 8 ? pdf->page_count() : 8;
    for (int i = 0; i < pages; ++i) {
      try {
        (void)pdf->page_text(i);
      } catch (const penrova::PdfError&) {
        // a damaged page: the text reader treats it as having no text
      }
    }
  } catch (const penrova::PdfError&) {
    // "Couldn't open that PDF" or password-protected: expected
  }
  return 0;
}
