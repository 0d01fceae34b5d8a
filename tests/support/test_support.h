// Shared helpers for every test executable.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "penrova/storage/config.h"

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

/// The folder holding checked-in fixtures (tests/data).
std::filesystem::path test_data_dir();

/// A zip archive of the given (name, bytes) members.
std::string zip_bytes(const std::vector<std::pair<std::string, std::string>>& members);

/// A minimal Word package whose body is `body` (WordprocessingML with the w:
/// and r: prefixes declared).
std::string docx_with_body(const std::string& body);

/// Single-quoted for the shell, with any quote inside escaped.
std::string shell_quote(const std::string& text);
std::string shell_quote(const std::filesystem::path& path);

/// Runs a shell command; its exit status and combined output.
std::pair<int, std::string> run_command(const std::string& command);

/// The system interpreter, where Debian's python3-docx lives (it may not be
/// the first python3 on the PATH).
std::string system_python();

/// Writes the Word fixtures python-docx makes (answer keys and a blank test)
/// into `dir`; the script's exit status and output.
std::pair<int, std::string> make_answer_key_fixtures(const std::filesystem::path& dir);

/// Why a check by an outside tool cannot run ("LibreOffice (soffice) is not
/// installed"), or empty when python3-docx and LibreOffice are both there.
std::string missing_document_tools();

/// A LibreOffice command line of its own profile under `dir`, so parallel
/// runs and a desktop LibreOffice never share one.
std::string soffice_command(const std::filesystem::path& dir);

/// Points the configuration at a local fake chat-completions service as the
/// custom provider, with a key and a model, as a teacher's Settings would.
inline void use_fake_service(AppConfig& config, const std::string& base_url, const std::string& api_key = "sk-test",
                             const std::string& model = "fake-vision") {
  config.set_ai_provider(PROVIDER_CUSTOM);
  config.set_custom_base_url(base_url);
  config.set_provider_field("custom_api_key", api_key);
  config.set_provider_field("custom_model", model);
}

}  // namespace penrova::testing
