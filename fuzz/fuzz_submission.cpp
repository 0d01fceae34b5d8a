// Uploaded PDFs and images are outside input: load_submission must turn any
// bytes into pages or a DocumentImportError without crashing, hanging or
// leaking. The first byte picks the file's extension; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "penrova/documents/pdf_reader.h"
#include "penrova/documents/submission.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/ids.h"
#include "penrova/storage/config.h"

namespace fs = std::filesystem;

namespace {

const char* const EXTENSIONS[] = {".pdf", ".gif", ".tif", ".png", ".jpg", ".bmp", ".webp"};

const fs::path& work_dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("penrova-fuzz-submission-" + penrova::random_hex(8));
    fs::create_directories(d);
    penrova::set_app_dir_for_tests(d / "app");
    return d;
  }();
  return dir;
}

// A hostile file may claim thousands of pages; a few show every reader path.
bool too_many_pages(const std::string& bytes) {
  try {
    return penrova::PdfDocument::from_bytes(bytes)->page_count() > 4;
  } catch (const penrova::PdfError&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string ext = EXTENSIONS[data[0] % (sizeof EXTENSIONS / sizeof EXTENSIONS[0])];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (ext == ".pdf" && too_many_pages(bytes)) return 0;
  const fs::path file = work_dir() / ("input" + ext);
  penrova::write_file_atomic(file, bytes);
  try {
    (void)penrova::load_submission(file);
  } catch (const penrova::DocumentImportError&) {
    // a damaged or unreadable file: expected
  }
  std::error_code ec;
  fs::remove_all(work_dir() / "app" / "captures", ec);
  return 0;
}
