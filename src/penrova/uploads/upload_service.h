// Every upload batch and the file queue's unattended run, owned in one place
// that outlives the pages. Uploaded files are graded as batches: each file
// read on a background thread and cut into papers (one per file, a fixed
// number of pages each, or a new paper wherever a page carries a name), fed
// to the grading queue no faster than it grades, and, once every paper of a
// batch has finished, that batch's spreadsheet written and its summary handed
// back.
//
// Used from the UI thread only. The window's pump calls pump() (readers'
// progress, written spreadsheets, the file queue's delayed steps); the
// service listens to the queue itself to finish batches. Pages start and stop
// uploads with a request and hear what happened through listeners, one per
// page: captions, the reading state, notices and a spreadsheet ready to be
// saved. Files, name reads and spreadsheets are all dealt with on the job
// runner; the UI thread only hands work out and takes results in.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "penrova/uploads/file_queue_run.h"
#include "penrova/uploads/upload_request.h"
#include "penrova/uploads/upload_services.h"

namespace penrova {

struct UploadBatch;
struct ReadPlan;
class ReaderOutcome;

/// What an upload tells the page it came from.
struct UploadEvent {
  enum class Kind {
    caption,       // `text` for the page's status line
    reading,       // `reading`: whether the page's files are still being read
    notice,        // a box: `notice`, `title`, `text`
    export_ready,  // a spreadsheet to save: ask for a path (`title`, `text` proposes a name), then save_export
    jobs_changed,  // the file queue's list or its running job changed
    question,      // a yes/no box (`title`, `text`) whose answer goes to answer_question(`batch_id`, ...)
  };
  enum class Notice { warning, information, error };

  Kind kind = Kind::caption;
  std::string text{};
  std::string title{};
  bool reading = false;
  Notice notice = Notice::information;
  std::uint64_t export_id = 0;
  std::string batch_id{};
};

class UploadService {
 public:
  using ListenerId = std::uint64_t;
  using Listener = std::function<void(const UploadEvent&)>;

  /// `files` keeps the file queue's list and finds its targets and folders;
  /// how its uploads start, stop, wait and report is the service's own.
  UploadService(UploadServices services, FileQueueServices files);
  /// Aborts every open batch; readers still running stop on their own and
  /// report to nobody.
  ~UploadService();
  UploadService(const UploadService&) = delete;
  UploadService& operator=(const UploadService&) = delete;

  /// `listener` hears the events of uploads from `origin` until removed.
  ListenerId add_listener(UploadOrigin origin, Listener listener);
  /// Unknown ids are ignored; once it returns the listener is not called again.
  void remove_listener(ListenerId id);

  /// Starts reading `request.paths` in the background and returns the batch
  /// id at once; empty when the request has no grading target (nothing started).
  std::string start_upload(const UploadRequest& request);
  /// Brings the readers' progress and outcomes (the end of reading), written
  /// spreadsheets (the rest of a batch's completion) and the file queue's
  /// steps that are due to the UI thread.
  void pump();
  /// Completes every batch whose papers have all finished (the service's
  /// queue listener).
  void look_for_finished_batches();
  /// Stops every open batch from `origin` from reading and queueing more
  /// ("Cancel queue", the file queue's Stop). Papers already queued still
  /// grade, and the batch still completes with them.
  void abort(UploadOrigin origin);
  void abort_all();
  /// True while any batch's files from `origin` are still being read.
  bool is_reading(UploadOrigin origin) const;
  bool is_reading() const;
  /// True while anything started here has not been delivered by pump() yet.
  bool is_busy() const;
  /// True while pump() has anything to do: is_busy, or a file-queue step waits.
  bool needs_pump() const;
  /// Told whenever the pump has work again after a call from a page (an
  /// upload started, an export asked for, a step put off): a window that
  /// stops its pump while nothing happens starts it again.
  void set_pump_wake(std::function<void()> wake) { pump_wake_ = std::move(wake); }
  /// Ids of the batches not yet completed, all or from one page.
  std::vector<std::string> open_batches() const;
  std::vector<std::string> open_batches(UploadOrigin origin) const;

  /// "Export to Excel": every finished paper of the queue; `origin` is asked
  /// for a path through an export_ready event.
  void export_queue(UploadOrigin origin);
  /// The answer to an export_ready event: the path chosen, or nothing.
  void save_export(std::uint64_t export_id, const std::optional<std::filesystem::path>& path);
  /// The teacher's answer to a question event of `batch_id`'s reading (a
  /// file past the page bounds: read it or leave it); unknown ids are ignored.
  void answer_question(const std::string& batch_id, bool yes);

  /// Carries on, at the next pump, with the Capture & Grade uploads that were
  /// still being read when the app last closed (open_uploads.h), once in the
  /// life of the service; files gone or changed since are named in a warning
  /// to that page.
  void resume_open_uploads();
  /// Whether a Capture & Grade upload cut short by the last close waits to be
  /// carried on (reads the small record once).
  bool has_open_uploads_to_resume();

  /// The file queue's list and run (Upload & Grade).
  FileQueueRun& file_queue() { return *file_queue_; }
  const FileQueueRun& file_queue() const { return *file_queue_; }

  struct State;  // shared with the reader threads

 private:
  struct Resume;
  void carry_on_open_uploads();
  std::string start_reading(const UploadRequest& request, const Resume* resume);
  void keep_for_restart(const UploadRequest& request, const UploadBatch& batch, ReadPlan& plan, const Resume* resume);
  void tell(UploadOrigin origin, const UploadEvent& event);
  void caption(UploadOrigin origin, const std::string& text);
  void notice(UploadOrigin origin, UploadEvent::Notice kind, const std::string& title, const std::string& text);
  void on_queue_changed();
  void run_due_steps();
  void end_reading(const std::shared_ptr<UploadBatch>& batch, const ReaderOutcome& outcome);
  void complete(const std::shared_ptr<UploadBatch>& batch, const std::vector<QueueItem>& items);
  void add_late_papers(const std::vector<QueueItem>& all_items);
  void finish_completion(UploadBatch& batch, const std::vector<QueueItem>& items, BatchSummary summary);
  void export_through_dialog(UploadOrigin origin, const std::vector<QueueItem>& items);

  UploadServices services_;
  std::shared_ptr<State> state_;
  std::unique_ptr<FileQueueRun> file_queue_;
  void wake_pump() const {
    if (pump_wake_) pump_wake_();
  }

  std::optional<std::uint64_t> queue_listener_;
  std::function<void()> pump_wake_;
};

}  // namespace penrova
