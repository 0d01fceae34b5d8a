// Where a file or folder dialog opens: the folder last used for the same
// purpose (uploading papers, importing a rubric, saving a sheet, ...), else
// the home folder. Kept in folders.json in the application directory, a file
// of its own: the configuration's format has no member for it, and a config
// written by this version must still load in one that does not know it.
#pragma once

#include <filesystem>
#include <string>

namespace penrova {

class FolderMemory {
 public:
  explicit FolderMemory(std::filesystem::path file);

  /// The folder last used for `purpose` while it still exists, else `home`.
  std::filesystem::path start_folder(const std::string& purpose, const std::filesystem::path& home) const;
  /// Remembers where `chosen` is for `purpose`: a folder itself, or a file's
  /// folder. Best effort: a memory that cannot be written changes nothing else.
  void remember(const std::string& purpose, const std::filesystem::path& chosen) noexcept;

 private:
  std::filesystem::path file_;
};

/// folders.json in the application directory.
std::filesystem::path folder_memory_file();

}  // namespace penrova
