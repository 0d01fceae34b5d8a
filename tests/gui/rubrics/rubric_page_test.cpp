// The Rubrics page inside the real window on the offscreen platform, with a
// local fake AI service and recorded message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include "penrova/gui/design/eliding_combo.h"

#include "core/capture/fake_camera.h"
#include "fakes/lib/fake_ai_service.h"
#include "gui/support/editor_page_fixture.h"
#include "gui/support/recorded_prompts.h"
#include "penrova/app/application.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/rubrics/rubric_page.h"
#include "penrova/gui/rubrics/rubric_page_rows.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"

namespace penrova::ui {
namespace {

using testing::FakeReply;

// One paragraph of a Word document's body, which the readers turn into one line of text. The text
// goes in unescaped, so it must not contain & or <. The attribute keeps spaces at its ends.
std::string p(const std::string& text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// The base fixture supplies the open window, the page, the fake AI service, the recorded message
// boxes and the chosen file. The tests here work the page through its widgets and then read
// storage to see what was really kept.
class RubricPageTest : public EditorPageTest<RubricPage> {
 protected:
  // If open() fails, SetUp fails with it and the test body is not run, so the tests can use page_
  // without checking it.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(open("rubrics")); }

  // The whole label: the page sums on the first line, then any warnings on the next.
  QString totals() const { return find<QLabel>("totals_line")->text(); }
  // Reads the saved rubrics from storage, not the list drawn on the page.
  std::vector<RecordSummary> stored() const { return list_rubrics(); }
};

TEST_F(RubricPageTest, FirstVisitStartsAnEmptyRubric) {
  ASSERT_EQ(page_->criterion_rows().size(), 1u);
  const EditorRow row = page_->criterion_rows()[0]->read();
  EXPECT_EQ(row.points, "10");
  // Pages are numbered from 1, so 0 means that the criterion is on no page yet.
  EXPECT_EQ(row.page, 0);
  EXPECT_EQ(find<QLineEdit>("grade_floor")->text(), "0");
  EXPECT_FALSE(find<QCheckBox>("per_page_check")->isChecked());
  // There is no id until the first save, which is how the page tells a new rubric from a stored
  // one.
  EXPECT_FALSE(page_->current_id());
  EXPECT_FALSE(find<QPushButton>("exam_remove_button")->isEnabled());
  EXPECT_EQ(find<QLabel>("no_rubrics_label")->text(), "No rubrics yet — create one on the right.");
}

// Follows one rubric from a ready-made set through editing, saving and reloading to deletion. The
// recorded boxes answer yes here, so each question is followed by its action.
TEST_F(RubricPageTest, EslSetEditSaveLoadDeleteAndTheCaptureMenu) {
  // Loading a set over the one empty row still asks.
  find<QComboBox>("esl_menu")->setCurrentIndex(2);
  click("esl_load_button");
  ASSERT_EQ(messages_.titles(), QStringList{"Replace criteria?"});
  EXPECT_EQ(messages_.shown[0].second,
            "Load \"Simple ESL Rubric - 4 pts each\"? This replaces the criteria currently in the editor.");
  // The set's four criteria replace the blank row; they are not added to it, which would make
  // five.
  ASSERT_EQ(page_->criterion_rows().size(), 4u);
  EXPECT_EQ(find<QLineEdit>("name_entry")->text(), "Simple ESL Rubric - 4 pts each");

  // Edit: rename, bad points, an unnamed row, a floor out of range.
  type(find<QLineEdit>("name_entry"), "Week 3 essay");
  type(page_->criterion_rows()[1]->points_entry(), "lots");
  // Adds a fifth row and leaves its name empty. It doesn't block the save and is left out of the
  // saved rubric.
  page_->add_criterion_row();
  type(find<QLineEdit>("grade_floor"), "150");
  messages_.shown.clear();
  click("save_button");
  ASSERT_EQ(messages_.titles(), QStringList{"Points not a number"}) << "refused, not saved as 0";
  EXPECT_TRUE(stored().empty());
  // Empty and unreadable points are treated differently: "lots" stopped the save, while nothing at
  // all is stored as 0.
  type(page_->criterion_rows()[1]->points_entry(), "");  // blank counts as 0
  messages_.shown.clear();
  click("save_button");
  ASSERT_EQ(messages_.titles(), QStringList{"Saved"});
  EXPECT_EQ(messages_.shown[0].second, "Rubric \"Week 3 essay\" saved.");
  ASSERT_TRUE(page_->current_id());
  const Rubric saved = load_rubric(*page_->current_id());
  // The floor of 150 is brought down to 99, the highest value kept, without a message.
  EXPECT_EQ(saved.min_grade_pct(), 99.0);
  // Five rows were on the page; the unnamed one is gone.
  ASSERT_EQ(saved.criteria().size(), 4u);
  EXPECT_EQ(saved.criteria()[1].stored_max_points(), Json(0.0));
  EXPECT_EQ(saved.criteria()[0].stored_max_points(), Json(4.0));
  ASSERT_EQ(stored().size(), 1u);

  // A saved rubric shows in the Capture & Grade menu on its next refresh.
  window_->show_page("camera");
  auto* menu = window_->page("camera")->findChild<QComboBox*>("rubric_menu");
  ASSERT_NE(menu, nullptr);
  // findText gives -1 when the name isn't there, so 0 or more means that the menu has it.
  EXPECT_GE(menu->findText("Week 3 essay"), 0);
  window_->show_page("rubrics");

  // New, then load it back from the list without a question.
  messages_.shown.clear();
  // With true the page asks before it throws away the editor's contents.
  page_->new_rubric(true);
  EXPECT_EQ(messages_.titles(), QStringList{"Discard current rubric?"});
  EXPECT_EQ(find<QLineEdit>("name_entry")->text(), "");
  messages_.shown.clear();
  auto* item = find<QPushButton>("rubric_item");
  ASSERT_EQ(item->text(), "Week 3 essay");
  item->click();
  // The editor is blank after New, so loading has nothing to discard and asks nothing.
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(find<QLineEdit>("name_entry")->text(), "Week 3 essay");
  // Shows the value that was stored, not the 150 that was typed.
  EXPECT_EQ(find<QLineEdit>("grade_floor")->text(), "99");
  // Points are stored as decimals, so 4 comes back as "4.0", while a fresh row shows "10".
  EXPECT_EQ(page_->criterion_rows()[0]->read().points, "4.0");

  // Delete, answering yes to both questions.
  messages_.shown.clear();
  click("delete_button");
  // Two questions, in this order: the first covers the stored rubric, the second the copy of it
  // still open in the editor.
  EXPECT_EQ(messages_.titles(), (QStringList{"Delete rubric", "Discard current rubric?"}));
  EXPECT_TRUE(stored().empty());
  EXPECT_FALSE(page_->current_id());
  EXPECT_EQ(find<QLineEdit>("name_entry")->text(), "");
}

// Each refused action is followed by a look at the fields or the storage, to show that it left
// them as they were.
TEST_F(RubricPageTest, BadInputChangesNothing) {
  messages_.shown.clear();
  // The name is checked before the criteria. Both are missing here, but only the name is reported.
  click("save_button");
  EXPECT_EQ(messages_.shown.at(0), (std::pair<QString, QString>{"Missing name", "Give the rubric a name first."}));
  type(find<QLineEdit>("name_entry"), "R");
  // The blank first row has no name and so doesn't count as a criterion.
  click("save_button");
  EXPECT_EQ(messages_.shown.at(1),
            (std::pair<QString, QString>{"No criteria", "Add at least one criterion with a name."}));
  EXPECT_TRUE(stored().empty());

  // Refusing the question keeps the rows; a Word file that is not one changes nothing.
  messages_.answer = QMessageBox::No;
  click("esl_load_button");
  EXPECT_EQ(page_->criterion_rows().size(), 1u);
  // The file chooser hands back this path instead of opening a dialog.
  chosen_ = qstr((app_dir_.path() / "not_word.docx").string());
  testing::spit(app_dir_.path() / "not_word.docx", "plain text");
  messages_.shown.clear();
  click("import_word_button");
  // The document is read in the background, so the message has to be waited for.
  wait_idle();
  EXPECT_EQ(messages_.titles(), QStringList{"Import failed"});
  EXPECT_EQ(find<QLineEdit>("name_entry")->text(), "R");
  click("attach_button");
  wait_idle();
  // The list was not cleared in between, so it holds the import's message and then the
  // attachment's.
  EXPECT_EQ(messages_.titles(), (QStringList{"Import failed", "Couldn't read that document"}));
  EXPECT_EQ(find<QLabel>("exam_label")->text(), "No exam/test document attached (optional)");
  // Each button opened the chooser once, with a title of its own.
  EXPECT_EQ(chooser_titles_, (QStringList{"Select a rubric Word document", "Select the exam/test document"}));
}

// The refusal must tell the teacher which row to mend and must leave the typed text in place.
TEST_F(RubricPageTest, PointsThatAreNotANumberAreRefusedAndNothingIsSaved) {
  type(find<QLineEdit>("name_entry"), "R");
  type(find<QLineEdit>("criterion_name"), "Ideas");
  QLineEdit* points = find<QLineEdit>("criterion_points");
  // The row starts with "10", which is cleared so that the field holds just the new text.
  points->clear();
  type(points, "ten");
  messages_.shown.clear();
  click("save_button");
  ASSERT_EQ(messages_.titles(), QStringList{"Points not a number"});
  // Rows are counted from 1 in the message, and the criterion's name is given with the number.
  EXPECT_TRUE(messages_.shown.at(0).second.contains("row 1 (\"Ideas\")"));
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(points->text(), "ten");

  points->clear();
  type(points, "10");
  // The same editor saves once the points are a number, so the refusal left nothing behind that
  // blocks it.
  click("save_button");
  EXPECT_EQ(messages_.titles(), (QStringList{"Points not a number", "Saved"}));
  ASSERT_EQ(stored().size(), 1u);
}

// The total follows the sum of the pages until somebody types one. From then on the typed total is
// kept, whatever happens to the pages, until the editor is cleared or another rubric is loaded.
TEST_F(RubricPageTest, PerPageTotalsWarningsAndTheTypedTotalLatch) {
  // isHidden tells whether the widget itself was hidden, whether or not its parents are on the
  // screen.
  EXPECT_TRUE(page_->criterion_rows()[0]->page_menu()->isHidden());
  EXPECT_TRUE(find<QLabel>("totals_line")->isHidden());
  // Turning it on gives two pages of 50 points, hence the total of 100, and brings out the page
  // menus and the totals line.
  find<QCheckBox>("per_page_check")->setChecked(true);
  EXPECT_EQ(find<QLineEdit>("total_points")->text(), "100");
  EXPECT_EQ(totals(), "Page 1 = 50   ·   Page 2 = 50      Total = 100 points");
  EXPECT_FALSE(page_->criterion_rows()[0]->page_menu()->isHidden());

  // Criteria on page 1 worth 30 and 10 against a page worth 50.
  auto* first = page_->criterion_rows()[0];
  first->name_entry()->setText("Reading");
  first->page_menu()->setCurrentText("Page 1");
  type(first->points_entry(), "30");
  // Page 1 now has 30 + 10 = 40 against its 50 points. Page 2 has no criteria at all and gets no
  // warning.
  page_->add_criterion_row(EditorRow{"Vocabulary", "10", "", 1});
  const QString warning = QString::fromUtf8(icons::WARNING);
  EXPECT_EQ(totals(), "Page 1 = 50   ·   Page 2 = 50      Total = 100 points\n" + warning +
                          "  page 1's criteria add up to 40, not 50.");

  // Typing a total latches it: a new page no longer moves it.
  type(find<QLineEdit>("total_points"), "90");
  EXPECT_TRUE(page_->total_typed());
  EXPECT_TRUE(
      totals().endsWith(warning + "  the pages add up to 100, not 90;  page 1's criteria add up to 40, not 50."))
      << to_std(totals());
  // The new page brings another 50 points. A total that followed the pages would go to 150; the
  // typed 90 stays.
  click("add_page_button");
  EXPECT_EQ(find<QLineEdit>("total_points")->text(), "90");
  EXPECT_TRUE(totals().startsWith("Page 1 = 50   ·   Page 2 = 50   ·   Page 3 = 50      Total = 90 points"));

  type(find<QLineEdit>("name_entry"), "Paged");
  click("save_button");
  const Rubric saved = load_rubric(*page_->current_id());
  // The typed total is saved beside the page points, although these add up to 150.
  EXPECT_EQ(saved.total_points_override(), 90.0);
  EXPECT_EQ(saved.page_points_list(), (Json{50.0, 50.0, 50.0}));

  // New clears the latch; loading a rubric with an override sets it again.
  page_->new_rubric(false);
  EXPECT_FALSE(page_->total_typed());
  find<QCheckBox>("per_page_check")->setChecked(true);
  // With the latch off, the total is worked out from the two starting pages again.
  EXPECT_EQ(find<QLineEdit>("total_points")->text(), "100");
  page_->load(saved.id());
  EXPECT_TRUE(page_->total_typed());
  EXPECT_EQ(find<QLineEdit>("total_points")->text(), "90");
  // Two pages of 50 are left, and the loaded 90 still holds: a total that came from storage is
  // latched just like a typed one.
  click("remove_page_button");
  EXPECT_EQ(find<QLineEdit>("total_points")->text(), "90");

  // A rubric without an override leaves the latch off and the total following the pages.
  Rubric plain(Json{{"name", "Plain"},
                    {"criteria", {{{"name", "A"}, {"max_points", 5}}}},
                    {"per_page_scoring", true},
                    {"page_points", {20.0, 30}}});
  // The rubric is written straight to storage, so it has page points but no typed total: 20 + 30 =
  // 50.
  const std::string plain_id = save_rubric(plain);
  page_->load(plain_id);
  EXPECT_FALSE(page_->total_typed());
  EXPECT_EQ(find<QLineEdit>("total_points")->text(), "50");
  // A page's points keep their stored form, "20.0", while the computed total is shown without
  // decimals.
  EXPECT_EQ(page_->findChildren<QLineEdit*>("page_points").at(0)->text(), "20.0");
  click("save_button");
  // An unlatched total is saved as null and not as 50. Saved as a number, it would come back
  // latched at the next load.
  EXPECT_TRUE(load_rubric(plain_id).document().at("total_points_override").is_null());
}

// The names already offered are remembered apart from the menu, so they stay on the avoid list
// even after they have been added to the rubric.
TEST_F(RubricPageTest, SuggestionsAvoidWhatWasOfferedAndRetryEmptyReplies) {
  // The raw string is closed and opened again around the filler. The first description has 200
  // characters, enough to be cut in the hint.
  const std::string two = R"({"criteria": [{"name": "Evidence", "max_points": 5, "description": ")" +
                          std::string(200, 'e') + R"("}, {"name": "Tone", "max_points": 4, "description": "t"}]})";
  ai_.push(FakeReply::completion(two));
  type(find<QLineEdit>("name_entry"), "Essay");
  click("suggest_button");
  // Checked before the event loop runs again: the button changes its text and locks during the
  // click, so a second request can't be started meanwhile.
  EXPECT_EQ(find<QPushButton>("suggest_button")->text(), "Thinking…");
  EXPECT_FALSE(find<QPushButton>("suggest_button")->isEnabled());
  wait_idle();
  auto* menu = find<QComboBox>("suggestion_menu");
  ASSERT_EQ(menu->count(), 2);
  EXPECT_EQ(menu->itemText(0), "Evidence  (5 pts)");
  // The hint keeps the first 180 of the 200 characters and marks the cut.
  EXPECT_EQ(find<QLabel>("suggestion_hint")->text(), "Evidence — " + QString(180, 'e') + "…");
  EXPECT_TRUE(find<QPushButton>("suggestion_add_button")->isEnabled());

  // Adding appends a row after the blank first one and takes the suggestion out of the menu, so
  // the next click adds "Tone".
  click("suggestion_add_button");
  ASSERT_EQ(page_->criterion_rows().size(), 2u);
  EXPECT_EQ(page_->criterion_rows()[1]->read().name, "Evidence");
  EXPECT_EQ(page_->criterion_rows()[1]->read().points, "5");
  click("suggestion_add_button");
  // With both used up, this entry is only a notice, which is why the add button is disabled.
  EXPECT_EQ(menu->itemText(0), "(none left — ask again)");
  EXPECT_FALSE(find<QPushButton>("suggestion_add_button")->isEnabled());

  // The second request carries the avoid list; its first attempt runs out of
  // budget and the retry asks for fewer; an empty list leaves the menu alone.
  ai_.clear();
  // An empty answer that ended for its length. The page tries again and asks for 3 criteria
  // instead of 6.
  ai_.push(FakeReply::completion("", "length", "thinking..."));
  // An empty list is a proper answer, so it ends the round without a message box and without
  // another try.
  ai_.push(FakeReply::completion(R"({"criteria": []})"));
  click("suggest_button");
  wait_idle();
  const auto requests = ai_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].prompt().find("You have already suggested these"), std::string::npos);
  EXPECT_NE(requests[0].prompt().find("- Evidence\n- Tone"), std::string::npos);
  EXPECT_NE(requests[0].prompt().find("Suggest 6"), std::string::npos);
  EXPECT_NE(requests[1].prompt().find("Suggest 3"), std::string::npos);
  EXPECT_TRUE(find<QLabel>("suggestion_hint")->text().startsWith("Ostrel didn't come up with anything new"));
  EXPECT_EQ(menu->itemText(0), "(none left — ask again)");
  // The empty round added no names, and the two earlier ones were not forgotten.
  EXPECT_EQ(page_->suggestions().offered(), (std::vector<std::string>{"Evidence", "Tone"}));

  // A failure names itself; New forgets the offered names.
  ai_.push(FakeReply::completion("no JSON"));
  messages_.shown.clear();
  click("suggest_button");
  wait_idle();
  EXPECT_EQ(messages_.titles(), QStringList{"Couldn't suggest criteria"});
  EXPECT_EQ(find<QLabel>("suggestion_hint")->text(), "Couldn't get suggestions — see the message.");
  page_->new_rubric(false);
  EXPECT_TRUE(page_->suggestions().offered().empty());
}

