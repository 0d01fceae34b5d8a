/*
 * Reads whole files and replaces them through a temporary file, reporting failures to open, read
 * or save as FileError. The new bytes are written in full beside the target before
 * platform::replace_file is called, so a failed write leaves the old file as it was.
 */
#include "penrova/atomic_file.h"

#include <fstream>
#include <iterator>

#include "penrova/ids.h"
#include "penrova/paths.h"
#include "penrova/platform.h"

namespace penrova {
namespace {
void (*g_write_hook)(const std::filesystem::path&) = nullptr;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("Could not open " + path_to_utf8(path));
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw FileError("Could not read " + path_to_utf8(path));
  return data;
}

void write_file_atomic(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
  namespace fs = std::filesystem;
  // A bare name such as notes.txt has no parent path, so its temporary goes into the current
  // directory.
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const fs::path temp = dir / ("." + path_to_utf8(path.filename()) + ".tmp-" + random_hex(6));
  try {
    platform::write_new_file_synced(temp, bytes, access == FileAccess::owner_only);
    if (g_write_hook) g_write_hook(temp);
    platform::replace_file(temp, path);
  } catch (const std::exception& e) {
    // The error_code overload doesn't throw, so a failed removal can't hide the error being
    // reported.
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw FileError("Could not save " + path_to_utf8(path) + ": " + e.what());
  }
}

void set_atomic_write_hook_for_tests(void (*hook)(const std::filesystem::path&)) { g_write_hook = hook; }

}  // namespace penrova
