/*
 * Runs the name detection for one photo and always passes on the raw name, but the roster name and
 * class only when a match was found.
 */
#include "penrova/capture/page_name_read.h"

#include "penrova/grading/name_match.h"

namespace penrova {

PageNameOutcome read_page_name(const PageNameRequest& request) {
  const IdentityMatch match = detect_and_match_name(request.photo, request.class_id, request.api_key, request.model);
  PageNameOutcome o;
  o.raw_name = match.raw_name;
  if (match.matched) {
    o.resolved_name = match.name;
    o.class_id = match.class_id;
    o.class_name = match.class_name;
  }
  return o;
}

}  // namespace penrova