// The document is first sent to the service. When that fails, the built-in reader takes over, and
// the teacher is told which of the two was used and why.
TEST_F(RubricPageTest, WordImportFallsBackToTheOfflineReaderWhenTheServiceFails) {
  const auto path = app_dir_.path() / "rubric.docx";
  // The first paragraph becomes the rubric's name; the others follow the pattern of a name, points
  // in brackets, a colon and a description.
  testing::spit(path, testing::docx_with_body(p("Essay Rubric") + p("Thesis clarity (10 points): a clear thesis") +
                                              p("Evidence (15 points): quotes explained")));
  chosen_ = qstr(path.string());
  // A rejected key. One request is counted below, so this error is not tried again.
  ai_.push(FakeReply::error(401, "bad key", "authentication_error"));
  messages_.shown.clear();
  click("import_word_button");
  wait_idle();
  ASSERT_EQ(messages_.titles(), QStringList{"Imported"});
  EXPECT_TRUE(
      messages_.shown[0].second.startsWith("Imported 2 criteria. Review them below before saving.\n\nUsed "
                                           "the built-in offline parser instead of Ostrel (The AI service "
                                           "rejected the API key."))
      << to_std(messages_.shown[0].second);
  EXPECT_EQ(ai_.request_count(), 1u);
  EXPECT_EQ(find<QLineEdit>("name_entry")->text(), "Essay Rubric");
  // The two imported criteria take the place of the blank row.
  ASSERT_EQ(page_->criterion_rows().size(), 2u);
  EXPECT_EQ(page_->criterion_rows()[1]->read().points, "15");
  // Importing only fills the editor. Without an id the rubric is still unsaved, as the message
  // asks for a review first.
  EXPECT_FALSE(page_->current_id());
}

