// How many pages a file will make, counted before anything is rendered: a
// PDF's page count, a GIF's frames, a Word file's pictures; another image is
// one page. So a small file that would make thousands of papers can be
// questioned before it costs anything.
#pragma once

#include <filesystem>
#include <optional>

namespace penrova::submission {

/// The pages `path` would make; nullopt when that cannot be told (reading it
/// then reports why).
std::optional<int> count_source_pages(const std::filesystem::path& path);

}  // namespace penrova::submission
