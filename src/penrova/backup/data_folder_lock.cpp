/*
 * Hands every caller the same mutex, which its holder must not relock.
 */
#include "penrova/backup/data_folder_lock.h"

namespace penrova {

std::mutex& data_folder_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace penrova
