// Whole-file reads and crash-safe writes. Every file the application stores is
// written through a temporary file in the same folder, flushed, then renamed
// over the old one, so a reader never sees half a file and a crash never
// truncates a record.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "penrova/foundation/failure.h"

namespace penrova {

/// Raised when a file cannot be read or written; the message names the path.
class FileError : public Failure {
 public:
  explicit FileError(const std::string& message) : Failure(FailureKind::file, message) {}
};

enum class FileAccess { normal, owner_only };

/// Reads a whole file as bytes; throws FileError when it cannot be read.
std::string read_file(const std::filesystem::path& path);

/// Writes `bytes` to `path` atomically. With owner_only the file is created
/// readable and writable by its owner alone before any byte is written.
/// Throws FileError; the old file is then left untouched.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       FileAccess access = FileAccess::normal);

/// Removes temporary files that an interrupted atomic write left in `dir`
/// (not its subfolders). Only safe while nothing else writes there, i.e. at start-up.
/// Returns how many were removed; failures are ignored.
int remove_stale_temp_files(const std::filesystem::path& dir);
/// The same through every folder below `root`. Both sweeps spare the files of
/// writes still under way in this process, so they are safe while it writes.
int remove_stale_temp_files_below(const std::filesystem::path& root);

/// Test hook: when set, called after the temporary file is written and before
/// the rename, so a test can simulate a crash in between.
void set_atomic_write_hook_for_tests(void (*hook)(const std::filesystem::path& temp_path));

}  // namespace penrova
