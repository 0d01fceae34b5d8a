// The history index against a fresh list_history: whatever happened to the
// folder between two uses, the index lists the same entries in the same order.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "penrova/foundation/paths.h"
#include "penrova/foundation/platform.h"
#include "penrova/storage/config.h"
#include "penrova/storage/history_index.h"
#include "penrova/storage/stores.h"
#include "support/history_docs.h"
#include "support/test_support.h"

namespace penrova {
namespace {
namespace fs = std::filesystem;
using testing::spit;
using testing::stored_history;

// Turns a snapshot into plain documents in its own order, so comparing with stored_history checks
// content and order together.
std::vector<Json> documents(const HistorySnapshot& snapshot) {
  std::vector<Json> docs;
  for (const auto& entry : snapshot.entries()) docs.push_back(entry->document());
  return docs;
}

fs::path history_file(const std::string& id) { return get_app_dir() / "history" / (id + ".json"); }

// The text length depends on the name and the score, so two names of equal length with the same
// score give files of equal size. The same-size replacement case relies on this.
Json entry_doc(const std::string& id, const std::string& name, double awarded) {
  return {{"id", id}, {"student_name", name}, {"result", {{"total_awarded", awarded}, {"total_possible", 20}}}};
}

// Writes straight to the folder without going through the store, so the index can learn of the
// change just from the folder itself.
void write_entry(const std::string& id, const std::string& name, double awarded) {
  spit(history_file(id), to_json_text(entry_doc(id, name, awarded)));
}

// A missing file records a failure and yields an empty stamp instead of ending the test, since a
// function that returns a value cannot use ASSERT.
platform::FileStamp stamp_of(const std::string& id) {
  for (const auto& file : platform::list_folder_files(get_app_dir() / "history"))
    if (file.name == id + ".json") return file.stamp;
  ADD_FAILURE() << "no file " << id;
  return {};
}

// The ids begin with rising dates, so ANNA is the oldest and DANA the newest, and the damaged file
// sits between readable ones.
const std::string ANNA = "20250301_090000_aaaaaa";
const std::string BEN = "20250302_090000_bbbbbb";
const std::string CHEN = "20250303_090000_cccccc";
const std::string DAMAGED = "20250304_090000_dddddd";
const std::string DANA = "20250305_090000_eeeeee";

/// A history folder of four readable entries and one damaged file, indexed once.
struct IndexedFolder {
  // The folder is declared before the index, so it exists when the index is built and outlives it.
  testing::TempAppDir app;
  HistoryIndex index;

