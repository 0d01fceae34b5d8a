// The History page inside the real window on the offscreen platform: the
// list from the history folder, the detail of an entry, grading again through
// the queue and the local fake AI service, exporting, deleting and the links
// from the queue rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <set>
#include <vector>

#include "gui/support/history_page_fixture.h"

namespace penrova::ui {
namespace {

namespace fs = std::filesystem;

// Nothing is saved before open(), so the list has no rows and no entry is selected. The three
// actions work on the selected entry, which is why they must be disabled here.
TEST_F(HistoryPageTest, EmptyHistorySaysSoAndOffersNoAction) {
  open();
  EXPECT_EQ(page_->model()->rowCount(), 0);
  EXPECT_TRUE(find<QLabel>("history_empty")->isVisible());
  EXPECT_EQ(header_text(), hv::NO_SELECTION);
  for (const char* name : {"history_regrade_button", "history_export_button", "history_delete_button"})
    EXPECT_FALSE(find<QPushButton>(name)->isEnabled()) << name;
}

TEST_F(HistoryPageTest, NewestFirstAndAPaperGradedLaterAppearsAtTheTop) {
  // Graded last year, so the paper graded below is the newest.
  save_entry("Ana Li", result(17, 20), {}, Json::array(), "20250101_090000_aaaaaa");
  // The file name has the form of an entry id but the content does not parse. Its year is 9999, so
  // if it were let in it would add a second row beside Ana's and the count below would be 2.
  testing::spit(app_dir_.path() / "app" / "history" / "99991231_235959_ffffff.json", "{ damaged");
  // The queue has to run in this test because the second paper reaches the history by being
  // graded, not by save_entry.
  open(/*start_queue=*/true);
  ASSERT_EQ(page_->model()->rowCount(), 1);  // the damaged file is skipped
  EXPECT_TRUE(row_text(0).startsWith("Ana Li  \u00b7  Essay rubric  \u00b7  17.0/20.0  \u00b7  "))
      << to_std(row_text(0));

  // A paper graded through the queue while another page shows.
  window().show_page("camera");
  // The item carries its own rubric, page path and student name, so the row checked below is built
  // from what is set here.
  EnqueueArgs args;
  args.image_paths = {utf8_to_path(page_image("ben.png"))};
  args.settings.target.rubric = load_rubric(rubric_id_);
  args.settings.student_name = "Ben Wu";
  const std::string item = app_->services().queue().enqueue(args);
  // The checks below read the entry the grading wrote, so a timeout ends the test here rather than
  // failing later on a missing row.
  ASSERT_TRUE(wait_for([&] { return app_->services().queue().get_item(item)->status() == QueueStatus::done; }));

  show_history();
  // One entry was saved before the window opened and one was graded while another page showed, so
  // the list has to pick up entries that arrive while it is out of sight.
  ASSERT_EQ(page_->model()->rowCount(), 1 + 1);
  EXPECT_TRUE(row_text(0).startsWith("Ben Wu  \u00b7  Essay rubric  \u00b7  ")) << to_std(row_text(0));
  // The queue item and the list must agree on the id, since the links in the queue rows find the
  // paper by it.
  EXPECT_EQ(page_->model()->entry_at(0)->id(), app_->services().queue().get_item(item)->history_entry_id());
}

// The label has to be chosen from the exact percentage and only the printed number is rounded.
// Choosing it from the printed 90.0 would turn the first case into an A.
TEST_F(HistoryPageTest, DetailShowsThePercentageAndTheLabelOfTheUnroundedValue) {
  // 2249 of 2500 is 89.96%: printed 90.0, but below the A threshold of 90.
  AppConfig config = load_config();
  config.set_grade_scale(GradeScale(parse_json(R"([{"min_pct":90,"label":"A"},{"min_pct":80,"label":"B"},
                                        {"min_pct":0,"label":"C"}])")));
  // The scale is written before open(), so the window starts with these three thresholds.
  save_config(config);
  const std::string near = save_entry("Cy", result(2249, 2500));
  const std::string plain = save_entry("Di", result(17, 20));
  // With 0 possible points there is no percentage to compute, so the line ends after the totals.
  // These totals are JSON integers and print as "5 / 0", while those made by result() print with
  // one decimal.
  const std::string none = save_entry("Ed", Json{{"total_awarded", 5}, {"total_possible", 0}});
  open();
  const std::vector<std::pair<std::string, QString>> cases = {
      {near, "Total: 2249.0 / 2500.0  (90.0%)  \u2014  B"},
      {plain, "Total: 17.0 / 20.0  (85.0%)  \u2014  B"},
      {none, "Total: 5 / 0"},
  };
  // Both graded cases get a B: 89.96% stays under 90, and 17 of 20 is exactly 85%.
  for (const auto& [id, line] : cases) {
    select(id);
    EXPECT_EQ(text_of("history_score"), line) << id;
  }
  // The loop ended on the entry without points, so the ordinary one is selected again. The
  // feedback, flags and transcription checked next are not set in this test; they are what the
  // fixture fills in.
  select(plain);
  EXPECT_EQ(header_text(), "Di \u2014 Essay rubric");
  EXPECT_EQ(text_of("history_criterion_points"), "17.0 / 20.0");
  EXPECT_EQ(text_of("history_criterion_feedback"), "Clear ideas.");
  EXPECT_EQ(text_of("history_overall_feedback"), "Keep going.");
  EXPECT_EQ(text_of("history_flags"), "Page 2 is faint.");
  EXPECT_EQ(find<QPlainTextEdit>("history_transcription")->toPlainText(), "I goed to the park.");
  // The label is not created for an entry without the teacher's mark, so the lookup must give null
  // and not a hidden label.
  EXPECT_EQ(page_->findChild<QLabel*>("history_transcription_edited"), nullptr);
  for (const char* name : {"history_regrade_button", "history_export_button", "history_delete_button"})
    EXPECT_TRUE(find<QPushButton>(name)->isEnabled()) << name;
}

// Three things depend on the number of pages: the size of the thumbnails, the line with the page
// count, and how many images are decoded when entries are opened in turn.
TEST_F(HistoryPageTest, EarlierScoresAndThumbnailsOfThreePages) {
  const std::vector<std::string> pages = {page_image("p1.png"), page_image("p2.png", {560, 400}), page_image("p3.png")};
  // Earlier results are stored oldest first, 12 and then 15, and 18 is the current one. The detail
  // shows them the other way round, without the current score.
  const std::string three = save_entry("Ana", result(18, 20), pages, Json::array({result(12, 20), result(15, 20)}));
  const std::string single = save_entry("Bo", result(9, 10), {page_image("b1.png", {800, 1200})});
  open();
  select(three);
  EXPECT_EQ(text_of("history_earlier_heading"), "Regraded 2 times \u2014 earlier scores");
  const QList<QLabel*> lines = page_->findChildren<QLabel*>("history_earlier_line");
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0]->text(), "15.0 / 20.0   \u00b7   2025-10-02 08:30:00");  // the latest replaced first
  EXPECT_EQ(lines[1]->text(), "12.0 / 20.0   \u00b7   2025-10-01 08:30:00");