TEST_F(RubricPageTest, AttachedExamDocumentIsShownSavedAndRemoved) {
  const auto path = app_dir_.path() / "unit test.docx";
  testing::spit(path, testing::docx_with_body(p("1. What is the main idea?") + p("2. Explain the title.")));
  chosen_ = qstr(path.string());
  click("attach_button");
  wait_idle();
  EXPECT_TRUE(messages_.shown.empty());
  const QString label = find<QLabel>("exam_label")->text();
  // The count covers both paragraphs and the line break between them: 25 + 1 + 21 = 47.
  EXPECT_TRUE(label.endsWith("  unit test.docx (47 characters)")) << to_std(label);
  EXPECT_TRUE(find<QPushButton>("exam_remove_button")->isEnabled());

  type(find<QLineEdit>("name_entry"), "With exam");
  // Without a named criterion the save would be refused and current_id() would have no value to
  // load.
  page_->criterion_rows()[0]->name_entry()->setText("Main idea");
  click("save_button");
  const Rubric saved = load_rubric(*page_->current_id());
  EXPECT_EQ(saved.exam_document_filename(), "unit test.docx");
  // The text is stored with one line for each paragraph, together with the file's name but not its
  // folder.
  EXPECT_EQ(saved.exam_document_text(), "1. What is the main idea?\n2. Explain the title.");

  // Takes the document out of the editor and locks the remove button again; no save follows.
  click("exam_remove_button");
  EXPECT_EQ(find<QLabel>("exam_label")->text(), "No exam/test document attached (optional)");
  EXPECT_FALSE(find<QPushButton>("exam_remove_button")->isEnabled());
}

