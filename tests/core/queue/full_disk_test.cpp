// The data folder on a disk that fills up in the middle of a batch: what was
// stored stays whole, every paper that could not be stored says why, and once
// space is back a restart grades no paper a second time.
//
// The disk is a small tmpfs mounted over the data folder, in a mount
// namespace of this process where the system allows one, so a test that dies
// leaves no mount behind. Mounting needs root; elsewhere the tests skip.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "penrova/storage/stores.h"
#include "queue_fixture.h"

namespace penrova::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int PAPERS = 24;
// Room left for the batch once the disk is filled: enough for the first few
// papers' entries and reports, far too little for all of them.
constexpr std::uintmax_t ROOM_FOR_THE_BATCH = 160 * 1024;
const char* const DISK_FULL = "No space left on device";
const char* const FILING_NOTE_START = "Couldn't file a copy in the student's folder";
const char* const REPORT_NOTE_START = "The Word report couldn't be saved";

std::string paper_student(int i) { return "Disk Student " + std::to_string(i); }

/// Mounts a 1 MB tmpfs over `dir`; on failure returns why, for the skip message.
std::string mount_small_disk(const fs::path& dir) {
  if (geteuid() != 0) return "mounting a small filesystem needs root (CI runs the tests as root)";
  // A private mount namespace where possible, so the mount dies with the process.
  if (unshare(CLONE_NEWNS) == 0) mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
  if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") != 0)
    return std::string("could not mount a tmpfs: ") + std::strerror(errno);
  return {};
}

std::map<fs::path, std::string> contents_of(const fs::path& dir) {
  std::map<fs::path, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[e.path()] = slurp(e.path());
  return files;
}

/// Takes all but `room` bytes of the disk's free space with one file.
void fill_disk_leaving(const fs::path& filler, std::uintmax_t room) {
  struct statvfs st {};
  ASSERT_EQ(statvfs(filler.parent_path().c_str(), &st), 0);
  const std::uintmax_t free_bytes = static_cast<std::uintmax_t>(st.f_bavail) * st.f_frsize;
  ASSERT_GT(free_bytes, room) << "the disk is already fuller than the test needs";
  std::ofstream out(filler, std::ios::binary);
  const std::string block(64 * 1024, 'x');
  for (std::uintmax_t left = free_bytes - room; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, block.size()));
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  out.close();
  ASSERT_TRUE(out.good()) << "could not write the filler";
}

bool has_report(const fs::path& student_work, const std::string& student) {
  for (const auto& e : fs::recursive_directory_iterator(student_work)) {
    if (e.is_regular_file() && e.path().extension() == ".docx" && e.path().parent_path().filename() == student)
      return true;
  }
  return false;
}

class FullDiskTest : public QueueFixture {
 public:
  void SetUp() override {
    fs::create_directories(app_dir());
    const std::string why_not = mount_small_disk(app_dir());
    if (!why_not.empty()) GTEST_SKIP() << "no small disk for the full-disk test: " << why_not;
    mounted_ = true;
    QueueFixture::SetUp();
  }

  void TearDown() override {
    QueueFixture::TearDown();
    if (mounted_) umount2(app_dir().c_str(), MNT_DETACH);
  }

  /// Stores the records a teacher already has, then returns their bytes.
  std::map<fs::path, std::string> store_earlier_records() {
    Rubric rubric = test_rubric("");
    save_rubric(rubric);
    ClassRecord cls(Json{{"name", "11.5"}, {"students", Json::array({"Anna Li"})}});
    save_class(cls);
    HistoryEntry earlier(
        Json{{"student_name", "Anna Li"}, {"rubric_name", "Essay"}, {"result", Json::parse(graded_reply())}});
    save_history_entry(earlier);
    save_config(config_.snapshot());
    return contents_of(app_dir());
  }