  // Thumbnails arrive after the detail is already shown, so the test waits for all three before it
  // measures them.
  ASSERT_TRUE(wait_for([&] { return page_->findChildren<QLabel*>("history_thumbnail").size() == 3; }));
  EXPECT_EQ(text_of("history_pages_line"), "3 pages");
  EXPECT_EQ(text_of("history_thumbnail_caption"), hv::THUMBNAIL_CAPTION);
  for (QLabel* thumb : page_->findChildren<QLabel*>("history_thumbnail")) {
    const QSize size = thumb->pixmap().size();
    // The second page is wider than it is high, so the longer side is compared: the box limits the
    // width of that page and the height of an upright one.
    EXPECT_EQ(std::max(size.width(), size.height()), hv::MULTI_PAGE_BOX);
  }
  EXPECT_EQ(page_->thumbnails_decoded(), 3u);

  // One page: the large box and no "pages" line.
  select(single);
  // Waiting for exactly one label also waits until the three of the entry before are gone.
  ASSERT_TRUE(wait_for([&] { return page_->findChildren<QLabel*>("history_thumbnail").size() == 1; }));
  // The page is 800 by 1200. Scaled by 0.3 it becomes 240 by 360, which keeps its 2:3 shape.
  EXPECT_EQ(page_->findChild<QLabel*>("history_thumbnail")->pixmap().size(), QSize(240, 360));
  EXPECT_EQ(page_->findChild<QLabel*>("history_pages_line"), nullptr);
  EXPECT_EQ(page_->findChild<QLabel*>("history_earlier_heading"), nullptr);

