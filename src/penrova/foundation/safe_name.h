#pragma once

#include <string>

namespace penrova {

inline constexpr std::size_t SAFE_NAME_MAX_CHARS = 80;

/// Makes text safe as one file or folder name, the same way on every system:
/// trim; empty becomes "unknown"; each of < > : " / \ | ? * becomes "_"; at most
/// 80 characters (never cut inside a character). So that the name can be
/// created on Windows too and never walks out of its folder, trailing dots and
/// spaces are dropped, a name of only dots becomes "unknown", and a Windows
/// device name (CON, NUL, COM1, ... with or without extension) gets "_" added.
std::string safe_filename_part(const std::string& name);

}  // namespace penrova
