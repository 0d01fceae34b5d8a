// Opening a Word package: the bytes of its main document part, or a reason
// the file cannot be one (not a zip, an encrypted or old binary Word file,
// no document part).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace penrova::docx {

/// The main document part's XML. Throws DocxReadError.
std::string main_document_xml(const std::string& package_bytes);

struct MainPart {
  std::string name;  // "word/document.xml" in nearly every file
  std::string xml;
};
/// The main document part with its member name. Throws DocxReadError.
MainPart main_document_part(const std::string& package_bytes);

/// Every member name, in archive order. Throws DocxReadError.
std::vector<std::string> member_names(const std::string& package_bytes);

/// The bytes of each named member, in the order asked; nullopt for one that is
/// absent, too large or cannot be read. Throws DocxReadError when the package
/// itself cannot be opened.
std::vector<std::optional<std::string>> read_members(const std::string& package_bytes,
                                                     const std::vector<std::string>& names);

/// The package with member `name` replaced by `content`; every other member
/// keeps its bytes, compression and order. Throws DocxReadError.
std::string replace_member(const std::string& package_bytes, const std::string& name, const std::string& content);

}  // namespace penrova::docx