  // Shown again: the kept thumbnails, no decode.
  select(three);
  ASSERT_TRUE(wait_for([&] { return page_->findChildren<QLabel*>("history_thumbnail").size() == 3; }));
  // Three decodes for the first entry and one for the second make 4. Decoding the first entry's
  // pages again would give 7.
  EXPECT_EQ(page_->thumbnails_decoded(), 4u);
}

// The totals live in the entry, so they still show when the image files are gone. Grading again
// needs the images and is refused before anything enters the queue.
TEST_F(HistoryPageTest, PagesGoneShowNoThumbnailsAndCannotBeGradedAgain) {
  // The entry records this path, but no file is written there.
  const std::string gone = save_entry("Ana", result(18, 20), {path_to_utf8(app_dir_.path() / "gone.png")});
  open();
  select(gone);
  // Thumbnails come late, so the null checks below would mean little if they ran before pending
  // work was done.
  settle();
  EXPECT_EQ(page_->findChild<QWidget*>("history_thumbnails"), nullptr);
  EXPECT_EQ(page_->findChild<QLabel*>("history_thumbnail_caption"), nullptr);
  // 18 of 20 is 90.0%, which earns an A on the scale in use here; no other scale was saved in this
  // test.
  EXPECT_EQ(text_of("history_score"), "Total: 18.0 / 20.0  (90.0%)  \u2014  A");

  page_->grade_again();
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].first, hv::CANT_REGRADE_TITLE);
  EXPECT_EQ(messages_.shown[0].second, hv::CANT_REGRADE_TEXT);
  // The refusal leaves nothing waiting for this entry, so the button stays usable.
  EXPECT_TRUE(find<QPushButton>("history_regrade_button")->isEnabled());
  EXPECT_TRUE(app_->services().queue().get_items().empty());
}

