// A record file that cannot be read or parsed is never overwritten by the next
// save: it is set aside as "{name}.bad" first (an older one is kept as
// "{name}.bad.1", ".bad.2", ...), and the teacher is told once which file went
// where before a new list starts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "penrova/foundation/atomic_file.h"

namespace penrova {

enum class SetAsideMode {
  move,  // the damaged file leaves its place: the next read finds none
  copy,  // the damaged file stays where it is, a copy is kept beside it
};

struct SetAsideNotice {
  std::string file_name;          // "messages.json"
  std::filesystem::path kept_as;  // where the damaged bytes are now
  SetAsideMode mode = SetAsideMode::move;
};

/// Sets `path` aside as "{name}.bad" beside it, first renaming an existing
/// "{name}.bad" to the first free "{name}.bad.N". A copy is written with
/// `access`. Records a notice for take_set_aside_notices (unless `notify` is
/// false: the caller tells the teacher itself, or not at all) and returns where
/// the bytes went, or nullopt when nothing could be kept (the file is then
/// left where it was).
std::optional<std::filesystem::path> set_aside_damaged_file(const std::filesystem::path& path,
                                                            SetAsideMode mode = SetAsideMode::move,
                                                            FileAccess access = FileAccess::normal, bool notify = true);

/// The notices recorded since the last call, oldest first, so each is shown once.
std::vector<SetAsideNotice> take_set_aside_notices();

/// What the teacher is told about one set-aside file.
std::string set_aside_message(const SetAsideNotice& notice);
inline constexpr const char* SET_ASIDE_TITLE = "Damaged file set aside";

}  // namespace penrova
