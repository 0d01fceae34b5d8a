/*
 * Keeps each rubric, answer key, history entry, class and grade level as a JSON file of its own,
 * in one folder per kind, through shared helpers steered by a StoreKind row. A load checks the
 * identifier, reads under a size limit and sets `id` from the file name; a save checks or makes
 * the identifier, serialises, checks the size and only then replaces the file. Listings pass over
 * files they cannot read, where most single loads raise. Classes point to their grade level by
 * identifier alone, so deleting a level and filing orphans both walk the class listing. The files
 * are the only state.
 */
#include "penrova/storage/stores.h"

#include <algorithm>
#include <system_error>

#include "penrova/foundation/ids.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/config.h"
#include "penrova/storage/store_common.h"

namespace penrova {
namespace fs = std::filesystem;

/// Lets the stores check and assign a typed record's identifier in place.
struct RecordStoreAccess {
  // A reference, not a copy: save_record writes `id` through it into the caller's own record.
  static Json& document(JsonRecord& record) { return record.doc_; }
};

bool is_valid_record_id(const std::string& id) {
  // Trimming serves this test only. An id of spaces is refused, but " a" passes and keeps its
  // space in the file name.
  if (text::trim(id).empty()) return false;
  // ':' too: on Windows "C:x" would make the joined path leave the folder.
  if (id.find_first_of("/\\:") != std::string::npos) return false;
  return id != "." && id != "..";
}

namespace store_detail {

// Turns the filesystem exception into FileError, the type callers of the save functions expect for
// write failures.
void prepare_dirs_for_write() {
  try {
    ensure_dirs();
  } catch (const fs::filesystem_error& e) {
    throw FileError(std::string("Could not create the data folders: ") + e.what());
  }
}

void prepare_dirs_for_list() {
  try {
    ensure_dirs();
  } catch (const fs::filesystem_error&) {
    // A folder that cannot be created simply lists as empty.
  }
}

std::vector<ListedFile> list_json_files(const fs::path& dir, bool newest_first) {
  std::vector<ListedFile> files;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return files;
  // Stepping with an error code, where a range-for would throw, lets a folder that fails partway
  // still give the files gathered so far.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    // False as well when the type cannot be read, so such an entry is skipped just like a
    // subfolder.
    if (!it->is_regular_file(type_ec)) continue;
    std::string name = path_to_utf8(it->path().filename());
    auto stem = listed_record_stem(name);
    if (!stem) continue;
    files.push_back({std::move(name), std::move(*stem), it->path()});
  }
  // Compares bytes of the whole name, ".json" included: "a-b.json" comes before "a.json" because
  // '-' sorts below '.'. History ids start with date and time, so descending order puts the newest
  // first.
  std::sort(files.begin(), files.end(), [newest_first](const ListedFile& a, const ListedFile& b) {
    return newest_first ? b.name < a.name : a.name < b.name;
  });
  return files;
}

std::optional<std::string> listed_record_stem(const std::string& file_name) {
  // Hidden names include the temporary files of atomic writes in progress.
  if (file_name.size() <= 5 || file_name.front() == '.' || !file_name.ends_with(".json")) return std::nullopt;
  // "abc.json" has 8 characters, so the first 3 remain; the size test above guarantees at least
  // one.
  std::string stem = file_name.substr(0, file_name.size() - 5);
  // Some systems allow ':' or '\' in file names. Listing such a file would offer an id that
  // load_record then refuses.
  if (!is_valid_record_id(stem)) return std::nullopt;
  return stem;
}

// A bad file becomes nullopt and not an exception, so it costs a listing one row and not the whole
// result.
std::optional<Json> read_record_file(const fs::path& path, std::uintmax_t max_bytes) {
  try {
    Json doc = read_json_file(path, max_bytes);
    if (doc.is_object()) return doc;
  } catch (const JsonReadError&) {
  }
  return std::nullopt;
}

std::vector<std::string> text_list(const Json& record, const char* key) {
  std::vector<std::string> out;
  const Json& list = json_member(record, key);
  if (!list.is_array()) return out;
  for (const auto& v : list)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

std::vector<std::string> record_pages(const Json& record) {
  std::vector<std::string> pages = text_list(record, IMAGE_PATHS);
  // The single member counts only when the list yields no text: `image_paths` ["a", "b"] with
  // `image_path` "c" gives a and b.
  if (pages.empty()) {
    std::string single = json_text_member(record, IMAGE_PATH);
    if (!single.empty()) pages.push_back(std::move(single));
  }
  return pages;
}

std::optional<std::string> optional_text(const Json& record, const char* key) {
  const Json& value = json_member(record, key);
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

}  // namespace store_detail

namespace {
using namespace store_detail;

// What differs between the kinds of record. `max_bytes` limits reading and writing alike, so both
// sides stay in step.
struct StoreKind {
  const char* folder;
  const char* noun;  // for messages: "rubric", "answer key", ...
  std::uintmax_t max_bytes;
};

// The folder names are part of the stored data: after a change here, records already saved under
// the old name would no longer be found.
constexpr StoreKind RUBRICS{"rubrics", "rubric", MAX_RECORD_FILE_BYTES};
constexpr StoreKind ANSWER_KEYS{"answer_keys", "answer key", MAX_RECORD_FILE_BYTES};
constexpr StoreKind HISTORY{"history", "history entry", MAX_HISTORY_FILE_BYTES};
constexpr StoreKind CLASSES{"classes", "class", MAX_RECORD_FILE_BYTES};
constexpr StoreKind GRADE_LEVELS{"grade_levels", "grade level", MAX_RECORD_FILE_BYTES};

fs::path folder_of(const StoreKind& kind) { return get_app_dir() / kind.folder; }

// Does no checking itself. Callers validate the id first or have just generated it; otherwise
// "../x" would lead out of the folder.
fs::path record_path(const StoreKind& kind, const std::string& id) {
  return folder_of(kind) / utf8_to_path(id + ".json");
}

void require_valid_id(const StoreKind& kind, const std::string& id) {
  if (!is_valid_record_id(id))
    throw StoreError(std::string("The ") + kind.noun + " identifier \"" + id +
                     "\" is not a plain file name, so it was refused.");
}

// An empty `name` is still used as the name; only an absent or non-text one gives way to the id.
std::string summary_name(const Json& record, const std::string& id) {
  const auto it = record.find("name");
  return it != record.end() && it->is_string() ? it->get<std::string>() : id;
}

// Reads and parses each file in full just to get its name, so the cost grows with the size of the
// records, not only their number.
std::vector<RecordSummary> list_summaries(const StoreKind& kind) {
  prepare_dirs_for_list();
  std::vector<RecordSummary> out;
  for (auto& file : list_json_files(folder_of(kind), false)) {
    const auto record = read_record_file(file.path, kind.max_bytes);
    if (!record) continue;
    out.push_back({file.stem, summary_name(*record, file.stem), std::move(file.path)});
  }
  return out;
}

// A read failure and a file holding something other than an object both surface as StoreError with
// the kind and id, so callers have one type to catch.
Json load_record(const StoreKind& kind, const std::string& id) {
  require_valid_id(kind, id);
  const fs::path path = record_path(kind, id);
  Json record;
  try {
    // The same limit save_record enforces, so a record it wrote is not refused here for its size.
    record = read_json_file(path, kind.max_bytes);
  } catch (const JsonReadError& e) {
    throw StoreError(std::string("Could not load the ") + kind.noun + " \"" + id + "\": " + e.what());
  }
  if (!record.is_object())
    throw StoreError(std::string("Could not load the ") + kind.noun + " \"" + id + "\": the file is damaged.");
  // The file name is the identifier everywhere else (listings, links), so a
  // disagreeing member must not send the next save to a second file.
  record["id"] = id;
  return record;
}

// Saves under the record's own `id`, or under one from `make_id` when that is absent, null or
// empty. The document is changed in place before the write, so after a failed write it already
// carries its id and a retry aims at the same file.
template <class MakeId>
std::string save_record(const StoreKind& kind, Json& record, MakeId make_id) {
  if (!record.is_object()) throw StoreError(std::string("A ") + kind.noun + " must be a JSON object to be saved.");
  std::string id;
  const auto it = record.find("id");
  if (it != record.end() && !it->is_null()) {
    // A number such as 5 is refused, neither turned into "5" nor taken as missing, which would
    // store a second copy under a new id.
    if (!it->is_string())
      throw StoreError(std::string("The ") + kind.noun + " identifier is not text, so it was refused.");
    id = it->get<std::string>();
  }
  prepare_dirs_for_write();
  if (id.empty()) {
    // Random identifiers practically never collide; checking costs one stat
    // and makes sure a new record can never replace an existing one.
    for (int attempt = 0;; ++attempt) {
      // Leaves the loop at the first unused name. Attempts 0 to 64 allow 65 tries before giving
      // up.
      id = make_id();
      if (!fs::exists(record_path(kind, id))) break;
      if (attempt == 64) throw StoreError(std::string("Could not make a new ") + kind.noun + " identifier.");
    }
  } else {
    // An id the record brought along may name an existing file, which is then replaced: this is
    // how edits are saved.
    require_valid_id(kind, id);
  }
  // Must come before serialising, so the stored text holds the id too.
  record["id"] = id;
  // Never write what the next listing would leave out as damaged.
  const std::string text = to_json_text(record);
  // Bytes are compared with bytes, and the limit itself is allowed: a rubric of exactly 5242880
  // bytes is still saved.
  if (text.size() > kind.max_bytes)
    throw StoreError(std::string("The ") + kind.noun + " is too large to save (" + megabytes_text(text.size()) +
                     "; at most " + megabytes_text(kind.max_bytes) + "), so the stored copy was left as it was.");
  // The first step that touches the stored record; a failed check above leaves the earlier copy in
  // place.
  write_file_atomic(record_path(kind, id), text);
  return id;
}

void delete_record(const StoreKind& kind, const std::string& id) {
  require_valid_id(kind, id);
  std::error_code ec;
  fs::remove(record_path(kind, id), ec);
  // fs::remove reports a missing file as false without an error; the second test also lets a
  // not-found error pass.
  if (ec && ec != std::errc::no_such_file_or_directory)
    throw FileError(std::string("Could not delete the ") + kind.noun + " \"" + id + "\": " + ec.message());
}

template <class Record>
Record load_typed(const StoreKind& kind, const std::string& id) {
  return Record(load_record(kind, id));
}

// Passes the inner document by reference, so an id made by new_record_id shows up in the caller's
// record.
template <class Record>
std::string save_typed(const StoreKind& kind, Record& record) {
  return save_record(kind, RecordStoreAccess::document(record), new_record_id);
}

}  // namespace

// ---- rubrics and answer keys ----

std::vector<RecordSummary> list_rubrics() { return list_summaries(RUBRICS); }
Rubric load_rubric(const std::string& id) { return load_typed<Rubric>(RUBRICS, id); }
std::string save_rubric(Rubric& record) { return save_typed(RUBRICS, record); }
void delete_rubric(const std::string& id) { delete_record(RUBRICS, id); }

std::vector<RecordSummary> list_answer_keys() { return list_summaries(ANSWER_KEYS); }
AnswerKey load_answer_key(const std::string& id) { return load_typed<AnswerKey>(ANSWER_KEYS, id); }
std::string save_answer_key(AnswerKey& record) { return save_typed(ANSWER_KEYS, record); }
void delete_answer_key(const std::string& id) { delete_record(ANSWER_KEYS, id); }

// ---- history ----

fs::path store_detail::history_folder() { return folder_of(HISTORY); }

// Works on a copy of the document and sets the entry's id only after the write succeeded, so a
// failed save leaves the entry unchanged, unlike save_typed.
std::string save_history_entry(HistoryEntry& entry) {
  Json doc = entry.document();
  const std::string id = save_record(HISTORY, doc, new_history_id);
  entry.set_id(id);
  return id;
}

std::optional<HistoryEntry> load_history_entry(const std::string& id) {
  if (!is_valid_record_id(id)) return std::nullopt;
  auto entry = read_record_file(record_path(HISTORY, id), HISTORY.max_bytes);
  if (!entry) return std::nullopt;
  (*entry)["id"] = id;
  return HistoryEntry(std::move(*entry));
}

// Holds all entries complete in memory at once, so memory use grows with the whole history.
std::vector<HistoryEntry> list_history() {
  prepare_dirs_for_list();
  std::vector<HistoryEntry> out;
  const auto files = list_json_files(folder_of(HISTORY), true);
  out.reserve(files.size());
  for (const auto& file : files) {
    auto entry = read_record_file(file.path, HISTORY.max_bytes);
    if (!entry) continue;
    (*entry)["id"] = file.stem;
    out.emplace_back(std::move(*entry));
  }
  return out;
}

void delete_history_entry(const std::string& id) { delete_record(HISTORY, id); }

// ---- classes and grade levels ----

std::vector<ClassSummary> list_classes() {
  prepare_dirs_for_list();
  std::vector<ClassSummary> out;
  for (auto& file : list_json_files(folder_of(CLASSES), false)) {
    const auto record = read_record_file(file.path, CLASSES.max_bytes);
    if (!record) continue;
    ClassSummary summary{file.stem, summary_name(*record, file.stem), std::nullopt, std::move(file.path)};
    const auto level = record->find("grade_level_id");
    // An empty text is kept as "" and not turned into nullopt; the migration below treats both as
    // having no grade level.
    if (level != record->end() && level->is_string()) summary.grade_level_id = level->get<std::string>();
    out.push_back(std::move(summary));
  }
  return out;
}

ClassRecord load_class(const std::string& id) { return load_typed<ClassRecord>(CLASSES, id); }
std::string save_class(ClassRecord& record) { return save_typed(CLASSES, record); }
void delete_class(const std::string& id) { delete_record(CLASSES, id); }

std::vector<RecordSummary> list_grade_levels() { return list_summaries(GRADE_LEVELS); }
GradeLevel load_grade_level(const std::string& id) { return load_typed<GradeLevel>(GRADE_LEVELS, id); }
std::string save_grade_level(GradeLevel& record) { return save_typed(GRADE_LEVELS, record); }

// The classes go first and the level last. If a class cannot be deleted, the exception leaves the
// level in place and the call can be repeated; the other order could leave classes pointing to a
// level that is gone.
void delete_grade_level(const std::string& id) {
  // delete_record checks this too, but only after the loop, when classes could already be deleted.
  require_valid_id(GRADE_LEVELS, id);
  for (const auto& summary : list_classes())
    if (summary.grade_level_id && *summary.grade_level_id == id) delete_class(summary.id);
  delete_record(GRADE_LEVELS, id);
}

int migrate_orphan_classes_to_default_grade_level() {
  std::vector<std::string> orphans;
  // Orphans are classes whose grade level id is absent, not text or empty. One that names a level
  // no longer there is not counted.
  for (const auto& summary : list_classes())
    if (!summary.grade_level_id || summary.grade_level_id->empty()) orphans.push_back(summary.id);
  if (orphans.empty()) return 0;

  std::string level_id;
  for (const auto& level : list_grade_levels()) {
    // The listing is in file-name order, so of two levels with this name the first file wins. A
    // level without a name is listed under its id and can match by that.
    if (level.name == DEFAULT_GRADE_LEVEL_NAME) {
      level_id = level.id;
      break;
    }
  }
  if (level_id.empty()) {
    GradeLevel level = GradeLevel::named(DEFAULT_GRADE_LEVEL_NAME);
    level_id = save_grade_level(level);
  }

  int filed = 0;
  for (const auto& id : orphans) {
    ClassRecord record;
    // Only the load is inside the try: a class that vanished or broke since the listing is skipped
    // and not counted.
    try {
      record = load_class(id);
    } catch (const StoreError&) {
      continue;
    }
    record.set_grade_level_id(level_id);
    // A failed save ends the run here. Classes filed earlier stay filed and are no longer orphans,
    // so a later call takes up the rest.
    save_class(record);
    ++filed;
  }
  return filed;
}

}  // namespace penrova
