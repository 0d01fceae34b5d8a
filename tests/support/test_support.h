// Shared helpers for every test executable.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

namespace penrova::testing {

/// A fresh, empty temporary folder removed again on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Points the application directory at a fresh temporary folder for the
/// lifetime of the object, so no test ever touches the real home folder.
class TempAppDir {
 public:
  TempAppDir();
  ~TempAppDir();
  /// The temporary folder; the application directory is path() / "app", so a
  /// test can also make files beside it.
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

/// Reads a whole file as bytes (test convenience; fails the test on error).
std::string slurp(const std::filesystem::path& path);

/// Writes bytes to a file, creating parent folders.
void spit(const std::filesystem::path& path, const std::string& bytes);

/// Single-quoted for the shell, with any quote inside the text escaped.
std::string shell_quote(const std::string& text);
std::string shell_quote(const std::filesystem::path& path);

/// Runs a shell command; its exit status (-1 when it did not exit) and its
/// combined standard output and error.
std::pair<int, std::string> run(const std::string& command);

/// The folder holding checked-in fixtures (tests/data).
std::filesystem::path test_data_dir();

}  // namespace penrova::testing
