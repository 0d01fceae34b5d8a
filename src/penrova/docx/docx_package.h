// Opening a Word package: the bytes of its main document part, or a reason
// the file cannot be one (not a zip, an encrypted or old binary Word file,
// no document part).
#pragma once

#include <string>

namespace penrova::docx {

/// The main document part's XML. Throws DocxReadError.
std::string main_document_xml(const std::string& package_bytes);

}  // namespace penrova::docx
