// Opening a Word package: the bytes of its main document part, or a reason
// the file cannot be one (not a zip, an encrypted or old binary Word file,
// no document part).
#pragma once

#include <string>

namespace penrova::docx {

/// The main document part's XML. Throws DocxReadError.
std::string main_document_xml(const std::string& package_bytes);

struct MainPart {
  std::string name;  // "word/document.xml" in nearly every file
  std::string xml;
};
/// The main document part with its member name. Throws DocxReadError.
MainPart main_document_part(const std::string& package_bytes);

/// The package with member `name` replaced by `content`; every other member
/// keeps its bytes, compression and order. Throws DocxReadError.
std::string replace_member(const std::string& package_bytes, const std::string& name, const std::string& content);

}  // namespace penrova::docx
