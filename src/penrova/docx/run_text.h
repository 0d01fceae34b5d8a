// Text put into a run as Word stores it, shared by the writer and the editor.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace penrova::docx {

/// Appends `text` to `run` as w:t pieces, a tab as w:tab and a line break
/// (LF, CR or CRLF) as w:br. Invalid UTF-8 is mended and characters XML
/// cannot carry are dropped. `prefix` is the part's prefix for the
/// WordprocessingML namespace.
void append_run_text(pugi::xml_node run, const std::string& text, std::string_view prefix = "w");

}  // namespace penrova::docx
