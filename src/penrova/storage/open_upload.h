// An upload started from Capture & Grade that has not queued all its papers
// yet, as kept in capture_uploads.json: written before its files are read, so
// that after a restart the rest of them is read and queued (or the teacher is
// told which pages were lost). The type owns the member names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "penrova/storage/json_record.h"
#include "penrova/storage/paper_settings.h"

namespace penrova {

/// One file of the upload, and what its reader has made of it so far.
struct UploadSource {
  std::string path;           // UTF-8
  std::uintmax_t size = 0;    // as it was when the upload started
  std::int64_t modified = 0;  // last write, nanoseconds since the file clock's epoch
  int pages = -1;             // the pages it was read into; -1 until read (0: a text)
  bool done = false;          // every paper of it was queued (or it could not be read)
  int first_position = -1;    // the position its first paper takes; -1 until read

  bool operator==(const UploadSource&) const = default;
};

/// A paper the upload queued: its place in the batch and the pages of its
/// file it holds (1-based, inclusive; 0 and 0 for a document read as text).
struct UploadedPaper {
  int position = 0;
  int source = 0;  // index into the sources
  int first_page = 0;
  int last_page = 0;

  bool operator==(const UploadedPaper&) const = default;
};

class OpenUpload : public JsonDocument {
 public:
  OpenUpload() = default;
  /// A stored upload; a document that is not an object counts as empty.
  explicit OpenUpload(Json document);

  std::string batch_id() const;
  void set_batch_id(const std::string& id);
  std::vector<UploadSource> sources() const;
  void set_sources(const std::vector<UploadSource>& sources);
  /// The settings every paper of the upload gets (with its own copy of the target).
  PaperSettings paper() const;
  void set_paper(const PaperSettings& paper);
  bool split_by_student() const;
  void set_split_by_student(bool on);
  int pages_per_student() const;
  void set_pages_per_student(int pages);
  bool export_requested() const;
  void set_export_requested(bool on);
  std::vector<UploadedPaper> papers() const;
  void set_papers(const std::vector<UploadedPaper>& papers);

  bool operator==(const OpenUpload&) const = default;
};

/// capture_uploads.json in list order; empty when missing, damaged or not a
/// list (a damaged or oversized file is set aside first and reported).
std::vector<OpenUpload> load_open_uploads();
/// Writes the whole list atomically; throws FileError.
void save_open_uploads(const std::vector<OpenUpload>& uploads);

}  // namespace penrova
