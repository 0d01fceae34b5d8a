// One file of the file queue as stored in file_queue.json: a document to grade
// unattended with its own class, target and page split. The type owns the
// member names and the reader defaults; the document keeps members this
// version doesn't know and the order they were written in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penrova/storage/json_record.h"

namespace penrova {

enum class FileJobStatus { waiting, running, done, error };

/// How a file divides into papers: a fixed number of pages each, a new paper
/// wherever a new name appears, or the whole file as one paper.
enum class FileJobSplit { fixed, split, one };

/// The stored words: "waiting", "running", "done", "error".
std::string_view file_job_status_text(FileJobStatus status);
/// "fixed", "split", "one".
std::string_view file_job_split_text(FileJobSplit split);

inline constexpr int FILE_JOB_PAGES_PER_STUDENT = 2;

/// What the job dialog sets on a job.
struct FileJobSettings {
  std::optional<std::string> class_id;  // none: each page's class is read off it
  std::string class_label;
  std::string weight_category;
  FileJobSplit split = FileJobSplit::fixed;
  int pages_per_student = FILE_JOB_PAGES_PER_STUDENT;
  bool corrections = false;
  bool handwritten_only = true;
  bool skip_gradebook = false;
  std::optional<std::string> rubric_id;
  std::optional<std::string> answer_key_id;
  std::string target_name;

  bool operator==(const FileJobSettings&) const = default;
};

class FileJob : public JsonRecord {
 public:
  /// An empty job (no members at all).
  FileJob() = default;
  /// A stored job; a document that is not an object counts as empty.
  explicit FileJob(Json document);
  /// A new waiting job with every member in its stored order.
  static FileJob queued(const std::string& id, const std::string& path, const std::string& file_name,
                        const std::string& added_at, const FileJobSettings& settings);

  std::string path() const;
  std::string file_name() const;

  /// An unknown stored word reads as waiting.
  FileJobStatus status() const;
  void set_status(FileJobStatus status);
  std::string note() const;
  void set_note(const std::string& note);
  std::string export_path() const;
  void set_export_path(const std::string& path);
  int graded() const;
  int failed() const;
  void set_counts(int graded, int failed);
  std::string added_at() const;

  /// Absent members give the reader defaults.
  FileJobSettings settings() const;
  void set_settings(const FileJobSettings& settings);

  /// The upload batch of the job's last run; empty before it first ran.
  std::string batch_id() const;
  void set_batch_id(const std::string& id);

  bool operator==(const FileJob&) const = default;
};

/// file_queue.json in list order; empty when missing, damaged or not an array
/// (elements that are not objects are skipped). A damaged file is set aside
/// first (damaged_file.h) and reported.
std::vector<FileJob> load_file_queue();
/// Writes the whole list atomically.
void save_file_queue(const std::vector<FileJob>& jobs);

}  // namespace penrova