// The entry keeps its id through the whole round: the click queues it, the finished item replaces
// its result, and the old result moves to the earlier scores.
TEST_F(HistoryPageTest, GradeAgainReplacesTheScoreAndKeepsTheOldOneAsAnEarlierScore) {
  const std::string id = save_entry("Ana", result(3, 15), {page_image("a1.png")});
  open(/*start_queue=*/true);
  select(id);
  QPushButton* regrade = find<QPushButton>("history_regrade_button");
  QTest::mouseClick(regrade, Qt::LeftButton);
  ASSERT_EQ(messages_.titles(), QStringList{hv::REGRADING_TITLE});
  // The button stays disabled while the entry waits in the queue, so a second click can't queue
  // the same paper twice.
  EXPECT_FALSE(regrade->isEnabled());
  EXPECT_TRUE(regrade->text().endsWith(hv::REGRADE_QUEUED_LABEL));
  EXPECT_EQ(page_->pending_regrades().size(), 1u);

  // The queue finishes, its listener notices and the detail shows the new score.
  ASSERT_TRUE(wait_for([&] { return page_->pending_regrades().empty(); }));
  // This is waited for separately, because the detail may be rebuilt a little after the page drops
  // the entry from its pending set.
  ASSERT_TRUE(wait_for([&] { return page_->findChild<QLabel*>("history_earlier_heading") != nullptr; }));
  const std::optional<HistoryEntry> stored = load_history_entry(id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(page_->selected()->id(), id);
  // The whole entry is compared with the one read back from disk, so the page can't be showing a
  // copy from before the regrade.
  EXPECT_EQ(*page_->selected(), *stored);
  // rfind with position 0 matches only at the start and returns 0 when the line begins with the
  // old score, so any other value means that the score was replaced.
  EXPECT_NE(text_of("history_score").toStdString().rfind("Total: 3.0 / 15.0", 0), 0u);
  EXPECT_EQ(text_of("history_earlier_heading"), "Regraded 1 time \u2014 earlier scores");
  // The date belongs to the replaced result. It is fixed in the past, so the time of the regrade
  // would not match.
  EXPECT_EQ(text_of("history_earlier_line"), "3.0 / 15.0   \u00b7   2025-10-13 09:00:00");
  // The pointer was taken before the click and is still good, because the button is kept when the
  // detail below it is rebuilt.
  EXPECT_TRUE(regrade->isEnabled());
  EXPECT_TRUE(regrade->text().endsWith(hv::REGRADE_LABEL));
}

TEST_F(HistoryPageTest, RegradeFromTheTranscriptionRefusesBlankTextAndQueuesCorrectedText) {
  const std::string id = save_entry("Ana", result(3, 15));  // no pages needed for a text regrade
  // The queue is not started, so the queued item stays as it was made and can be inspected.
  open();
  select(id);
  auto* text = find<QPlainTextEdit>("history_transcription");
  // Spaces, a line break and a tab are not an empty string, yet they must count as blank.
  text->setPlainText(QStringLiteral("  \n\t "));
  QTest::mouseClick(find<QPushButton>("history_regrade_text_button"), Qt::LeftButton);
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].first, hv::CANT_REGRADE_TITLE);
  EXPECT_EQ(messages_.shown[0].second, hv::BLANK_TRANSCRIPTION_TEXT);
  EXPECT_TRUE(app_->services().queue().get_items().empty());

  text->setPlainText(QStringLiteral("I went to the park."));
  QTest::mouseClick(find<QPushButton>("history_regrade_text_button"), Qt::LeftButton);
  // Only the last title is compared, because the refusal from the blank text is still in the list.
  EXPECT_EQ(messages_.titles().last(), hv::REGRADING_TITLE);
  const std::vector<QueueItem> items = app_->services().queue().get_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].source_text(), "I went to the park.");
  // The id ties the item to the existing entry, so its result goes there and not into a new one.
  EXPECT_EQ(items[0].regrade_entry_id(), id);
  EXPECT_FALSE(find<QPushButton>("history_regrade_text_button")->isEnabled());
}

// The three answers differ in what happens to the typed text: Cancel keeps it and the selection,
// No drops it, and Yes sends it to the queue before the other entry opens.
TEST_F(HistoryPageTest, OpeningAnotherEntryWithAnEditedTranscriptionAsksToSaveIt) {
  const std::string ana = save_entry("Ana", result(3, 15));
  const std::string bo = save_entry("Bo", result(5, 15));
  open();
  select(ana);
  select(bo);
  EXPECT_TRUE(messages_.shown.empty()) << "nothing edited: no question";
  select(ana);
  find<QPlainTextEdit>("history_transcription")->setPlainText(QStringLiteral("I went to the park."));

  messages_.answer = QMessageBox::Cancel;
  // The selection is expected to stay where it is, so the page is called directly and the outcome
  // is checked after settling.
  page_->select_entry_by_id(bo);
  settle();
  ASSERT_EQ(messages_.titles(), QStringList{"Save changes?"});
  EXPECT_EQ(page_->selected()->id(), ana) << "Cancel stays";
  EXPECT_EQ(find<QPlainTextEdit>("history_transcription")->toPlainText(), "I went to the park.");

  messages_.answer = QMessageBox::No;  // Discard
  select(bo);
  EXPECT_TRUE(app_->services().queue().get_items().empty());

  // Discarding left the stored transcription alone, so the same corrected text counts as an edit
  // again.
  select(ana);
  find<QPlainTextEdit>("history_transcription")->setPlainText(QStringLiteral("I went to the park."));
  messages_.answer = QMessageBox::Yes;  // Save: graded again from the text
  // Emptied so that the comparison below sees just the messages of the Save path, in order: the
  // question first, then the notice that the paper is queued.
  messages_.shown.clear();
  select(bo);
  EXPECT_EQ(messages_.titles(), (QStringList{"Save changes?", hv::REGRADING_TITLE}));
  const std::vector<QueueItem> items = app_->services().queue().get_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].source_text(), "I went to the park.");
  // The item must belong to the entry being left, not to the one being opened.
  EXPECT_EQ(items[0].regrade_entry_id(), ana);
}

