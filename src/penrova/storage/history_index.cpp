#include "penrova/storage/history_index.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/json_io.h"
#include "penrova/foundation/paths.h"
#include "penrova/storage/store_common.h"

namespace penrova {
namespace fs = std::filesystem;

namespace {

enum class ReadOutcome { entry, damaged, unreadable };

/// Reads one entry as list_history does, but tells a damaged file (kept as
/// damaged until its stamp changes) from one that could not be read at all
/// (tried again next time: the failure may pass while the content stays).
ReadOutcome read_entry(const fs::path& path, const std::string& id, HistorySnapshot::EntryPtr& out) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (!ec && size > store_detail::MAX_HISTORY_FILE_BYTES) return ReadOutcome::damaged;
  std::string text;
  try {
    text = read_file(path);
  } catch (const FileError&) {
    return ReadOutcome::unreadable;
  }
  try {
    if (text.size() > store_detail::MAX_HISTORY_FILE_BYTES) return ReadOutcome::damaged;
    Json doc = parse_json(text);
    if (!doc.is_object()) return ReadOutcome::damaged;
    doc["id"] = id;
    out = std::make_shared<const HistoryEntry>(std::move(doc));
    return ReadOutcome::entry;
  } catch (const JsonReadError&) {
    return ReadOutcome::damaged;
  }
}

/// A listed entry with the first 16 bytes of its file name packed into two
/// numbers: the sort then compares numbers held in the array itself instead
/// of chasing 20,000 names scattered over the heap.
struct Listed {
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  std::string_view name;
  HistorySnapshot::EntryPtr entry;

  Listed(std::string_view file_name, HistorySnapshot::EntryPtr e) : name(file_name), entry(std::move(e)) {
    for (std::size_t i = 0; i < 16; ++i) {
      const std::uint64_t byte = i < name.size() ? static_cast<unsigned char>(name[i]) : 0;
      std::uint64_t& word = i < 8 ? head : tail;
      word = (word << 8) | byte;
    }
  }
};

/// Newest first: descending by the bytes of the file name, as list_history sorts.
bool listed_before(const Listed& a, const Listed& b) {
  if (a.head != b.head) return a.head > b.head;
  if (a.tail != b.tail) return a.tail > b.tail;
  return b.name < a.name;
}

}  // namespace

const HistoryEntry* HistorySnapshot::find(const std::string& id) const {
  for (const auto& entry : entries_)
    if (entry->id() == id) return entry.get();
  return nullptr;
}

std::shared_ptr<const HistorySnapshot> HistoryIndex::snapshot() const {
  std::lock_guard lock(snapshot_mutex_);
  return snapshot_;
}

void HistoryIndex::note_written(const std::string& id) {
  std::lock_guard lock(noted_mutex_);
  noted_.push_back(id);
}

bool HistoryIndex::refresh(const std::function<bool()>& should_stop) {
  std::lock_guard lock(refresh_mutex_);
  return refresh_folder(should_stop);
}

bool HistoryIndex::refresh_written() {
  std::lock_guard lock(refresh_mutex_);
  if (pass_ == 0 || store_detail::history_folder() != folder_) return refresh_folder({});
  std::vector<std::string> noted;
  {
    std::lock_guard noted_lock(noted_mutex_);
    noted.swap(noted_);
  }
  std::sort(noted.begin(), noted.end());
  noted.erase(std::unique(noted.begin(), noted.end()), noted.end());
  std::vector<HistorySnapshot::EntryPtr> entries = snapshot()->entries();
  for (const std::string& id : noted) {
    const std::string name = id + ".json";
    if (!store_detail::listed_record_stem(name)) continue;
    HistorySnapshot::EntryPtr entry;
    const ReadOutcome outcome = read_entry(folder_ / utf8_to_path(name), id, entry);
    auto found = files_.find(name);
    const HistorySnapshot::EntryPtr old = found != files_.end() ? found->second.entry : nullptr;
    if (outcome == ReadOutcome::unreadable) {
      // Gone (or unreadable for now): left out, as a listing would leave it.
      if (found != files_.end()) files_.erase(found);
    } else {
      if (old && entry && old->document() == entry->document()) entry = old;
      // The stamp is not known without a listing: the next refresh() reads the
      // file once more and, finding the same entry, keeps it as it is.
      files_.insert_or_assign(name, Cached{platform::FileStamp{}, entry, pass_});
    }
    if (old == entry) continue;
    if (old) std::erase(entries, old);
    if (!entry) continue;
    // Newest first, by file name, as a listing sorts them.
    const auto place = std::lower_bound(entries.begin(), entries.end(), name,
                                        [](const auto& e, const std::string& n) { return e->id() + ".json" > n; });
    entries.insert(place, entry);
  }
  return publish(std::move(entries));
}

bool HistoryIndex::publish(std::vector<HistorySnapshot::EntryPtr> entries) {
  const auto current = snapshot();
  if (entries == current->entries()) return false;
  auto next = std::make_shared<const HistorySnapshot>(std::move(entries), current->revision() + 1);
  std::lock_guard publish(snapshot_mutex_);
  snapshot_ = std::move(next);
  return true;
}

bool HistoryIndex::refresh_folder(const std::function<bool()>& should_stop) {
  {
    // What the listing finds needs no second read.
    std::lock_guard noted_lock(noted_mutex_);
    noted_.clear();
  }
  store_detail::prepare_dirs_for_list();
  const fs::path folder = store_detail::history_folder();
  if (folder != folder_) {
    files_.clear();
    folder_ = folder;
  }
  const std::uint64_t pass = ++pass_;

  std::vector<Listed> listed;
  listed.reserve(files_.size() + 16);
  std::size_t kept = 0;  // remembered files listed in this pass
  for (auto& file : platform::list_folder_files(folder)) {
    if (should_stop && should_stop()) return false;
    // Only names that passed the listing's rules are remembered, so an
    // unchanged file needs no second look at its name.
    auto found = files_.find(file.name);
    if (found == files_.end() || found->second.stamp != file.stamp) {
      const auto stem = store_detail::listed_record_stem(file.name);
      if (!stem) continue;
      HistorySnapshot::EntryPtr entry;
      const ReadOutcome outcome = read_entry(folder / utf8_to_path(file.name), *stem, entry);
      if (outcome == ReadOutcome::unreadable) {
        // Left out, as list_history leaves it out, and not remembered.
        if (found != files_.end()) files_.erase(found);
        continue;
      }
      // A file touched without a change (copied back, saved unchanged) keeps
      // its entry, so views see no change and redraw nothing.
      if (found != files_.end() && entry && found->second.entry && found->second.entry->document() == entry->document())
        entry = found->second.entry;
      found = files_.insert_or_assign(std::move(file.name), Cached{file.stamp, std::move(entry), 0}).first;
    }
    found->second.seen = pass;
    ++kept;
    if (found->second.entry) listed.emplace_back(found->first, found->second.entry);
  }
  // Usually nothing was removed: then the walk over every remembered file is skipped.
  if (kept != files_.size()) std::erase_if(files_, [pass](const auto& item) { return item.second.seen != pass; });

  std::sort(listed.begin(), listed.end(), listed_before);
  std::vector<HistorySnapshot::EntryPtr> entries;
  entries.reserve(listed.size());
  for (auto& item : listed) entries.push_back(std::move(item.entry));

  return publish(std::move(entries));
}

}  // namespace penrova
