// The reader of one upload, run off the UI thread: each file read into pages,
// cut into papers, and each paper queued as soon as the batch has a free slot.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "penrova/queue/queue_manager.h"
#include "penrova/storage/open_upload.h"
#include "penrova/uploads/upload_batch.h"
#include "penrova/uploads/upload_services.h"

namespace penrova {

/// Everything the reader needs, settled on the UI thread before it starts.
struct ReadPlan {
  std::string batch_id;
  std::vector<std::filesystem::path> paths;
  bool split_by_student = false;
  int pages_per_student = 0;
  std::string api_key;
  std::string model;
  /// What every paper of the batch shares. A paper's pages, and the name
  /// and class read off its page, are its own; a typed name (usually none)
  /// and the upload's class go to every paper.
  PaperSettings paper;
  /// No one to ask: a file past the page bounds becomes a problem, unread.
  bool unattended = false;
  /// Positions the queue already holds for a resumed batch.
  std::set<int> already_queued;
  /// The position of the first paper read (a resumed batch, past the files
  /// it finished before).
  int first_position = 0;
  /// Told on the reader's thread as it goes; each may be empty. `file` is
  /// the index in `paths`: it was read into `pages` pages (0: a text) and
  /// its first paper takes `first_position`, a paper of it was queued (or
  /// found queued already), every paper of it is queued or it was left
  /// unread on purpose.
  std::function<void(int file, int pages, int first_position)> file_read;
  std::function<void(const UploadedPaper& paper)> paper_queued;
  std::function<void(int file)> file_done;
};

/// Reads every path of the plan in order, queueing papers into the outcome,
/// and marks the outcome finished however it ends. `aborted` is asked before
/// each file and each paper.
void read_upload(const ReadPlan& plan, const UploadServices& services, const std::function<bool()>& aborted,
                 ReaderOutcome& outcome);

/// True when fewer of the batch's papers are pending or grading than the
/// queue's concurrency allows.
bool slot_free(const std::string& batch_id, const UploadServices& services);

/// Returns once fewer of the batch's papers are pending or grading than the
/// queue's concurrency allows, or once the batch is aborted.
void wait_for_slot(const std::string& batch_id, const UploadServices& services, const std::function<bool()>& aborted);

}  // namespace penrova
