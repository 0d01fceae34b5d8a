#include "penrova/docx/docx_package.h"

#include <zip.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "penrova/docx/docx_reader.h"
#include "penrova/docx/xml_names.h"

namespace penrova::docx {
namespace {

// A Word document's XML is a few megabytes at most; refusing far larger parts
// keeps a hostile archive from exhausting memory.
constexpr zip_uint64_t MAX_PART_BYTES = 256u << 20;

// Password-protected Word files and old .doc files are OLE compound files,
// not zip archives; only the encrypted ones hold an "EncryptedPackage" stream
// (its directory entry names are UTF-16LE).
constexpr std::string_view COMPOUND_FILE_MAGIC = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::string_view ENCRYPTED_STREAM_NAME{"E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32};

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

[[noreturn]] void fail(const std::string& reason) { throw DocxReadError(reason); }

std::string zip_error_text(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

[[noreturn]] void fail_not_a_package(const std::string& bytes, const std::string& zip_reason) {
  if (std::string_view(bytes).starts_with(COMPOUND_FILE_MAGIC)) {
    if (bytes.find(ENCRYPTED_STREAM_NAME) != std::string::npos)
      fail("it is protected with a password. Open it in Word, remove the password, save it and try again.");
    fail("it is an old Word 97-2003 (.doc) file. Open it in Word and save it as a Word document (.docx).");
  }
  fail("it is not a .docx Word document (" + zip_reason + ")");
}

// The bytes of one archive member; nullopt when absent.
std::optional<std::string> read_member(zip_t* archive, const std::string& name) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive, name.c_str(), 0, &stat) != 0) return std::nullopt;
  if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > MAX_PART_BYTES) fail(name + " is too large");
  zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
  if (!file) fail("cannot read " + name + ": " + zip_strerror(archive));
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  zip_int64_t got = bytes.empty() ? 0 : zip_fread(file, bytes.data(), bytes.size());
  std::string reason = got < 0 ? zip_file_strerror(file) : "";
  zip_fclose(file);
  if (got < 0) fail("cannot read " + name + ": " + reason);
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

// The main document part named by the package relationships, else the usual name.
std::string main_part_name(zip_t* archive) {
  if (auto rels = read_member(archive, "_rels/.rels")) {
    pugi::xml_document doc;
    if (doc.load_buffer(rels->data(), rels->size())) {
      for (pugi::xml_node rel : doc.document_element().children()) {
        if (local_name(rel) != "Relationship") continue;
        std::string_view type = rel.attribute("Type").value();
        if (!type.ends_with("/officeDocument")) continue;
        std::string target = rel.attribute("Target").value();
        while (!target.empty() && target.front() == '/') target.erase(0, 1);
        if (!target.empty()) return target;
      }
    }
  }
  return "word/document.xml";
}

// The archive over `package_bytes`, which must outlive it. Throws DocxReadError.
ZipPtr open_archive(const std::string& package_bytes) {
  // libzip takes no bytes at all for an empty archive.
  if (package_bytes.empty()) fail("the file is empty");
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(package_bytes.data(), package_bytes.size(), 0, &error);
  if (!source) fail(zip_error_text(&error));
  ZipPtr archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    zip_source_free(source);
    fail_not_a_package(package_bytes, zip_error_text(&error));
  }
  zip_error_fini(&error);
  return archive;
}

}  // namespace

MainPart main_document_part(const std::string& package_bytes) {
  ZipPtr archive = open_archive(package_bytes);
  std::string part = main_part_name(archive.get());
  auto xml = read_member(archive.get(), part);
  if (!xml) fail("it is a zip archive but not a Word document (it has no " + part + ")");
  return {std::move(part), std::move(*xml)};
}

std::vector<std::string> member_names(const std::string& package_bytes) {
  ZipPtr archive = open_archive(package_bytes);
  std::vector<std::string> names;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    if (const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0)) names.emplace_back(name);
  }
  return names;
}

std::vector<std::optional<std::string>> read_members(const std::string& package_bytes,
                                                     const std::vector<std::string>& names) {
  ZipPtr archive = open_archive(package_bytes);
  std::vector<std::optional<std::string>> out;
  out.reserve(names.size());
  for (const auto& name : names) {
    try {
      out.push_back(read_member(archive.get(), name));
    } catch (const DocxReadError&) {
      out.emplace_back(std::nullopt);
    }
  }
  return out;
}

std::string main_document_xml(const std::string& package_bytes) { return main_document_part(package_bytes).xml; }

std::string replace_member(const std::string& package_bytes, const std::string& name, const std::string& content) {
  zip_error_t error;
  zip_error_init(&error);
  if (package_bytes.empty()) fail("the file is empty");
  // The buffer source takes the rewritten archive when the archive is closed.
  // It owns a copy of the bytes (libzip frees it), as it may hand parts of it
  // on to the rewritten buffer.
  void* input = std::malloc(package_bytes.size());
  if (!input) fail("not enough memory for the document");
  std::memcpy(input, package_bytes.data(), package_bytes.size());
  zip_source_t* source = zip_source_buffer_create(input, package_bytes.size(), 1, &error);
  if (!source) {
    std::free(input);
    fail(zip_error_text(&error));
  }
  std::unique_ptr<zip_source_t, decltype(&zip_source_free)> holder(source, &zip_source_free);
  ZipPtr archive(zip_open_from_source(source, 0, &error));
  if (!archive) fail_not_a_package(package_bytes, zip_error_text(&error));
  zip_error_fini(&error);
  zip_source_keep(source);  // the archive holds one reference, `holder` the other

  const zip_int64_t index = zip_name_locate(archive.get(), name.c_str(), 0);
  if (index < 0) fail("it has no " + name);
  zip_source_t* part = zip_source_buffer(archive.get(), content.data(), content.size(), 0);
  if (!part) fail(std::string("cannot store ") + name + ": " + zip_strerror(archive.get()));
  const auto at = static_cast<zip_uint64_t>(index);
  if (zip_file_replace(archive.get(), at, part, 0) != 0) {
    zip_source_free(part);
    fail(std::string("cannot store ") + name + ": " + zip_strerror(archive.get()));
  }
  zip_set_file_compression(archive.get(), at, ZIP_CM_DEFLATE, 0);
  if (zip_close(archive.get()) != 0) fail(std::string("cannot write the package: ") + zip_strerror(archive.get()));
  (void)archive.release();  // closed: zip_close freed it

  if (zip_source_open(source) != 0) fail("cannot read the rewritten package");
  std::string out;
  char buffer[65536];
  zip_int64_t got = 0;
  while ((got = zip_source_read(source, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
  zip_source_close(source);
  if (got < 0) fail("cannot read the rewritten package");
  return out;
}

}  // namespace penrova::docx
