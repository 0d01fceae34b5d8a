// The one conversion point between the core's UTF-8 std::string /
// std::filesystem::path and Qt's QString.
#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

#include "penrova/foundation/paths.h"

namespace penrova::ui {

inline QString qstr(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string to_std(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline QString path_to_qstr(const std::filesystem::path& path) { return qstr(path_to_utf8(path)); }

inline std::filesystem::path qstr_to_path(const QString& text) { return utf8_to_path(to_std(text)); }

}  // namespace penrova::ui
