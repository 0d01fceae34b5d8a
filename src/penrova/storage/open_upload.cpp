/*
 * Gives typed access to the JSON document of an unfinished upload. Getters build fresh values from
 * the document on each call, with a fallback for a member that is absent or of the wrong type, so
 * a partly damaged record still reads. Setters write into the same document, which is what gets
 * saved. Changing a returned list therefore has no effect until it is passed back to its setter.
 */
#include "penrova/storage/open_upload.h"

#include <algorithm>

#include "penrova/storage/queue_item.h"

namespace penrova {

namespace {

constexpr const char* BATCH_ID = "batch_id";
constexpr const char* SOURCES = "sources";
constexpr const char* PATH = "path";
constexpr const char* SIZE = "size";
constexpr const char* MODIFIED = "modified";
constexpr const char* PAGES = "pages";
constexpr const char* DONE = "done";
constexpr const char* FIRST_POSITION = "first_position";
constexpr const char* PAPER = "paper";
constexpr const char* SPLIT_BY_STUDENT = "split_by_student";
constexpr const char* PAGES_PER_STUDENT = "pages_per_student";
constexpr const char* EXPORT_REQUESTED = "export_requested";
constexpr const char* PAPERS = "papers";
constexpr const char* POSITION = "position";
constexpr const char* SOURCE = "source";
constexpr const char* FIRST_PAGE = "first_page";
constexpr const char* LAST_PAGE = "last_page";

// The fallback also picks the type: a plain -1 reads an int, while size and modified name their
// wider types explicitly. A value stored as text or with a decimal point, such as "3" or 3.0,
// gives the fallback.
template <class Int>
Int integer_member(const Json& doc, const char* key, Int fallback) {
  const Json& value = json_member(doc, key);
  if (value.is_number_integer()) return value.get<Int>();
  return fallback;
}

}  // namespace

// The object test runs before the move, so it sees the document intact.
OpenUpload::OpenUpload(Json document) : JsonDocument(document.is_object() ? std::move(document) : Json::object()) {}

std::string OpenUpload::batch_id() const { return json_text_member(doc_, BATCH_ID); }
void OpenUpload::set_batch_id(const std::string& id) { member(BATCH_ID) = id; }

std::vector<UploadSource> OpenUpload::sources() const {
  std::vector<UploadSource> out;
  const Json& list = json_member(doc_, SOURCES);
  if (!list.is_array()) return out;
  for (const Json& item : list) {
    if (!item.is_object()) continue;
    // Values go in by position and must follow the field order of UploadSource. Pages and first
    // position fall back to -1, which means not read yet; 0 pages would mean a text.
    out.push_back({json_text_member(item, PATH), integer_member<std::uintmax_t>(item, SIZE, 0),
                   integer_member<std::int64_t>(item, MODIFIED, 0), integer_member(item, PAGES, -1),
                   json_bool_member(item, DONE, false), integer_member(item, FIRST_POSITION, -1)});
  }
  return out;
}

// Replaces the whole list with entries made from these six fields, so a change to one source needs
// all the others passed along too.
void OpenUpload::set_sources(const std::vector<UploadSource>& sources) {
  Json list = Json::array();
  for (const UploadSource& s : sources)
    list.push_back(Json{{PATH, s.path},
                        {SIZE, s.size},
                        {MODIFIED, s.modified},
                        {PAGES, s.pages},
                        {DONE, s.done},
                        {FIRST_POSITION, s.first_position}});
  member(SOURCES) = std::move(list);
}

// The settings are kept in the members a queued paper keeps them in, so both
// read a target's copy the same way.
PaperSettings OpenUpload::paper() const { return QueueItem(json_member(doc_, PAPER)).settings(); }
void OpenUpload::set_paper(const PaperSettings& paper) {
  // A fresh holder each time, so settings stored earlier do not mix with the new ones.
  QueueItem holder;
  holder.set_settings(paper);
  member(PAPER) = holder.document();
}

bool OpenUpload::split_by_student() const { return json_bool_member(doc_, SPLIT_BY_STUDENT, false); }
void OpenUpload::set_split_by_student(bool on) { member(SPLIT_BY_STUDENT) = on; }
// A negative stored count reads as 0; the setter stores what it is given, so the limit applies
// only here.
int OpenUpload::pages_per_student() const { return std::max(0, integer_member(doc_, PAGES_PER_STUDENT, 0)); }
void OpenUpload::set_pages_per_student(int pages) { member(PAGES_PER_STUDENT) = pages; }
bool OpenUpload::export_requested() const { return json_bool_member(doc_, EXPORT_REQUESTED, false); }
void OpenUpload::set_export_requested(bool on) { member(EXPORT_REQUESTED) = on; }

std::vector<UploadedPaper> OpenUpload::papers() const {
  std::vector<UploadedPaper> out;
  const Json& list = json_member(doc_, PAPERS);
  if (!list.is_array()) return out;
  for (const Json& item : list) {
    if (!item.is_object()) continue;
    // A missing position or source becomes -1, which is no valid index, instead of 0, which would
    // point at the first one. Missing pages become 0 and 0, the same as for a text.
    out.push_back({integer_member(item, POSITION, -1), integer_member(item, SOURCE, -1),
                   integer_member(item, FIRST_PAGE, 0), integer_member(item, LAST_PAGE, 0)});
  }
  return out;
}

// Also replaces the whole list, so adding a paper means reading papers(), appending to it and
// storing the result.
void OpenUpload::set_papers(const std::vector<UploadedPaper>& papers) {
  Json list = Json::array();
  for (const UploadedPaper& p : papers)
    list.push_back(
        Json{{POSITION, p.position}, {SOURCE, p.source}, {FIRST_PAGE, p.first_page}, {LAST_PAGE, p.last_page}});
  member(PAPERS) = std::move(list);
}

}  // namespace penrova
