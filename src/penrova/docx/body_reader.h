// The reader's walk over a parsed main part, for code that edits the part:
// it can also hand back each paragraph's element, indexed by Paragraph::source.
#pragma once

#include <pugixml.hpp>

#include <vector>

#include "penrova/docx/docx_reader.h"

namespace penrova::docx {

/// Reads the body of `part`; when `paragraph_nodes` is given, every paragraph's
/// element is appended to it in the order of Paragraph::source.
Document read_body(const pugi::xml_document& part, std::vector<pugi::xml_node>* paragraph_nodes);

}  // namespace penrova::docx