TEST_F(HistoryPageTest, AnEntryGradedFromTheTeachersTextSaysSo) {
  // The entry is put together by hand because the mark for a corrected transcription has to be set
  // before it is saved.
  HistoryEntry entry = HistoryEntry::graded_paper();
  entry.set_student_name("Ana");
  entry.set_result(GradingResult(result(3, 15)));
  entry.set_transcription_edited_by_teacher(true);
  const std::string id = save_history_entry(entry);
  open();
  select(id);
  EXPECT_TRUE(text_of("history_transcription_edited").endsWith("Transcription corrected by the teacher"));
}

TEST_F(HistoryPageTest, ExportWritesTheReportUnderTheStudentsName) {
  const std::string id = save_entry("Ana Maria Li", result(17, 20));
  // The save dialog answers with this folder and the proposed name; an empty path stands for a
  // cancelled dialog, as used at the end of the test.
  save_to_ = app_dir_.path() / "exports";
  fs::create_directories(save_to_);
  open();
  select(id);
  QTest::mouseClick(find<QPushButton>("history_export_button"), Qt::LeftButton);
  settle();
  // Spaces in the name become underscores in the file name, while the report itself keeps the name
  // as written.
  EXPECT_EQ(proposed_name_, "Ana_Maria_Li.docx");
  EXPECT_EQ(proposed_filter_, hv::WORD_FILTER);
  const fs::path out = save_to_ / "Ana_Maria_Li.docx";
  ASSERT_TRUE(fs::exists(out));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].first, hv::EXPORTED_TITLE);
  EXPECT_EQ(to_std(messages_.shown[0].second), "Report saved to " + path_to_utf8(out));
  // An independent reader opens it and finds the student and the score.
  const auto [status, output] = testing::run_command(
      testing::system_python() +
      " -c \"import docx,sys; print('\\n'.join(p.text for p in docx.Document(sys.argv[1]).paragraphs))\" " +
      testing::shell_quote(out));
  // The reader needs the docx module in the system Python. Without it the import fails, the status
  // is not 0 and the output tells why.
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("Ana Maria Li"), std::string::npos) << output;
  EXPECT_NE(output.find("Total: 17.0 / 20.0"), std::string::npos) << output;

  // A cancelled dialog writes nothing.
  save_to_.clear();
  // The message about the first export is dropped, so an empty list afterwards means the cancelled
  // export reported nothing.
  messages_.shown.clear();
  page_->export_report();
  settle();
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(HistoryPageTest, DeleteAsksThenRemovesTheFileAndClearsTheDetail) {
  const std::string keep = save_entry("Ana", result(17, 20));
  const std::string gone = save_entry("Bo", result(9, 10));
  open();
  select(gone);
  messages_.answer = QMessageBox::No;
  page_->delete_entry();
  // The entry is read from disk, so this shows that answering No left the file in place and not
  // only the row.
  EXPECT_TRUE(load_history_entry(gone).has_value());
  EXPECT_EQ(messages_.shown.back().first, hv::DELETE_TITLE);
  EXPECT_EQ(messages_.shown.back().second, hv::DELETE_QUESTION);

  messages_.answer = QMessageBox::Yes;
  QTest::mouseClick(find<QPushButton>("history_delete_button"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(load_history_entry(gone).has_value());
  // After the deletion the page holds no entry, and the header, detail and buttons return to their
  // state in an empty history. The other entry is not selected in its place.
  EXPECT_EQ(page_->selected(), nullptr);
  EXPECT_EQ(header_text(), hv::NO_SELECTION);
  EXPECT_EQ(page_->findChild<QLabel*>("history_score"), nullptr);
  for (const char* name : {"history_regrade_button", "history_export_button", "history_delete_button"})
    EXPECT_FALSE(find<QPushButton>(name)->isEnabled()) << name;
  ASSERT_EQ(page_->model()->rowCount(), 1);
  EXPECT_EQ(page_->model()->entry_at(0)->id(), keep);
}

// An id that isn't in the list is ignored: the entry shown before stays selected and its detail
// stays in place.
TEST_F(HistoryPageTest, SelectByIdPicksTheEntryAndAnUnknownIdChangesNothing) {
  const std::string a = save_entry("Ana", result(17, 20));
  save_entry("Bo", result(9, 10));
  open();
  select(a);
  page_->select_entry_by_id("20990101_000000_abcdef");
  settle();
  EXPECT_EQ(page_->selected()->id(), a);
  EXPECT_EQ(header_text(), "Ana \u2014 Essay rubric");
  // A click on a row shows that row's entry.
  const int row = 1 - page_->model()->row_of(a);
  // With two rows, 1 minus Ana's row is the other one: row 1 gives 0 and row 0 gives 1. visualRect
  // answers in viewport coordinates, so the click has to go to the viewport and not to the view.
  const QRect rect = page_->list_view()->visualRect(page_->model()->index(row));
  QTest::mouseClick(page_->list_view()->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(page_->selected()->student_name(), "Bo");
}

// Builds a finished queue item without running the queue. The totals are 9 of 10 whichever entry
// it points to, so what a row opens depends on entry_id alone.
QueueItem done_item(const std::string& id, const std::string& entry_id, const char* name) {
  QueueItem item = QueueItem::pending(id, "");
  item.set_pages({"page.jpg"});
  item.set_student_name(name);
  item.set_status(QueueStatus::done);
  GradingResult result;
  result.set_totals(9, 10);
  item.set_result(result);
  item.set_history_entry_id(entry_id);
  return item;
}

TEST_F(HistoryPageTest, QueueRowLinksOpenTheirPaperInHistory) {
  const std::string ana = save_entry("Ana", result(17, 20));
  const std::string bo = save_entry("Bo", result(9, 10));
  // Supplies the items together with the count for each status, and the two must agree: two
  // finished items, done at 2. The ids are captured by value, so the function holds its own
  // copies.
  auto rows = [ana, bo] {
    return std::make_pair(
        std::vector<QueueItem>{done_item("q1", ana, "Ana"), done_item("q2", bo, "Bo")},
        std::map<QueueStatus, int>{
            {QueueStatus::pending, 0}, {QueueStatus::grading, 0}, {QueueStatus::done, 2}, {QueueStatus::error, 0}});
  };
  open(false, QSize(1920, 1080), rows);
  window().show_page("camera");
  QApplication::processEvents();
  QWidget* camera = window().page("camera");
  // Each row's link opens its own paper.
  std::set<std::string> opened;
  // The ids are gathered in a set, so the order of the rows doesn't matter. The set equals both
  // ids only if the two links opened different papers.
  for (int i = 0; i < 2; ++i) {
    window().show_page("camera");
    QApplication::processEvents();
    // Widgets given to deleteLater stay children until this event is delivered, and processEvents
    // alone may leave them. Old rows would then be counted with the new ones and the size would
    // not be 2.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // rows of earlier redraws
    const QList<QPushButton*> links = camera->findChildren<QPushButton*>("row_view_history");
    ASSERT_EQ(links.size(), 2);
    QTest::mouseClick(links[i], Qt::LeftButton);
    settle();
    EXPECT_EQ(window().current_page(), "history");
    ASSERT_NE(page_->selected(), nullptr);
    opened.insert(page_->selected()->id());
  }
  EXPECT_EQ(opened, (std::set<std::string>{ana, bo}));

  // A click on a done row itself does the same.
  for (int i = 0; i < 2; ++i) {
    window().show_page("camera");
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // rows of earlier redraws
    const QList<QWidget*> frames = camera->findChildren<QWidget*>("queue_row");
    ASSERT_EQ(frames.size(), 2);
    // The point lies close to the corner of the frame, so the click reaches the row itself and not
    // the link inside it.
    QTest::mouseClick(frames[i], Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    EXPECT_EQ(window().current_page(), "history");
    // The set still holds both ids from the first loop. It ends up empty only if the two rows
    // opened different papers.
    opened.erase(page_->selected()->id());
  }
  EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace penrova::ui
