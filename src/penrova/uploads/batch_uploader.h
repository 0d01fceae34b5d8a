// Uploaded files graded as batches: each file read on a background thread and
// cut into papers (one per file, a fixed number of pages each, or a new paper
// wherever a page carries a name), fed to the grading queue no faster than it
// grades, and, once every paper of a batch has finished, that batch's
// spreadsheet written and its summary handed back.
//
// One uploader belongs to one page and is used from the UI thread only; the
// page runs a timer every UPLOAD_POLL_INTERVAL calling poll() (it has work to
// deliver while is_busy()), and calls look_for_finished_batches() from its
// queue listener. Files, name reads and spreadsheets are all dealt with on
// the job runner; the UI thread only hands work out and takes results in.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "penrova/uploads/upload_request.h"
#include "penrova/uploads/upload_services.h"
#include "penrova/uploads/upload_view.h"

namespace penrova {

struct UploadBatch;
class ReaderOutcome;

inline constexpr std::chrono::milliseconds UPLOAD_POLL_INTERVAL{300};

class BatchUploader {
 public:
  BatchUploader(UploadServices services, UploadView& view);
  /// Aborts every open batch; readers still running stop on their own and
  /// report to nobody.
  ~BatchUploader();
  BatchUploader(const BatchUploader&) = delete;
  BatchUploader& operator=(const BatchUploader&) = delete;

  /// Starts reading `request.paths` in the background and returns the batch
  /// id at once; empty when there is no grading target (nothing started).
  std::string start_upload(const UploadRequest& request);
  /// Brings the readers' progress and outcomes (the end of reading) and
  /// written spreadsheets (the rest of a batch's completion) to the UI thread.
  void poll();
  /// Completes every batch whose papers have all finished.
  void look_for_finished_batches();
  /// Stops every open batch from reading and queueing more ("Cancel queue",
  /// the file queue's Stop). Papers already queued still grade, and the batch
  /// still completes with them.
  void abort_all();
  /// True while any batch's files are still being read.
  bool is_reading() const;
  /// True while anything started here has not been delivered by poll() yet.
  bool is_busy() const;
  /// Ids of the batches not yet completed.
  std::vector<std::string> open_batches() const;

  /// "Export to Excel": every finished paper of the queue into a spreadsheet
  /// chosen through the save dialog.
  void export_queue();

  struct State;  // shared with the reader threads

 private:
  void end_reading(const std::shared_ptr<UploadBatch>& batch, const ReaderOutcome& outcome);
  void complete(const std::shared_ptr<UploadBatch>& batch, const std::vector<QueueItem>& items);
  void finish_completion(UploadBatch& batch, const std::vector<QueueItem>& items, BatchSummary summary);
  void export_through_dialog(const std::vector<QueueItem>& items);
  void save_through_dialog(std::vector<HistoryEntry> entries);

  UploadServices services_;
  UploadView& view_;
  std::shared_ptr<State> state_;
};

}  // namespace penrova
