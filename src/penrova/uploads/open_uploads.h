// Capture & Grade uploads kept across a restart. Before an upload's files are
// read its request goes into capture_uploads.json; as papers are queued and
// files finished the record follows, and once reading ends it is dropped. At
// the next start each upload still listed carries on where it stopped: files
// already finished are not read again, the file being read is read again
// with the papers already queued left out, and a file that is gone or changed
// since is named to the teacher with the pages that were never graded.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "penrova/storage/open_upload.h"

namespace penrova {

/// The list of open uploads, shared by the UI thread and the readers. Each
/// change is written whole at once; a failed write of a reader's note is let
/// go (the queue still holds the paper, and the note is written again with
/// the next one).
class OpenUploadLog {
 public:
  using Load = std::function<std::vector<OpenUpload>()>;
  using Save = std::function<void(const std::vector<OpenUpload>&)>;
  OpenUploadLog(Load load, Save save);

  /// Every upload listed (read from the file the first time).
  std::vector<OpenUpload> all();
  /// Adds `upload` and writes the list; throws when it cannot be written.
  void begin(const OpenUpload& upload);
  /// A reader read `source` into `pages` pages, the first of its papers at `first_position`.
  void file_read(const std::string& batch_id, int source, int pages, int first_position);
  void paper_queued(const std::string& batch_id, const UploadedPaper& paper);
  /// Every paper of `source` is queued, or it was left unread on purpose.
  void file_done(const std::string& batch_id, int source);
  /// Drops the upload: its reading has ended.
  void end(const std::string& batch_id);

 private:
  void change(const std::string& batch_id, const std::function<void(OpenUpload&)>& edit);
  void load_locked();
  void save_locked();

  Load load_;
  Save save_;
  std::mutex mutex_;
  bool loaded_ = false;
  std::vector<OpenUpload> uploads_;
};

/// What identifies a file's contents well enough to tell it was replaced.
struct SourceStamp {
  std::uintmax_t size = 0;
  std::int64_t modified = 0;
  bool operator==(const SourceStamp&) const = default;
};
/// nullopt when `path` is not a readable regular file.
std::optional<SourceStamp> source_stamp(const std::filesystem::path& path);

/// The record of a new upload of `paths`, stamped as they are now.
OpenUpload new_open_upload(const std::string& batch_id, const std::vector<std::filesystem::path>& paths,
                           const PaperSettings& paper, bool split_by_student, int pages_per_student,
                           bool export_requested);

/// Pages of one file that will not be graded: `first_page` to `last_page`
/// (0: to its end, which is not known), or the whole file when `first_page` is 0.
struct LostPages {
  std::string file_name;
  int first_page = 0;
  int last_page = 0;
  bool operator==(const LostPages&) const = default;
};

/// The pages of `source` its papers noted so far leave out; nothing when every
/// page of it is queued (or it was finished).
std::optional<LostPages> pages_not_queued(const OpenUpload& upload, int source);

inline constexpr const char* PAGES_NOT_GRADED_TITLE = "Some pages were not graded";
inline constexpr const char* RESUME_NOT_KEPT_TITLE = "This upload can't carry on after a restart";
/// Names each file and its pages that will not be graded, and what to do.
std::string pages_not_graded_text(const std::vector<LostPages>& lost);
/// Why the upload was not written down: it still runs, but not past a restart.
std::string resume_not_kept_text(const std::string& reason);

/// How an open upload carries on.
struct ResumePlan {
  std::vector<int> read;   // the sources to read, in order
  int first_position = 0;  // the position the first of them starts at
  int queued_before = 0;   // papers of the sources not read again
  std::set<int> already_queued;
  std::vector<LostPages> lost;
};

/// `queued` are the positions the grading queue holds for the upload's batch;
/// `stamp` looks at a source as it is now.
ResumePlan plan_resume(const OpenUpload& upload, const std::set<int>& queued,
                       const std::function<std::optional<SourceStamp>(const std::filesystem::path&)>& stamp);

}  // namespace penrova