class RubricPageNoKeyTest : public RubricPageTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp, because the page is opened there.
    with_key_ = false;
    RubricPageTest::SetUp();
  }
};

// Without a key, suggestions have nothing to fall back on and stop at a warning, while the import
// still works through the offline reader.
TEST_F(RubricPageNoKeyTest, SuggestWarnsAndImportNamesTheMissingKey) {
  messages_.shown.clear();
  click("suggest_button");
  ASSERT_EQ(messages_.titles(), QStringList{"No API key"});
  // Only the start and the end are compared, which leaves out the name of the chosen service in
  // the middle.
  EXPECT_TRUE(messages_.shown[0].second.startsWith("Suggesting criteria needs your "));
  EXPECT_TRUE(messages_.shown[0].second.endsWith(" API key — add it in Settings."));

  const auto path = app_dir_.path() / "rubric.docx";
  testing::spit(path, testing::docx_with_body(p("Essay Rubric") + p("Thesis clarity (10 points): a clear thesis")));
  chosen_ = qstr(path.string());
  messages_.shown.clear();
  click("import_word_button");
  wait_idle();
  ASSERT_EQ(messages_.titles(), QStringList{"Imported"});
  EXPECT_NE(messages_.shown[0].second.indexOf("API key is set in Settings) — it's less flexible"), -1);
  // Neither button sent a request: the missing key is noticed before the service is called.
  EXPECT_EQ(ai_.request_count(), 0u);
}

}  // namespace
}  // namespace penrova::ui

