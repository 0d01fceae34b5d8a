/*
 * Gives tests throwaway folders, whole-file reads and writes, archives built in memory and a way
 * to run shell commands. TempAppDir places the app's storage inside a TempDir, and
 * docx_with_body() passes its parts to zip_bytes(). The Python and LibreOffice helpers build on
 * shell_quote(), and run_command() returns a command's exit code together with its output.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <zip.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "penrova/foundation/ids.h"
#include "penrova/storage/config.h"

namespace penrova::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  // The random part keeps tests that run at the same time out of each other's folders.
  path_ = fs::temp_directory_path() / ("penrova-test-" + random_hex(12));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code form reports a failed removal without throwing, which a destructor must not do.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

TempAppDir::TempAppDir() { set_app_dir_for_tests(dir_.path() / "app"); }

// Runs before dir_ is destroyed. The app folder now names a path inside a folder about to be
// removed, so a later test can't pick up this one's data.
TempAppDir::~TempAppDir() { set_app_dir_for_tests(dir_.path() / "gone"); }

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // EXPECT rather than ASSERT, because the function returns a value: an unreadable file fails the
  // test and gives an empty string.
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void spit(const fs::path& path, const std::string& bytes) {
  // A bare file name has no parent, and an empty path can't be created as a folder.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

fs::path test_data_dir() { return PENROVA_TEST_DATA_DIR; }

std::string zip_bytes(const std::vector<std::pair<std::string, std::string>>& members) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  // The archive takes over the buffer and releases it in zip_close(). This extra reference keeps
  // it alive for reading back, and zip_source_free() gives it up at the end.
  zip_source_keep(buffer);
  for (const auto& [name, data] : members) {
    // The final 0 leaves ownership with the caller. libzip reads the bytes only in zip_close(), so
    // members must stay unchanged until then.
    zip_source_t* member = zip_source_buffer(archive, data.data(), data.size(), 0);
    zip_file_add(archive, name.c_str(), member, ZIP_FL_ENC_UTF_8);
  }
  zip_close(archive);
  zip_source_open(buffer);
  // The size is found by moving to the end and asking for the position; the second seek returns to
  // the start for the read.
  zip_source_seek(buffer, 0, SEEK_END);
  const auto size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  std::string out(static_cast<std::size_t>(size), '\0');
  zip_source_read(buffer, out.data(), out.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  return out;
}

// Builds a minimal Word file of three parts: the content types, the relationship that leads to
// word/document.xml, and the document. The body is inserted unescaped, so it has to be valid XML
// using the w and r prefixes.
std::string docx_with_body(const std::string& body) {
  const std::string document =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
      R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body>)" +
      body + "<w:sectPr/></w:body></w:document>";
  const std::string rels =
      R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)";
  const std::string types =
      R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)";
  return zip_bytes({{"[Content_Types].xml", types}, {"_rels/.rels", rels}, {"word/document.xml", document}});
}

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  // Inside single quotes the shell can't escape a quote, so each one closes the string, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string shell_quote(const fs::path& path) { return shell_quote(path.string()); }

std::pair<int, std::string> run_command(const std::string& command) {
  std::string output;
  // Error output is merged into standard output, so a failing tool's message ends up in the
  // returned text.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) output.append(buf.data(), n);
  const int status = pclose(pipe);
  // A command ended by a signal has no exit code and gives -1, as does a failed popen().
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string system_python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

std::pair<int, std::string> make_answer_key_fixtures(const fs::path& dir) {
  return run_command(system_python() + " " + shell_quote(test_data_dir() / "word" / "make_answer_key_fixtures.py") +
                     " " + shell_quote(dir));
}

// An empty result means both tools were found. The import is tried with the same interpreter that
// make_answer_key_fixtures() uses.
std::string missing_document_tools() {
  if (run_command(system_python() + " -c 'import docx'").first != 0) return "python3-docx is not installed";
  if (run_command("command -v soffice").first != 0) return "LibreOffice (soffice) is not installed";
  return {};
}

std::string soffice_command(const fs::path& dir) {
  // A profile of its own under dir keeps this run apart from the user's LibreOffice settings and
  // from an instance already open.
  return "soffice " + shell_quote("-env:UserInstallation=file://" + (dir / "lo-profile").string()) + " --headless";
}

}  // namespace penrova::testing
