/*
 * Maps each failure kind to a fixed lower-case name; a value outside the enumeration gets the same
 * text as unexpected.
 */
#include "penrova/foundation/failure.h"

namespace penrova {

const char* failure_kind_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::cancelled: return "cancelled";
    case FailureKind::file: return "file";
    case FailureKind::camera: return "camera";
    case FailureKind::service: return "service";
    case FailureKind::failed: return "failed";
    case FailureKind::unexpected: break;
  }
  return "unexpected";
}

}  // namespace penrova