  // The first refresh must report a change and list four of the five files. Tests call this before
  // changing anything, so what they see afterwards is due to their own change.
  void seed() {
    ensure_dirs();
    write_entry(ANNA, "Anna", 15);
    write_entry(BEN, "Ben", 12);
    write_entry(CHEN, "Chen \xE9\x99\x88", 18);
    spit(history_file(DAMAGED), "{ \"student_name\": ");
    write_entry(DANA, "Dana", 9);
    EXPECT_TRUE(index.refresh());
    EXPECT_EQ(documents(*index.snapshot()), stored_history());
    EXPECT_EQ(index.snapshot()->size(), 4u);
  }
};

// changes_list is the expected answer of refresh(), and it also decides whether the revision rises
// or the old snapshot stays in place.
struct FolderChange {
  const char* what;
  std::function<void()> apply;
  bool changes_list;
};

// The table is built once, but the functions look up the application directory when they run, so
// each acts on the folder of the test case that calls it.
const std::vector<FolderChange>& folder_changes() {
  static const std::vector<FolderChange> changes = {
      {"a new paper, newest of all", [] { write_entry("20250306_090000_ffffff", "Eve", 20); }, true},
      {"a new file older than every other", [] { write_entry("20250101_090000_012345", "Old", 3); }, true},
      {"a paper graded again through the store",
       [] {
         auto entry = load_history_entry(BEN);
         GradingResult result = entry->result();
         result.set_totals(19, 20);
         entry->set_result(result);
         save_history_entry(*entry);
       },
       true},
      {"a file rewritten in place to another size", [] { write_entry(CHEN, "Chen Wei", 18); }, true},
      {"a removed file", [] { delete_history_entry(ANNA); }, true},
      {"a file replaced with the same size and time by an atomic rename",
       [] {
         // Size and modification time are made equal on purpose, so an index that compared just
         // those two would miss the new content. The replacement has to be noticed by something
         // else in the file's stamp.
         const platform::FileStamp before = stamp_of(BEN);
         const fs::path temp = get_app_dir() / "history" / ".replacement.tmp";
         spit(temp, to_json_text(entry_doc(BEN, "Bea", 12)));  // same length as "Ben"
         // The time must be copied before the rename, while the old file is still there to copy it
         // from.
         platform::copy_modification_time(history_file(BEN), temp);
         fs::rename(temp, history_file(BEN));
         const platform::FileStamp after = stamp_of(BEN);
         // A failed ASSERT here leaves just this function, not the test; the loop that applies the
         // changes checks for a fatal failure afterwards.
         ASSERT_EQ(after.size, before.size);
         ASSERT_EQ(after.modified, before.modified);
       },
       true},
      {"a readable file damaged", [] { spit(history_file(DANA), "{\"student_name\": \"Da"); }, true},
      {"a file that now holds a list, not an entry", [] { spit(history_file(ANNA), "[1, 2]"); }, true},
      {"the damaged file mended", [] { write_entry(DAMAGED, "Dmitri", 11); }, true},
      {"an id member that disagrees with the file name",
       [] { spit(history_file("20250307_090000_abcdef"), to_json_text(entry_doc("other", "Fay", 4))); }, true},
      {"new files whose names tie over their first 16 bytes, or are short, or go beyond ASCII",
       [] {
         // "20250306_090000_" is exactly 16 bytes long, so three of the other names differ from it
         // and from one another after that point. Comparing a fixed prefix would leave them in no
         // certain order; "z", "Z" and the UTF-8 name check that the rest sorts by bytes as a
         // listing does.
         for (const char* id : {"20250306_090000_aaaaab", "20250306_090000_aaaaaa", "20250306_090000_",
                                "20250306_090000_aaaaaa_2", "z", "Z", "\xE5\xBC\xA0", "20250306"})
           write_entry(id, "Tie", 1);
       },
       true},
      {"several changes at once",
       [] {
         // Two entries go and two come: Dana is removed and Anna becomes unreadable, while Gus is
         // new and the damaged file is mended. The count stays at four, so it cannot serve as a
         // sign that nothing changed.
         delete_history_entry(DANA);
         write_entry("20250308_090000_a1b2c3", "Gus", 7);
         spit(history_file(ANNA), "not json");
         write_entry(DAMAGED, "Dmitri", 11);
       },
       true},
      {"every file removed",
       [] {
         for (const auto& id : {ANNA, BEN, CHEN, DAMAGED, DANA}) fs::remove(history_file(id));
       },
       true},
      {"the whole folder removed", [] { fs::remove_all(get_app_dir() / "history"); }, true},
      {"only files the listing leaves out",
       [] {
         // None of these counts as an entry: two names start with a dot, one has another
         // extension, one is a folder with an entry's name, and the last has no id before its
         // extension. The hidden file holds a valid entry, so it is the name that keeps it out.
         spit(get_app_dir() / "history" / ".20250309_090000_aaaaaa.json.tmp", "{}");
         spit(get_app_dir() / "history" / ".hidden.json", to_json_text(entry_doc("x", "Hidden", 1)));
         spit(get_app_dir() / "history" / "notes.txt", "{}");
         fs::create_directories(get_app_dir() / "history" / "20250310_090000_aaaaaa.json");
         spit(get_app_dir() / "history" / ".json", "{}");
       },
       false},
      {"the same content written again in place", [] { spit(history_file(BEN), testing::slurp(history_file(BEN))); },
       false},
      {"nothing at all", [] {}, false},
  };
  return changes;
}

TEST(HistoryIndex, EveryFolderChangeGivesWhatAFreshListingGives) {
  for (const auto& change : folder_changes()) {
    SCOPED_TRACE(change.what);
    IndexedFolder folder;  // each change starts from the same folder
    folder.seed();
    HistoryIndex& idx = folder.index;
    // Holding the old snapshot across the refresh lets the test check that it still has its four
    // entries once a new one is published.
    const auto before = idx.snapshot();
    change.apply();
    // Stops if the change itself could not be set up, as the comparisons below would then mean
    // nothing.
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(idx.refresh(), change.changes_list);
    const auto after = idx.snapshot();
    EXPECT_EQ(documents(*after), stored_history());
    // One refresh raises the revision by one however many files changed, and not at all when the
    // list is the same.
    EXPECT_EQ(after->revision(), before->revision() + (change.changes_list ? 1 : 0));
    if (!change.changes_list) {
      EXPECT_EQ(after, before);  // the very same snapshot, nothing rebuilt
    }
    EXPECT_EQ(documents(*before).size(), 4u);  // a published snapshot never changes
    // A second use with no change in between finds nothing to do.
    EXPECT_FALSE(idx.refresh());
    EXPECT_EQ(idx.snapshot(), after);
  }
}

TEST(HistoryIndex, ALaterUseReadsOnlyWhatIsNewAndSharesTheRest) {
  IndexedFolder folder;
  folder.seed();
  const auto before = folder.index.snapshot();
  write_entry("20250306_090000_ffffff", "Eve", 20);
  write_entry(CHEN, "Chen Wei", 18);
  ASSERT_TRUE(folder.index.refresh());
  const auto after = folder.index.snapshot();
  ASSERT_EQ(after->size(), 5u);
  EXPECT_EQ((*after)[0].id(), "20250306_090000_ffffff");
  // Untouched files were not read again: their entries are the same objects.
  for (const auto& id : {ANNA, BEN, DANA}) {
    SCOPED_TRACE(id);
    ASSERT_NE(after->find(id), nullptr);
    // find() returns pointers, so equality here means the same object is shared by both snapshots,
    // not merely equal content.
    EXPECT_EQ(after->find(id), before->find(id));
  }
  EXPECT_NE(after->find(CHEN), before->find(CHEN));
  EXPECT_EQ(after->find(CHEN)->student_name(), "Chen Wei");
  // A file that cannot be read is absent from the snapshot, and looking it up gives null just like
  // an id that has no file.
  EXPECT_EQ(after->find(DAMAGED), nullptr);
  EXPECT_EQ(after->find("20990101_000000_000000"), nullptr);
}

TEST(HistoryIndex, AStoppedRefreshPublishesNothingAndTheNextOneFinishes) {
  testing::TempAppDir app;
  ensure_dirs();
  for (int i = 0; i < 6; ++i) write_entry("2025030" + std::to_string(i + 1) + "_090000_aaaaaa", "S", i);
  HistoryIndex index;
  int asked = 0;
  // The function answers false three times and true on the fourth call, so with six files the
  // refresh is stopped partway. It returns false, and the snapshot stays the empty one with
  // revision 0 instead of showing part of the folder.
  EXPECT_FALSE(index.refresh([&asked] { return ++asked > 3; }));
  EXPECT_TRUE(index.snapshot()->empty());
  EXPECT_EQ(index.snapshot()->revision(), 0u);

  // One file disappears between the two attempts. If the stopped attempt kept anything it had
  // read, the next one must still drop this entry, leaving five.
  fs::remove(history_file("20250302_090000_aaaaaa"));
  EXPECT_TRUE(index.refresh([] { return false; }));
  EXPECT_EQ(documents(*index.snapshot()), stored_history());
  EXPECT_EQ(index.snapshot()->size(), 5u);
}

TEST(HistoryIndex, FollowsTheApplicationDirectoryWhenItMoves) {
  // The index is declared outside the block so that it outlives the first folder and has to cope
  // with a new one.
  HistoryIndex index;
  {
    testing::TempAppDir first;
    ensure_dirs();
    write_entry(ANNA, "Anna", 15);
    write_entry(BEN, "Ben", 12);
    ASSERT_TRUE(index.refresh());
    EXPECT_EQ(index.snapshot()->size(), 2u);
  }
  testing::TempAppDir second;
  ensure_dirs();
  write_entry(CHEN, "Chen", 18);
  ASSERT_TRUE(index.refresh());
  EXPECT_EQ(documents(*index.snapshot()), stored_history());
  // Anna and Ben belonged to the first folder; a size of one shows that nothing was carried over.
  EXPECT_EQ(index.snapshot()->size(), 1u);
}

// A grading worker saves papers while a job refreshes the index and the UI
// thread reads snapshots: every snapshot is whole and newest first, and the
// last refresh agrees with the store.
TEST(HistoryIndex, RefreshesBesideWritesAndReadersOnOtherThreads) {
  testing::TempAppDir app;
  HistoryIndex index;
  std::atomic<bool> writing{true};
  std::thread writer([&writing] {
    for (int i = 0; i < 40; ++i) {
      // The document has no id, so the save assigns one and entry.id() is valid for the delete.
      // Deletes happen at i = 0, 5, up to 35, which is 8 of the 40 entries and leaves the 32
      // expected at the end.
      HistoryEntry entry(Json{{"student_name", "Student " + std::to_string(i)}});
      save_history_entry(entry);
      if (i % 5 == 0) delete_history_entry(entry.id());
    }
    // Clearing the flag ends both the refreshing thread and the reading loop below, so it has to
    // come after the last write.
    writing = false;
  });
  std::thread refresher([&index, &writing] {
    while (writing) index.refresh();
  });
  std::uint64_t last_revision = 0;
  while (writing) {
    const auto snapshot = index.snapshot();
    // Snapshots are taken while refreshes are running, and a reader must not be given an older one
    // after a newer one.
    EXPECT_GE(snapshot->revision(), last_revision);
    last_revision = snapshot->revision();
    // The comparison is strict, so it rules out the same id twice as well as a wrong order.
    for (std::size_t i = 1; i < snapshot->size(); ++i) EXPECT_GT((*snapshot)[i - 1].id(), (*snapshot)[i].id());
  }
  writer.join();
  refresher.join();
  // The refreshing thread may have stopped before it saw the last save, so one more refresh is
  // needed once both threads have ended.
  index.refresh();
  EXPECT_EQ(documents(*index.snapshot()), stored_history());
  EXPECT_EQ(index.snapshot()->size(), 32u);
}

// Told which entries the queue wrote, the index reads only those and still
// lists what list_history lists, in its order; a change it was not told of
// waits for the next full refresh.
TEST(HistoryIndexWritten, ReadsTheEntriesItIsToldOfAndListsThemAsAListingWould) {
  // ids holds what the index is told after the change has been applied; it may repeat an id or
  // name an entry that no longer exists.
  struct Written {
    const char* what;
    std::function<void()> apply;
    std::vector<std::string> ids;
  };
  // The list is shared by the function that writes the files and by the ids told to the index, so
  // the two cannot drift apart. The function keeps its own copy.
  const std::vector<std::string> ties = {"20250306_090000_aaaaab",
                                         "20250306_090000_aaaaaa",
                                         "20250306_090000_",
                                         "20250306_090000_aaaaaa_2",
                                         "z",
                                         "Z",
                                         "\xE5\xBC\xA0",
                                         "20250306"};
  const std::vector<Written> cases = {
      {"a new paper, newest of all",
       [] { write_entry("20250306_090000_ffffff", "Eve", 20); },
       {"20250306_090000_ffffff"}},
      {"a new paper older than every other",
       [] { write_entry("20250101_090000_012345", "Old", 3); },
       {"20250101_090000_012345"}},
      {"a paper graded again through the store",
       [] {
         auto entry = load_history_entry(BEN);
         GradingResult result = entry->result();
         result.set_totals(19, 20);
         entry->set_result(result);
         save_history_entry(*entry);
       },
       {BEN}},
      {"an entry gone", [] { delete_history_entry(ANNA); }, {ANNA}},
      {"an entry damaged", [] { spit(history_file(DANA), "{\"student_name\": \"Da"); }, {DANA}},
      {"the damaged file mended", [] { write_entry(DAMAGED, "Dmitri", 11); }, {DAMAGED}},
      {"names that tie over their first 16 bytes, are short or go beyond ASCII",
       [ties] {
         for (const std::string& id : ties) write_entry(id, "Tie", 1);
       },
       ties},
      {"the same entry told twice", [] { write_entry(CHEN, "Chen Wei", 18); }, {CHEN, CHEN}},
  };
  for (const Written& c : cases) {
    SCOPED_TRACE(c.what);
    IndexedFolder folder;
    folder.seed();
    c.apply();
    // The ids are noted after the files have changed, and nothing is published until
    // refresh_written() runs.
    for (const std::string& id : c.ids) folder.index.note_written(id);
    EXPECT_TRUE(folder.index.refresh_written());
    EXPECT_EQ(documents(*folder.index.snapshot()), stored_history());
    // For this to be false, refresh_written() must also bring up to date what the index remembers
    // about those files; otherwise the full refresh would take them for new changes.
    EXPECT_FALSE(folder.index.refresh()) << "a full refresh finds nothing more";
    EXPECT_EQ(documents(*folder.index.snapshot()), stored_history());
  }

  IndexedFolder folder;
  folder.seed();
  const auto before = documents(*folder.index.snapshot());
  write_entry("20250306_090000_ffffff", "Eve", 20);  // not told
  // Nothing was noted, so there is nothing to read, and the new file goes unnoticed although it is
  // already in the folder.
  EXPECT_FALSE(folder.index.refresh_written());
  EXPECT_EQ(documents(*folder.index.snapshot()), before);
  EXPECT_TRUE(folder.index.refresh());
  EXPECT_EQ(documents(*folder.index.snapshot()), stored_history());
}

TEST(HistoryIndexWritten, BeforeTheFirstRefreshItReadsTheWholeFolder) {
  testing::TempAppDir app;
  ensure_dirs();
  write_entry(ANNA, "Anna", 15);
  write_entry(BEN, "Ben", 12);
  HistoryIndex index;
  // Just Ben is noted, yet both entries are expected: an index that has not yet read the folder
  // cannot build a full list from the noted ids alone.
  index.note_written(BEN);
  EXPECT_TRUE(index.refresh_written());
  EXPECT_EQ(documents(*index.snapshot()), stored_history());
  EXPECT_EQ(index.snapshot()->size(), 2u);
}

}  // namespace
}  // namespace penrova
