// How many pages a file will make, counted before anything is rendered: a
// PDF's page count, a GIF's frames, a TIFF's directories, a Word file's
// pictures; another image is one page. So a small file that would make thousands of papers can be
// questioned before it costs anything.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace penrova::submission {

/// The pages `path` would make; nullopt when that cannot be told (reading it
/// then reports why).
std::optional<int> count_source_pages(const std::filesystem::path& path);

/// The pages of a classic TIFF (its chain of image directories, never
/// decoded); 0 when the bytes are no such TIFF.
int count_tiff_pages(const std::string& bytes);

}  // namespace penrova::submission
