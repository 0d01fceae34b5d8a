/*
 * Lists, best first, the paths where a private library could be, worked out from the executable's
 * path and the build folder without checking that they exist.
 */
#include "penrova/foundation/install_layout.h"

#include <algorithm>

namespace penrova::install_layout {
namespace fs = std::filesystem;

std::vector<fs::path> private_library_candidates(const fs::path& executable, std::string_view file_name,
                                                 const fs::path& build_dir) {
  std::vector<fs::path> candidates;
  auto add = [&](const fs::path& dir) {
    // Normalising before the comparison lets two spellings of one folder count as the same; the
    // earlier, better-ranked entry stays.
    const fs::path candidate = (dir / fs::path(file_name)).lexically_normal();
    if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end()) candidates.push_back(candidate);
  };
  if (executable.has_parent_path()) {
    const fs::path exe_dir = executable.parent_path();
    add(exe_dir.parent_path() / fs::path(PRIVATE_LIBRARY_DIR));
    add(exe_dir);
    add(exe_dir.parent_path());
  }
  if (!build_dir.empty()) add(build_dir);
  return candidates;
}

}  // namespace penrova::install_layout
