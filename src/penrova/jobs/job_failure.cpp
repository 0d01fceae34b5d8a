/*
 * Rethrows a captured exception to sort it by type; Failure must be caught first, so that its own
 * kind survives into the JobFailure.
 */
#include "penrova/foundation/failure.h"
#include "penrova/jobs/job.h"

namespace penrova {

JobFailure failure_from(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Failure& e) {
    return {e.kind(), e.what()};
  } catch (const std::exception& e) {
    return {FailureKind::failed, e.what()};
  } catch (...) {
    return {FailureKind::unexpected, "Something unexpected stopped this task. Please try again."};
  }
}

}  // namespace penrova
