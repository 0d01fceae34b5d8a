#include "penrova/ai_grader/model_client.h"
#include "penrova/backup/backup.h"
#include "penrova/camera/camera.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/json_io.h"
#include "penrova/jobs/job.h"
#include "penrova/storage/stores.h"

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

JobFailure failure_from(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const JobCancelled& e) {
    return {FailureKind::cancelled, e.what()};
  } catch (const CameraError& e) {
    return {FailureKind::camera, e.what()};
  } catch (const GradingError& e) {
    return {FailureKind::service, e.what()};
  } catch (const FileError& e) {
    return {FailureKind::file, e.what()};
  } catch (const JsonReadError& e) {
    return {FailureKind::file, e.what()};
  } catch (const StoreError& e) {
    return {FailureKind::file, e.what()};
  } catch (const BackupError& e) {
    return {FailureKind::file, e.what()};
  } catch (const std::exception& e) {
    return {FailureKind::failed, e.what()};
  } catch (...) {
    return {FailureKind::unexpected, "Something unexpected stopped this task. Please try again."};
  }
}

}  // namespace penrova
