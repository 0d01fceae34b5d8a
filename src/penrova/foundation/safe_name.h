#pragma once

#include <string>

namespace penrova {

inline constexpr std::size_t SAFE_NAME_MAX_CHARS = 80;

/// File systems allow 255 bytes for one name. A safe part may still get an
/// extension or a suffix ("_transcription.txt", " (2).xlsx") and, while it is
/// written, the 12 bytes of the temporary name (".{name}.tmp-XXXXXX"), so it
/// stays well below that.
inline constexpr std::size_t SAFE_NAME_MAX_BYTES = 200;

/// Makes text safe as one file or folder name, the same way on every system:
/// the text ends at a NUL; control characters and the invisible marks that
/// reorder text (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) are
/// left out, tabs and line breaks becoming spaces; trim; empty becomes
/// "unknown"; each of < > : " / \ | ? * becomes "_"; at most 80 characters
/// and 200 bytes of UTF-8, cut only between whole characters (an accent or
/// an emoji's modifier stays with its base). So that the name can be created
/// on Windows too and never walks out of its folder, trailing dots and spaces
/// are dropped, a name of only dots becomes "unknown", and a Windows device
/// name (CON, NUL, COM1, ... with or without extension) gets "_" added.
std::string safe_filename_part(const std::string& name);

}  // namespace penrova
