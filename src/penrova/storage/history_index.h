// One in-memory index of the history folder, shared by every view of graded
// papers (the History page, the gradebook, the Home statistics). The first
// refresh reads every entry; each later one lists the folder and re-reads only
// the files that are new or whose stamp (identity, size, times) changed, and
// drops the removed ones. A snapshot therefore holds exactly what
// list_history gave at the moment of the refresh, in the same order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "penrova/foundation/platform.h"
#include "penrova/storage/history_entry.h"

namespace penrova {

/// The history as one refresh found it: newest first, never changed after it
/// is made, so any thread may read it while the next refresh runs.
class HistorySnapshot {
 public:
  using EntryPtr = std::shared_ptr<const HistoryEntry>;

  HistorySnapshot() = default;
  HistorySnapshot(std::vector<EntryPtr> entries, std::uint64_t revision)
      : entries_(std::move(entries)), revision_(revision) {}

  const std::vector<EntryPtr>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const HistoryEntry& operator[](std::size_t i) const { return *entries_[i]; }

  /// The entry whose id is `id`, or nullptr.
  const HistoryEntry* find(const std::string& id) const;

  /// Grows by one each time a refresh publishes a different list, so a view
  /// can tell whether it has anything to redraw.
  std::uint64_t revision() const { return revision_; }

 private:
  std::vector<EntryPtr> entries_;
  std::uint64_t revision_ = 0;
};

class HistoryIndex {
 public:
  /// Indexes the history folder of the application directory, looked up at
  /// every refresh; when the directory is pointed elsewhere the index starts over.
  HistoryIndex() = default;
  HistoryIndex(const HistoryIndex&) = delete;
  HistoryIndex& operator=(const HistoryIndex&) = delete;

  /// Brings the index up to date with the folder and returns whether the
  /// published list changed. Meant for a background job: it reads files, so
  /// never call it on the UI thread. Refreshes run one at a time (a second
  /// caller waits). `should_stop` is asked between files; once it says yes
  /// nothing is published and false is returned, and the entries already read
  /// are kept, so the next refresh only finishes the work.
  bool refresh(const std::function<bool()>& should_stop = {});

  /// The queue stored (or stored again) the entry with this id: the next
  /// refresh_written reads it. Any thread.
  void note_written(const std::string& id);

  /// Like refresh, but once the folder has been indexed it reads only the
  /// entries noted written since, instead of listing the whole folder (with
  /// 20,000 entries the listing is most of a refresh); a few files, so it
  /// does not stop early. Changes made elsewhere (an entry deleted, a sync)
  /// are found by the next refresh().
  bool refresh_written();

  /// The list of the last published refresh (empty before the first). Cheap
  /// and safe from any thread, the UI thread included.
  std::shared_ptr<const HistorySnapshot> snapshot() const;

 private:
  struct Cached {
    platform::FileStamp stamp;
    HistorySnapshot::EntryPtr entry;  // null: the file is damaged
    std::uint64_t seen = 0;           // the pass that last listed it
  };

  bool refresh_folder(const std::function<bool()>& should_stop);
  bool publish(std::vector<HistorySnapshot::EntryPtr> entries);

  std::mutex noted_mutex_;
  std::vector<std::string> noted_;  // ids written since the last refresh, guarded by noted_mutex_

  std::mutex refresh_mutex_;  // guards everything below but the snapshot
  std::filesystem::path folder_;
  std::unordered_map<std::string, Cached> files_;
  std::uint64_t pass_ = 0;

  mutable std::mutex snapshot_mutex_;
  std::shared_ptr<const HistorySnapshot> snapshot_ = std::make_shared<const HistorySnapshot>();
};

}  // namespace penrova
