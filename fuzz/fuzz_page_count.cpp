// What is read of a file before it is read in full is outside input too: the
// frames of a GIF counted without decoding, a PDF's page count, and what a
// damaged queue file set aside still shows. Each must refuse or answer
// without crashing; the summary stays short, valid text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "penrova/documents/image_frames.h"
#include "penrova/documents/pdf_reader.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/damaged_file_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      try {
        if (penrova::submission::count_gif_frames(bytes) < 0) std::abort();
      } catch (const penrova::submission::ImageDecodeError&) {
      }
      break;
    case 1:
      try {
        if (penrova::PdfDocument::from_bytes(bytes)->page_count() < 0) std::abort();
      } catch (const penrova::PdfError&) {
      }
      break;
    default: {
      const std::string summary = penrova::damaged_list_summary(bytes);
      if (summary.size() > 1024 || penrova::text::make_valid_utf8(summary) != summary) std::abort();
    }
  }
  return 0;
}
