// Word parts are read by element name without their prefix, since writers
// choose their own prefixes for the same namespaces.
#pragma once

#include <pugixml.hpp>

#include <string_view>

namespace penrova::docx {

inline std::string_view local_name(std::string_view qualified) {
  const auto colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

inline std::string_view local_name(const pugi::xml_node& node) { return local_name(std::string_view(node.name())); }

}  // namespace penrova::docx