  /// Queues the batch on a nearly full disk and waits until no paper is left
  /// pending or grading.
  void grade_batch_on_full_disk() {
    std::vector<fs::path> pages;
    for (int i = 0; i < PAPERS; ++i) pages.push_back(make_page("disk_page_" + std::to_string(i) + ".png"));
    fill_disk_leaving(app_dir() / "filler.bin", ROOM_FOR_THE_BATCH);
    GradeQueueManager& m = make_manager();
    for (int i = 0; i < PAPERS; ++i)
      m.enqueue({.image_paths = {pages[i]},
                 .settings = {.target = {.rubric = test_rubric()}, .student_name = paper_student(i)}});
    m.start();
    ASSERT_TRUE(eventually([&] {
      auto c = m.counts();
      return c[QueueStatus::pending] + c[QueueStatus::grading] == 0;
    }));
  }

  bool mounted_ = false;
};

TEST_F(FullDiskTest, RecordsStayByteIdenticalAndEveryFailedPaperGivesTheDisksMessage) {
  const auto earlier = store_earlier_records();
  grade_batch_on_full_disk();

  int failed = 0;
  for (const QueueItem& item : manager_->get_items()) {
    if (item.status() != QueueStatus::error) continue;
    ++failed;
    SCOPED_TRACE(item.student_name());
    EXPECT_NE(item.error().find(DISK_FULL), std::string::npos) << item.error();
  }
  EXPECT_GT(failed, 0) << "the disk never filled: the test's room is too generous";
  for (const auto& [path, bytes] : earlier) {
    SCOPED_TRACE(path.string());
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(slurp(path), bytes);
  }
  for (const auto& e : fs::recursive_directory_iterator(app_dir())) {
    if (e.path().extension() != ".json") continue;
    SCOPED_TRACE(e.path().string());
    EXPECT_NO_THROW(read_json_file(e.path()));
  }
}

// The file queue's row counts the queue's done papers: each must be exactly
// a paper History lists, whatever the disk could still take.
TEST_F(FullDiskTest, ThePapersCountedGradedAreExactlyThoseHistoryLists) {
  store_earlier_records();
  grade_batch_on_full_disk();

  std::set<std::string> done;
  for (const QueueItem& item : manager_->get_items())
    if (item.status() == QueueStatus::done) done.insert(item.student_name());
  std::set<std::string> listed;
  for (const HistoryEntry& entry : list_history())
    if (entry.student_name().starts_with("Disk Student ")) listed.insert(entry.student_name());
  EXPECT_EQ(done, listed);
  EXPECT_LT(done.size(), static_cast<std::size_t>(PAPERS)) << "the disk never filled";
}

TEST_F(FullDiskTest, EveryDonePaperHasAReportOrAFlagAndARestartGradesNoneTwice) {
  store_earlier_records();
  grade_batch_on_full_disk();

  std::map<std::string, std::string> status_of_paper;
  for (const QueueItem& item : manager_->get_items()) {
    const std::string student = item.student_name();
    status_of_paper[student] = item.status_text();
    if (item.status() != QueueStatus::done) continue;
    SCOPED_TRACE(student);
    const std::string flags = item.result() ? item.result()->flags() : std::string();
    const bool flagged =
        flags.find(FILING_NOTE_START) != std::string::npos || flags.find(REPORT_NOTE_START) != std::string::npos;
    EXPECT_TRUE(has_report(app_dir() / "student_work", student) || flagged) << "flags: " << flags;
  }

  // Space comes back; give the queue a moment to write down what it knows,
  // then start again the way the application does.
  fs::remove(app_dir() / "filler.bin");
  const bool caught_up = eventually(
      [&] {
        std::map<std::string, std::string> on_disk;
        for (const auto& doc : load_capture_queue()) {
          const QueueItem item(doc);
          on_disk[item.student_name()] = item.status_text();
        }
        return on_disk == status_of_paper;
      },
      10s);
  manager_.reset();
  GradeQueueManager& again = make_manager();
  again.start();
  ASSERT_TRUE(eventually([&] {
    auto c = again.counts();
    return c[QueueStatus::pending] + c[QueueStatus::grading] == 0;
  }));

  std::map<std::string, int> entries;
  for (const HistoryEntry& entry : list_history()) ++entries[entry.student_name()];
  for (int i = 0; i < PAPERS; ++i) {
    SCOPED_TRACE(paper_student(i));
    EXPECT_LE(entries[paper_student(i)], 1) << (caught_up ? "" : "the queue file never caught up");
  }
}

}  // namespace
}  // namespace penrova::testing