namespace penrova::ui {
namespace {

TEST_F(RubricPageTest, FitsTheWindowWithoutSidewaysScrolling) {
  // Brings out the page menus and the page fields, so the rows are measured with their extra
  // controls showing.
  find<QCheckBox>("per_page_check")->setChecked(true);
  for (int i = 0; i < 6; ++i) page_->add_criterion_row(EditorRow{"Criterion", "10", "A description", 1});
  struct Fit {
    double scale;
    QSize size;
  };
  // Full size and a reduced scale, since text and spacing need not shrink at the same rate as the
  // window.
  for (const Fit& fit : {Fit{1.0, {1180, 800}}, Fit{0.71, {1180, 691}}}) {
    SCOPED_TRACE(fit.scale);
    window_->set_ui_scale(fit.scale);
    window_->resize(fit.size);
    // A resize takes effect through the event loop, so the widths are read only after the window
    // has its new size.
    QTRY_COMPARE(window_->size(), fit.size);
    QApplication::processEvents();
    auto* scroll = find<QScrollArea>("rubric_editor_scroll");
    // The content's smallest width must fit in the visible part; otherwise the editor would have
    // to scroll sideways.
    EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    // The list card must not be squeezed below the width that its own contents need.
    EXPECT_LE(page_->findChild<QWidget*>("rubric_list_card")->minimumSizeHint().width(),
              page_->findChild<QWidget*>("rubric_list_card")->width());
  }
}

}  // namespace
}  // namespace penrova::ui

