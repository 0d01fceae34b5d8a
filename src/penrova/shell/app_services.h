// The application's services, built once before the window (start-up steps
// 1 to 4) and handed to the pages: the configuration, the grading queue, the
// background-job runner, the uploads, the camera devices, the page-name read
// and the clock.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "penrova/capture/camera.h"
#include "penrova/capture/page_name_read.h"
#include "penrova/foundation/clock.h"
#include "penrova/jobs/job_runner.h"
#include "penrova/storage/config.h"
#include "penrova/storage/history_index.h"

namespace penrova {

class GradeQueueManager;
struct QueueServices;
class UploadService;

/// How long the close waits for background jobs still inside a driver or a
/// network call before it lets them go (a healthy camera open takes well
/// under a second; a driver that hangs is not waited on).
inline constexpr std::chrono::milliseconds JOB_EXIT_WAIT{3000};

/// Built with designated initialisers: ServiceOptions{.start_queue = false}.
struct ServiceOptions {
  /// Starts the queue's workers (tests of the window alone leave them off).
  bool start_queue = true;
  /// Makes the camera devices; empty gives the real OpenCV device.
  CaptureDeviceFactory capture_devices{};
  /// Reads a multi-page photo's name; empty gives the AI read.
  PageNameReader page_names{};
  std::size_t job_threads = DEFAULT_JOB_THREADS;
  /// Replaces some of the queue's outside calls (a disk that refuses writes,
  /// say); empty keeps the real ones.
  std::function<void(QueueServices&)> queue_services{};
};

class AppServices {
 public:
  /// Prepares the folders, loads the configuration, points the AI client at
  /// its address and builds the queue (started unless the options say not).
  explicit AppServices(ServiceOptions options = {});
  /// Shuts down (see shut_down) if that has not happened yet.
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  /// The shared configuration. Pages edit it in place on the UI thread
  /// (config().update(...)) and then call save_config().
  ConfigHolder& config() { return config_; }
  /// Writes the whole configuration to config.json. Throws FileError (the
  /// file on disk is then unchanged).
  void save_config() { config_.save(); }

  GradeQueueManager& queue() { return *queue_; }
  JobRunner& jobs() { return jobs_; }
  /// Every upload batch and the file queue's run; the window's pump drives it.
  UploadService& uploads() { return *uploads_; }
  /// The one index of the history folder every view of graded papers shares.
  /// Its refresh reads files: submit it on jobs(), never call it on the UI thread.
  HistoryIndex& history_index() { return history_index_; }
  /// A job that brings the history index up to date and hands back its
  /// snapshot (what every view of graded papers submits before it draws).
  /// `after_queue`: the refresh follows a change of the queue, so reading
  /// the entries the queue stored since is enough (no folder listing).
  JobHandle<std::shared_ptr<const HistorySnapshot>> refresh_history(bool after_queue = false) {
    HistoryIndex* index = &history_index_;
    return jobs_.submit([index, after_queue](JobContext& job) {
      if (after_queue)
        index->refresh_written();
      else
        index->refresh([&job] { return job.cancelled(); });
      return index->snapshot();
    });
  }
  const CaptureDeviceFactory& capture_devices() const { return capture_devices_; }
  const PageNameReader& page_names() const { return page_names_; }
  clock::TimePoint now() const { return clock::now(); }

  /// The end of the close: stops the queue (never waited for: unfinished
  /// papers resume at the next start) and cancels every background job,
  /// waiting up to `wait` for those still running. Returns how many were let
  /// go still running. Later calls do nothing and return 0.
  std::size_t shut_down(std::chrono::milliseconds wait = JOB_EXIT_WAIT);

 private:
  ConfigHolder config_;
  std::unique_ptr<GradeQueueManager> queue_;
  JobRunner jobs_;
  HistoryIndex history_index_;
  CaptureDeviceFactory capture_devices_;
  PageNameReader page_names_;
  /// After the queue and the runner: it listens to the one and runs on the other.
  std::unique_ptr<UploadService> uploads_;
  bool shut_down_ = false;
};

/// Whether ending the process normally could tear libraries down under work
/// still running: queue workers left in a model call, or jobs let go at close.
bool background_work_outstanding();

}  // namespace penrova
