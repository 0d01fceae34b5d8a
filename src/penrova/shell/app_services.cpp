#include "penrova/shell/app_services.h"

#include "penrova/ai/model_client.h"
#include "penrova/foundation/platform.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/queue/queue_services.h"
#include "penrova/uploads/upload_service.h"

namespace penrova {

AppServices::AppServices(ServiceOptions options)
    : jobs_(options.job_threads),
      capture_devices_(options.capture_devices ? std::move(options.capture_devices) : make_opencv_device),
      page_names_(options.page_names ? std::move(options.page_names) : read_page_name) {
  // Pages, page images and requests are megabytes each: freed, they go back to the system.
  platform::limit_retained_memory();
  // 1-3: folders, configuration, the AI service address. The data folder
  // holds the teacher's students' work and the API keys: its owner's alone.
  platform::create_private_folder(get_app_dir());
  prepare_app_dir();
  config_.replace(load_config());
  set_base_url(active_base_url(config_.snapshot()));

  // 4: the queue and its workers exist before any page, so pages can register
  // their listeners in their constructors.
  QueueServices queue_services = default_queue_services();
  queue_services.entry_saved = [this](const std::string& id) { history_index_.note_written(id); };
  if (options.queue_services) options.queue_services(queue_services);
  queue_ = std::make_unique<GradeQueueManager>([this] { return config_.snapshot(); },
                                               [this](const std::function<void(AppConfig&)>& edit) {
                                                 config_.update([&](AppConfig& doc) { edit(doc); });
                                                 config_.save();
                                               },
                                               queue_services);
  if (options.start_queue) queue_->start();
  const auto config = [this] { return config_.snapshot(); };
  uploads_ = std::make_unique<UploadService>(default_upload_services(*queue_, jobs_, config),
                                             default_file_queue_services(config));
  // Reports a crash cut short: their trees can be large, so off the UI thread.
  jobs_.submit([](JobContext&) { sweep_work_folders(); });
}

AppServices::~AppServices() {
  shut_down();
  // The queue goes before the history index its workers tell of new entries
  // (and the uploads, which listen to it, before the queue).
  uploads_.reset();
  queue_.reset();
}

std::size_t AppServices::shut_down(std::chrono::milliseconds wait) {
  if (shut_down_) return 0;
  shut_down_ = true;
  queue_->stop();
  // Readers waiting for a free slot leave now rather than at their next look.
  uploads_->abort_all();
  return jobs_.shutdown(wait);
}

bool background_work_outstanding() { return detached_queue_workers() > 0 || abandoned_jobs() > 0; }

}  // namespace penrova