namespace penrova::ui {
namespace {

// Cut texts show "…" and their whole text as a tooltip; a one-line field
// shows its start.
TEST_F(RubricPageTest, LongNamesAreCutWithTheirWholeTextAsTooltipAndFieldsShowTheirStart) {
  const std::string long_name =
      "Argumentative essay with sources, Term 2, Grade 8, ESL and mainstream classes together";
  const std::string description = "Full credit: a clear thesis in the first paragraph " + std::string(120, 'x') +
                                  " and the end of a long description";
  Rubric rubric(
      Json{{"name", long_name}, {"criteria", {{{"name", "Thesis"}, {"max_points", 5}, {"description", description}}}}});
  const std::string id = save_rubric(rubric);
  page_->load(id);
  // Names are cut to the width that the layout gives them, which can take more than one round of
  // events to settle.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  QPushButton* item = nullptr;
  for (QPushButton* b : page_->findChildren<QPushButton*>("rubric_item"))
    if (b->accessibleName() == qstr(long_name)) item = b;
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->text().endsWith(QStringLiteral("…"))) << to_std(item->text());
  EXPECT_EQ(item->toolTip(), qstr(long_name));
  // Measured in the button's own font, the cut text must fit within the button.
  EXPECT_LE(item->fontMetrics().horizontalAdvance(item->text()), item->width());

