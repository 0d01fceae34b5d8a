// Where the program's own files are, found from the executable's location so
// an installed copy never depends on the folder it was built in.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace penrova::install_layout {

/// The installed layout: the executable in <prefix>/bin, its private
/// libraries in <prefix>/lib/penrova (a loadable module is not a library
/// other programs link, so it stays out of the shared library path).
inline constexpr std::string_view PRIVATE_LIBRARY_DIR = "lib/penrova";

/// Where to look for the private library `file_name`, best first: the
/// installed layout beside `executable`, the executable's own folder, the
/// folder above it (test programs live in subfolders of the build folder),
/// then `build_dir` (the build folder, empty when unknown) for programs run
/// from anywhere in the build tree. An empty executable path (unknown) keeps
/// only the build folder. No place is listed twice.
std::vector<std::filesystem::path> private_library_candidates(const std::filesystem::path& executable,
                                                              std::string_view file_name,
                                                              const std::filesystem::path& build_dir);

}  // namespace penrova::install_layout
