// The record stores: one JSON file per rubric, answer key, history entry,
// class and grade level, plus the roster and the two queue files. Every call
// reads or writes whole files, so the stores take no locks: writes go through
// a temporary file and an atomic rename, and a reader never sees half a file.
//
// What each kind of call does when it cannot do its work:
// - list_*: never raises; files that cannot be read or parsed are skipped, and
//   a data folder that cannot be created lists as empty.
// - load_rubric, load_answer_key, load_class, load_grade_level: raise
//   StoreError (missing, unreadable or damaged file, refused identifier).
// - load_history_entry: gives nullopt for the same cases, because a history
//   entry is looked up from links (queue rows, gradebook cells) that may be stale.
// - save_*: raise StoreError for a refused identifier, one that is not text or
//   a document that is not an object, and FileError when the file cannot be
//   written (the stored file is then unchanged).
// - delete_*: raise StoreError for a refused identifier and FileError when an
//   existing file cannot be removed; a missing file is not an error.
// - single files (roster, queues): loading never raises and gives an empty
//   list for a missing or damaged file; saving raises FileError.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "penrova/foundation/failure.h"
#include "penrova/foundation/json_io.h"
#include "penrova/storage/answer_key.h"
#include "penrova/storage/class_record.h"
#include "penrova/storage/file_job.h"
#include "penrova/storage/history_entry.h"
#include "penrova/storage/rubric.h"

namespace penrova {

/// Raised when a record cannot be loaded (missing, unreadable, not a JSON
/// object) or when an identifier is not a plain file-name stem or not text.
/// Write failures arrive as FileError.
class StoreError : public Failure {
 public:
  explicit StoreError(const std::string& message) : Failure(FailureKind::file, message) {}
};

/// One line of a listing: `id` is the file name without ".json" (it wins over
/// the record's own `id` member), `name` the record's `name` or the id.
struct RecordSummary {
  std::string id;
  std::string name;
  std::filesystem::path path;
};

struct ClassSummary {
  std::string id;
  std::string name;
  std::optional<std::string> grade_level_id;  // nullopt when absent or not text
  std::filesystem::path path;
};

/// True when `id` can name a record file inside its folder: not empty after
/// trimming, no /, \ or : (a drive on Windows), and not "." or "..".
/// Identifiers arrive from files other machines wrote, so every load, save
/// and delete checks this.
bool is_valid_record_id(const std::string& id);

// ---- rubrics and answer keys (ascending by file name) ----
std::vector<RecordSummary> list_rubrics();
Rubric load_rubric(const std::string& id);  // sets `id` to the file stem
std::string save_rubric(Rubric& record);    // assigns an 8-hex id when empty; returns it
void delete_rubric(const std::string& id);  // a missing file is not an error

std::vector<RecordSummary> list_answer_keys();
AnswerKey load_answer_key(const std::string& id);
std::string save_answer_key(AnswerKey& record);
void delete_answer_key(const std::string& id);

// ---- history (newest first) ----
/// Assigns YYYYMMDD_HHMMSS_xxxxxx from the current time when `id` is empty,
/// so a regraded paper keeps and overwrites its own entry.
std::string save_history_entry(HistoryEntry& entry);
/// nullopt when the file is missing, unreadable, not an object, or the id is refused.
std::optional<HistoryEntry> load_history_entry(const std::string& id);
/// Every readable entry, whole, in descending file-name order; `id` set to the stem.
std::vector<HistoryEntry> list_history();
void delete_history_entry(const std::string& id);

// ---- classes and grade levels (ascending by file name) ----
std::vector<ClassSummary> list_classes();
ClassRecord load_class(const std::string& id);
std::string save_class(ClassRecord& record);
void delete_class(const std::string& id);  // leaves history entries and work folders

std::vector<RecordSummary> list_grade_levels();
GradeLevel load_grade_level(const std::string& id);
std::string save_grade_level(GradeLevel& record);
/// Deletes every class filed under the grade level, then the grade level.
void delete_grade_level(const std::string& id);

/// Files every class without a grade level under the first grade level named
/// exactly "General", creating it when there is none. Returns how many classes
/// were filed; does nothing (and creates nothing) when there is no orphan.
/// A class that cannot be loaded is skipped; write failures raise FileError.
int migrate_orphan_classes_to_default_grade_level();

// ---- single files ----
/// roster.json as a list of names; empty when missing or damaged.
std::vector<std::string> load_roster();
/// Writes the roster: names trimmed, empty ones dropped, case-insensitive
/// duplicates dropped (first spelling kept).
void save_roster(const std::vector<std::string>& names);

/// capture_queue.json; always an array (empty when missing, damaged or not an
/// array). A damaged file is set aside first (damaged_file.h) and reported.
Json load_capture_queue();
void save_capture_queue(const Json& items);
// file_queue.json: load_file_queue / save_file_queue in file_job.h.

// ---- captures and exports ----
/// captures/capture_YYYYMMDD_HHMMSS{ext}; creates the folders, not the file.
/// A second call within the same second (in this process, or when the first
/// file already exists) gets capture_YYYYMMDD_HHMMSS_2{ext}, _3, ...
std::filesystem::path new_capture_path(const std::string& ext = ".jpg");
/// captures/capture_YYYYMMDD_HHMMSS_pNN_xxxxxx.jpg for page `page` of an
/// imported document (NN two digits or more, x random hex, so pages written
/// within one second stay apart); creates the folders, not the file.
std::filesystem::path new_page_capture_path(int page);

/// The exports folder of the application directory, created when missing.
std::filesystem::path default_export_folder();

/// {folder}/{safe base}.xlsx, or the first free "{safe} (2).xlsx", "(3)", ...
/// Creates the folder. An earlier spreadsheet is never overwritten.
std::filesystem::path unique_export_path(const std::filesystem::path& folder, const std::string& base_name);

}  // namespace penrova
