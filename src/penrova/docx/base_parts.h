// The fixed parts of the base document every report is written on.
#pragma once

#include <string_view>

namespace penrova::docx::parts {

extern const std::string_view CONTENT_TYPES;
extern const std::string_view PACKAGE_RELS;
extern const std::string_view DOCUMENT_RELS;
extern const std::string_view SETTINGS;
extern const std::string_view CORE_PROPERTIES;
extern const std::string_view APP_PROPERTIES;
extern const std::string_view STYLES;

/// Text width of the page (Letter, one-inch margins) in twentieths of a point;
/// tables share it equally between their columns.
inline constexpr int TEXT_WIDTH_TWIPS = 9360;
extern const std::string_view SECTION_PROPERTIES_PAGE;

}  // namespace penrova::docx::parts
