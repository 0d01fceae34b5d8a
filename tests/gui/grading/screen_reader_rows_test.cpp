// The queue lists' rows and the Upload page's file rows come and go while a
// real screen reader reads the window: Qt's xcb platform with its AT-SPI
// bridge on, and tests/tools/screen_reader_client.py walking the tree over
// the accessibility bus and reading every event's object the moment it is
// told of it. tests/tools/with_screen_reader.py starts the display, the buses
// and the client (ctest runs it so); run alone, the test skips. It ended
// now and then with SIGSEGV in QAccessibleCache::idForObject, under a request
// from the bus, while Qt's own interface answered for the lists' scroll areas
// (gui/design/scroll_area_accessible.h says why).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <iostream>

#include "core/documents/pdf_fixtures.h"
#include "gui/support/history_page_fixture.h"
#include "penrova/gui/capture/camera_page.h"
#include "penrova/gui/grading/queue_list.h"
#include "penrova/gui/uploads/file_job_dialog.h"
#include "penrova/gui/uploads/upload_page.h"
#include "penrova/shell/crash_signals.h"

namespace penrova::ui {
namespace {

namespace fs = std::filesystem;

// Rounds on one page, then on the other, twice: a page shown again has rows
// drawn and taken away while it was hidden, which the reader then reads.
constexpr int CAMERA_ROUNDS = 4;
constexpr int UPLOAD_ROUNDS = 2;
// The longest a walk of the window may take: about half a second here, ten
// seconds and more in a sanitizer build on a loaded machine.
constexpr int READ_MS = 60000;

/// Runs the event loop until `done` holds; false when `ms` pass first. The
/// loop answers the screen reader's requests the moment they come (a wait
/// that sleeps between rounds would hold each of them up to its sleep).
template <class Done>
bool serve_until(Done done, int ms = WAIT_MS) {
  if (done()) return true;
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  check.start(2);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

/// What the client has done so far, from the file it rewrites after every walk.
struct ReaderProgress {
  long walks = -1;  // -1: the client has not started
  long reads = 0;
  long events = 0;
  long gone = 0;
};

class ScreenReaderRowsTest : public HistoryPageTest {
 protected:
  void SetUp() override {
    progress_file_ = qEnvironmentVariable("PENROVA_SCREEN_READER_PROGRESS");
    if (progress_file_.isEmpty())
      GTEST_SKIP() << "needs a display and a screen reader: run through tests/tools/with_screen_reader.py";
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb") << "the bridge runs on a real display only";
    // A crash leaves its signal and backtrace where the harness prints them, as the program's own log does.
    install_crash_signal_log(qstr_to_path(qEnvironmentVariable("PENROVA_SCREEN_READER_CRASH_LOG")));
    HistoryPageTest::SetUp();
    ai_.set_delay(std::chrono::milliseconds(40));  // rows stay a moment in each state
    AppConfig config = load_config();
    config.set_grading_concurrency(2);
    config.set_export_folder(path_to_utf8(app_dir_.path() / "sheets"));
    save_config(config);
    GradeLevel level = GradeLevel::named("Grade 7");
    ClassRecord cls(Json{{"name", "7.3"}, {"grade_level_id", save_grade_level(level)}, {"students", {"Ann Lee"}}});
    save_class(cls);
  }

  ReaderProgress reader() const {
    ReaderProgress p;
    QFile file(progress_file_);
    if (!file.open(QIODevice::ReadOnly)) return p;
    const QList<QByteArray> words = file.readAll().simplified().split(' ');
    if (words.size() != 8) return p;
    p.walks = words[1].toLong();
    p.reads = words[3].toLong();
    p.events = words[5].toLong();
    p.gone = words[7].toLong();
    return p;
  }

  /// Waits until the client has walked the window again from the start: it
  /// has asked for every row showing now (and so the bridge holds them).
  void until_read() {
    const long from = reader().walks;
    ASSERT_TRUE(serve_until([&] { return reader().walks >= from + 2; }, READ_MS))
        << "the screen reader stopped reading";
  }

  std::string enqueue(const std::string& student) {
    EnqueueArgs args;
    args.image_paths = {utf8_to_path(page_image(student + ".png"))};
    args.settings.target.rubric = load_rubric(rubric_id_);
    args.settings.student_name = student;
    return app_->services().queue().enqueue(args);
  }

  fs::path write_pdf(const std::string& name, int pages) {
    std::vector<std::string> streams;
    for (int p = 1; p <= pages; ++p) streams.push_back(testing::text_stream("Essay page " + std::to_string(p)));
    const fs::path path = app_dir_.path() / name;
    testing::spit(path, testing::pdf_bytes(streams));
    return path;
  }

  /// The camera page's list: papers graded (their rows change state as the
  /// reader reads them), one removed, then the rest cleared.
  void camera_round(int round) {
    QueueList* list = dynamic_cast<CameraPage*>(window().page("camera"))->queue_list();
    GradeQueueManager& queue = app_->services().queue();
    std::vector<std::string> ids;
    for (const char* name : {"Ann", "Ben", "Cy", "Dee"}) ids.push_back(enqueue(name + std::to_string(round)));
    ASSERT_TRUE(serve_until([&] {
      for (const std::string& id : ids)
        if (queue.get_item(id)->status() != QueueStatus::done) return false;
      return list->rows().size() == static_cast<qsizetype>(ids.size());
    }));
    until_read();
    queue.remove(ids[0]);
    ASSERT_TRUE(serve_until([&] { return list->rows().size() == static_cast<qsizetype>(ids.size()) - 1; }));
    list->clear_completed();
    ASSERT_TRUE(serve_until([&] { return list->rows().isEmpty(); }));
  }

  /// Two files graded on the Upload page: each batch's rows leave its queue
  /// list when the batch finishes, then the file rows are cleared.
  void upload_round(int round) {
    auto* upload = dynamic_cast<UploadPage*>(window().page("upload"));
    const std::string n = std::to_string(round);
    const std::vector<fs::path> files = {write_pdf("a" + n + ".pdf", 3), write_pdf("b" + n + ".pdf", 2),
                                         write_pdf("c" + n + ".pdf", 1)};
    upload->dialogs().open_files = [&files](const QString&, const QString&) {
      QStringList out;
      for (const fs::path& f : files) out << path_to_qstr(f);
      return out;
    };
    upload->add_files();
    ASSERT_EQ(upload->job_rows().size(), 3);
    until_read();
    upload->start_grading();
    ASSERT_TRUE(serve_until([&] { return upload->queue_list()->rows().size() >= 2; })) << "no papers reached the queue";
    until_read();
    ASSERT_TRUE(serve_until([&] {
      return !upload->running() && upload->caption()->text().startsWith(QStringLiteral("Finished."));
    })) << upload->caption()->text().toStdString();
    for (const FileJob& job : upload->jobs()) EXPECT_EQ(job.status(), FileJobStatus::done) << job.note();
    ASSERT_TRUE(serve_until([&] { return upload->queue_list()->rows().isEmpty(); })) << "the batches' rows stayed";
    until_read();
    messages_.answer = QMessageBox::Yes;
    upload->clear_list();
    ASSERT_TRUE(serve_until([&] { return upload->job_rows().isEmpty(); }));
  }

  QString progress_file_;
};

TEST_F(ScreenReaderRowsTest, RowsComeAndGoWhileAScreenReaderReadsThem) {
  open(/*start_queue=*/true);
  // The bridge turns on once it has reached the accessibility bus.
  ASSERT_TRUE(serve_until([] { return QAccessible::isActive(); })) << "Qt's accessibility bridge stayed off";
  auto* upload = dynamic_cast<UploadPage*>(window().page("upload"));
  ASSERT_NE(upload, nullptr);
  upload->dialogs().run_job_dialog = [](FileJobDialog& dialog) {
    dialog.class_menu()->setCurrentIndex(dialog.class_menu()->findText(QStringLiteral("Grade 7 — 7.3")));
    dialog.target_menu()->setCurrentIndex(dialog.target_menu()->findText(QStringLiteral("Rubric: Essay rubric")));
    dialog.pages_entry()->setText(QStringLiteral("1"));
    dialog.confirm();
    return dialog.result();
  };
  // The client has found the window and read it through before any row changes.
  ASSERT_TRUE(serve_until([&] { return reader().walks >= 2 && reader().reads > 50; }, READ_MS))
      << "no screen reader read the window (walks " << reader().walks << ")";
  const ReaderProgress before = reader();

  QElapsedTimer timer;
  timer.start();
  int camera = 0, uploaded = 0;
  for (int phase = 0; phase < 2 && !HasFatalFailure(); ++phase) {
    window().show_page("camera");
    for (int round = 0; round < CAMERA_ROUNDS && !HasFatalFailure(); ++round) camera_round(camera++);
    if (HasFatalFailure()) break;
    window().show_page("upload");
    for (int round = 0; round < UPLOAD_ROUNDS && !HasFatalFailure(); ++round) upload_round(uploaded++);
  }

  // The client kept reading the whole time and was told of the rows' changes.
  const ReaderProgress after = reader();
  EXPECT_GE(after.walks - before.walks, 2 * (camera + 2 * uploaded));
  EXPECT_GT(after.events, before.events);
  std::cout << "screen reader: " << after.walks - before.walks << " walks, " << after.reads - before.reads
            << " objects read, " << after.events - before.events << " events, " << after.gone - before.gone
            << " reads of objects gone, " << timer.elapsed() << " ms\n";
}

}  // namespace
}  // namespace penrova::ui
