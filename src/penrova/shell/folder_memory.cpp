#include "penrova/shell/folder_memory.h"

#include "penrova/foundation/json_io.h"
#include "penrova/foundation/paths.h"
#include "penrova/storage/config.h"

namespace penrova {

namespace fs = std::filesystem;

namespace {

// A small file: anything larger is not ours and is not read.
constexpr std::uintmax_t kMaxBytes = 64 * 1024;

Json read_memory(const fs::path& file) {
  try {
    std::error_code ec;
    if (!fs::exists(file, ec)) return Json::object();
    Json doc = read_json_file(file, kMaxBytes);
    return doc.is_object() ? doc : Json::object();
  } catch (...) {
    return Json::object();  // damaged: start again
  }
}

}  // namespace

FolderMemory::FolderMemory(fs::path file) : file_(std::move(file)) {}

fs::path FolderMemory::start_folder(const std::string& purpose, const fs::path& home) const {
  const Json doc = read_memory(file_);
  const auto it = doc.find(purpose);
  if (it == doc.end() || !it->is_string()) return home;
  const fs::path folder = utf8_to_path(it->get<std::string>());
  std::error_code ec;
  return !folder.empty() && fs::is_directory(folder, ec) ? folder : home;
}

void FolderMemory::remember(const std::string& purpose, const fs::path& chosen) noexcept {
  try {
    if (chosen.empty()) return;
    std::error_code ec;
    const fs::path folder = fs::is_directory(chosen, ec) ? chosen : chosen.parent_path();
    if (folder.empty()) return;
    Json doc = read_memory(file_);
    doc[purpose] = path_to_utf8(folder);
    fs::create_directories(file_.parent_path(), ec);
    write_json_file(file_, doc);
  } catch (...) {
    // The dialog opens in the home folder next time; nothing else depends on it.
  }
}

fs::path folder_memory_file() { return get_app_dir() / "folders.json"; }

}  // namespace penrova
