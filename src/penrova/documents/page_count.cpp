/*
 * Answers how many pages a file would make by looking at its structure, with no pixels decoded.
 * count_source_pages picks a counter by the lower-cased extension and turns any failure into
 * nullopt; count_tiff_pages does the TIFF case by hand, following the offsets from one directory
 * to the next.
 */
#include "penrova/documents/page_count.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "penrova/documents/image_frames.h"
#include "penrova/documents/pdf_reader.h"
#include "penrova/documents/submission.h"
#include "penrova/docx/docx_package.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"

namespace penrova::submission {

// The first 8 bytes are the byte-order mark and the offset of the first directory. The marks
// contain a NUL, so their length is passed explicitly.
int count_tiff_pages(const std::string& bytes) {
  if (bytes.size() < 8) return 0;
  const bool little = bytes.compare(0, 4, std::string("II*\0", 4)) == 0;
  if (!little && bytes.compare(0, 4, std::string("MM\0*", 4)) != 0) return 0;
  // Reads width bytes at a position in the file's byte order; 08 00 00 00 is 8 in a little-endian
  // file. It checks no bounds, so each caller does so first.
  const auto number = [&](std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(little ? width - 1 - i : i)]);
      value = (value << 8) | byte;
    }
    return value;
  };
  int pages = 0;
  std::uint64_t at = number(4, 4);
  // Each directory is one page; a chain pointing back into itself ends where
  // the file could hold no more directories.
  const std::size_t most = bytes.size() / 6;
  while (at != 0 && at + 2 <= bytes.size() && static_cast<std::size_t>(pages) < most) {
    ++pages;
    // Entries are 12 bytes each: a directory at 8 with 10 entries has its link at 8 + 2 + 120 =
    // 130. A link outside the file ends the chain, but its page still counts.
    const std::uint64_t next_at = at + 2 + 12 * number(static_cast<std::size_t>(at), 2);
    if (next_at + 4 > bytes.size()) break;
    at = number(static_cast<std::size_t>(next_at), 4);
  }
  return pages;
}

std::optional<int> count_source_pages(const std::filesystem::path& path) {
  const std::string ext = text::lower(path_to_utf8(path.extension()));
  try {
    if (ext == ".pdf") return PdfDocument(path).page_count();
    if (ext == ".gif") return count_gif_frames(read_file(path));
    if (ext == ".tif" || ext == ".tiff") {
      const int pages = count_tiff_pages(read_file(path));
      // Zero means the bytes are no classic TIFF, so the answer is "can't tell" and not zero
      // pages.
      if (pages > 0) return pages;
      return std::nullopt;
    }
    if (ext == ".docx") {
      const std::vector<std::string> names = docx::member_names(read_file(path));
      // This test must match the one pages_from_docx_pictures uses to pick pictures, or the count
      // and the pages would drift apart. A document without pictures gives 0, not nullopt.
      return static_cast<int>(std::count_if(names.begin(), names.end(), [](const std::string& name) {
        const std::string member_ext = text::lower(std::filesystem::path(name).extension().string());
        return name.starts_with("word/media/") &&
               std::find(IMAGE_EXTENSIONS.begin(), IMAGE_EXTENSIONS.end(), member_ext) != IMAGE_EXTENSIONS.end();
      }));
    }
    if (std::find(IMAGE_EXTENSIONS.begin(), IMAGE_EXTENSIONS.end(), ext) != IMAGE_EXTENSIONS.end()) return 1;
  } catch (const std::exception&) {
    // Damaged or unreadable: the reading says so in its own words.
  }
  return std::nullopt;
}

}  // namespace penrova::submission