  auto* esl = find<QComboBox>("esl_menu");
  bool cut_one = false;
  for (int i = 0; i < esl->count(); ++i) {
    // Each entry carries its whole name as its own tooltip in the open list, whether or not it is
    // cut.
    EXPECT_EQ(esl->itemData(i, Qt::ToolTipRole).toString(), esl->itemText(i));
    esl->setCurrentIndex(i);
    QApplication::processEvents();
    auto* eliding = qobject_cast<ElidingComboBox*>(esl);
    ASSERT_NE(eliding, nullptr);
    // Only a name too long for the box is cut, and only then are the ending and the box's tooltip
    // checked.
    if (eliding->shown_text() != esl->itemText(i)) {
      cut_one = true;
      EXPECT_TRUE(eliding->shown_text().endsWith(QStringLiteral("…"))) << to_std(eliding->shown_text());
      EXPECT_EQ(esl->toolTip(), esl->itemText(i)) << i;
    }
  }
  // Without this the test would pass with no name cut, having checked nothing about the cutting.
  EXPECT_TRUE(cut_one) << "no ESL set name is longer than the box at this scale";

  QLineEdit* field = page_->findChildren<QLineEdit*>("criterion_description").at(0);
  // A line edit scrolls to its cursor, so position 0 makes the long description show its start and
  // not its end.
  EXPECT_EQ(field->cursorPosition(), 0);
  EXPECT_EQ(field->toolTip(), qstr(description));
}

}  // namespace
}  // namespace penrova::ui
