// One lock over the backed-up data folders as a whole: a backup and a team
// sync both walk them and write copies of them, and must never do so at the
// same time (a sync could otherwise download over a file the backup is
// copying, or upload one the backup has half read).
#pragma once

#include <mutex>

namespace penrova {

/// Held for the whole of every backup run and every team sync.
std::mutex& data_folder_lock();

}  // namespace penrova
