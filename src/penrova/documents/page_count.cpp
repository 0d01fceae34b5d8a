#include "penrova/documents/page_count.h"

#include <algorithm>
#include <exception>

#include "penrova/documents/image_frames.h"
#include "penrova/documents/pdf_reader.h"
#include "penrova/documents/submission.h"
#include "penrova/docx/docx_package.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"

namespace penrova::submission {

std::optional<int> count_source_pages(const std::filesystem::path& path) {
  const std::string ext = text::lower(path_to_utf8(path.extension()));
  try {
    if (ext == ".pdf") return PdfDocument(path).page_count();
    if (ext == ".gif") return count_gif_frames(read_file(path));
    if (ext == ".docx") {
      const std::vector<std::string> names = docx::member_names(read_file(path));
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
