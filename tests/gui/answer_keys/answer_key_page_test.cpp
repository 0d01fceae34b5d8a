// The Answer Keys page inside the real window on the offscreen platform, with
// a local fake AI service, recorded message boxes and Word files written by
// python-docx.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "core/capture/fake_camera.h"
#include "fakes/lib/fake_ai_service.h"
#include "gui/support/editor_page_fixture.h"
#include "gui/support/file_dialog_answer.h"
#include "gui/support/recorded_prompts.h"
#include "penrova/app/application.h"
#include "penrova/gui/answer_keys/answer_key_page.h"
#include "penrova/gui/answer_keys/answer_key_page_rows.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"
#include "penrova/shell/app_services.h"
#include "penrova/shell/folder_memory.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"

namespace penrova::ui {
namespace {

namespace fs = std::filesystem;
using key_editor::QuestionRowValues;
using testing::FakeReply;

// Drives the editor through its own widgets and checks what comes out: the recorded message boxes,
// the requests the fake service received, the stored keys and the exported Word files. A test sets
// the picker's answer in chosen_, queues the service's replies with ai_.push, clicks, and calls
// wait_idle before it reads results. messages_.shown collects boxes until it is cleared, so tests
// empty it before the action they want to judge. AnswerKeyPageTest replaces the save chooser with
// one that returns save_to_; its two subclasses start without an API key or with the page's own
// save dialog.
QuestionRowValues answered_row(const std::string& number, const std::string& answer) {
  QuestionRowValues row;
  row.number = number;
  row.answer = answer;
  return row;
}

/// A generated key for the blank test: a confident multiple-choice answer,
/// one the model was unsure of, and a question with working.
std::string generated_reply() {
  // The questions stay a JSON array because their elements are objects; an initializer list turns
  // into an object only when each element is a pair that starts with a string. The fields differ
  // on purpose. Question 2 carries answer_text, which the export writes as "B (blue)". Question 3b
  // carries work_shown and is the one with low confidence, so one row of three ends up flagged.
  return Json{{"name", "Geography Test"},
              {"questions",
               {{{"number", "1"},
                 {"answer", "Paris"},
                 {"question_type", "short_answer"},
                 {"match_strategy", "idea"},
                 {"confidence", "high"}},
                {{"number", "2"},
                 {"answer", "B"},
                 {"answer_text", "blue"},
                 {"question_type", "multiple_choice"},
                 {"match_strategy", "exact"},
                 {"confidence", "high"}},
                {{"number", "3b"},
                 {"answer", "photosynthesis"},
                 {"work_shown", "light, water and air make sugar"},
                 {"question_type", "short_answer"},
                 {"confidence", "low"}}}}}
      .dump();
}

class AnswerKeyPageTest : public EditorPageTest<AnswerKeyPage> {
 protected:
  // A fatal assertion inside open() only leaves open() itself. The wrapper makes SetUp return as
  // well, before page_ is used.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open("answer_keys"));
    // The lambda reads save_to_ when the page asks, so a test sets the path before it clicks
    // export; left empty, it stands for a cancelled dialog. Titles go into the same list as those
    // of the open pickers, which lets a test check the order of both.
    page_->set_save_chooser([this](const QString& title, const QString& proposed, const QString&) {
      chooser_titles_ << title;
      proposed_ = proposed;
      return save_to_;
    });
  }

  /// The Word fixtures python-docx writes (answer keys and a blank test).
  fs::path fixture(const char* name) {
    // The python-docx script runs only when the named file is not there yet, so repeated calls in
    // a test are cheap. A test that deletes a fixture must not ask for it again by name, as that
    // would run the script once more.
    if (!fs::exists(app_dir_.path() / "word" / name)) {
      const auto [status, output] = testing::make_answer_key_fixtures(app_dir_.path() / "word");
      // EXPECT rather than ASSERT, because the fatal form needs a function that returns void.
      EXPECT_EQ(status, 0) << output;
    }
    return app_dir_.path() / "word" / name;
  }
  /// The paragraphs python-docx reads from a Word file, one per line.
  static std::string docx_text(const fs::path& path) {
    // The "\n" in these literals ends a Python statement, while "\\n" reaches Python as an escape
    // inside its own string. Table cells are printed separately since python-docx leaves them out
    // of d.paragraphs, so an answer written into a table would otherwise be missed.
    const auto [status, output] =
        testing::run_command(testing::system_python() + " -c " +
                             testing::shell_quote(std::string(
                                 "import docx, sys\nd = docx.Document(sys.argv[1])\n"
                                 "print('\\n'.join(p.text for p in d.paragraphs))\n"
                                 "print('\\n'.join(c.text for t in d.tables for r in t.rows for c in r.cells))")) +
                             " " + testing::shell_quote(path));
    EXPECT_EQ(status, 0) << output;
    return output;
  }

  // Looks the widget up afresh on each call, because loading, importing or generating can replace
  // the rows; at() throws on a missing row instead of reading past the end.
  QuestionRow* row(std::size_t i) const { return page_->question_rows().at(i); }
  // A snapshot of what the widgets hold now. Later edits do not show in it, so tests call it again
  // after each change.
  std::vector<QuestionRowValues> rows() const {
    std::vector<QuestionRowValues> out;
    for (const QuestionRow* r : page_->question_rows()) out.push_back(r->read());
    return out;
  }
  bool export_enabled() const { return find<QPushButton>("export_button")->isEnabled(); }

  /// Generates a key from the python-docx blank test.
  void generate() {
    // Everything the click will need is set up before it: the picker's answer, the service's reply
    // and an empty message list. If the editor already has content, the replace question is
    // answered with messages_.answer, so this works only while that is Yes. The boxes it causes
    // stay in messages_.shown for the caller to clear.
    chosen_ = qstr(fixture("blank_test.docx").string());
    ai_.push(FakeReply::completion(generated_reply()));
    messages_.shown.clear();
    click("generate_button");
    wait_idle();
  }

  QString save_to_;
  QString proposed_;
};

// The defaults matter to the other tests: one row numbered 1 worth 1 point, a floor of 0, and no
// current id until a key is saved or loaded.
TEST_F(AnswerKeyPageTest, FirstVisitStartsAnEmptyKey) {
  ASSERT_EQ(page_->question_rows().size(), 1u);
  EXPECT_EQ(row(0)->number_entry()->text(), "1");
  EXPECT_EQ(row(0)->points_entry()->text(), "1");
  EXPECT_EQ(row(0)->type_menu()->currentText(), "Short / open answer");
  // Button 1 is the meaning match and button 0 the exact one, as the next test shows by clicking 0
  // and finding MatchStrategy::exact in the saved key.
  EXPECT_TRUE(row(0)->strategy_button(1)->isChecked());
  EXPECT_EQ(row(0)->strategy_button(1)->text(), "Meaning match");
  EXPECT_TRUE(row(0)->review_mark()->isHidden());
  EXPECT_EQ(find<QLineEdit>("grade_floor")->text(), "0");
  EXPECT_FALSE(export_enabled());
  EXPECT_FALSE(page_->current_id());
  EXPECT_EQ(find<QLabel>("no_keys_label")->text(),
            "No answer keys yet — create one on the right, or import one from Word.");
  // Every control of the page has a name a screen reader can say.
  for (QWidget* w : page_->findChildren<QWidget*>()) {
    // Limited to the kinds of control a user clicks or types into; labels and plain containers are
    // passed over. A failure prints the object name so the control can be found.
    if (qobject_cast<QPushButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)) {
      EXPECT_FALSE(w->accessibleName().isEmpty()) << to_std(w->objectName());
    }
  }
}

// Follows one key through its whole life. Each stage starts from the state the one before left
// behind, so moving a block changes what the later ones see.
TEST_F(AnswerKeyPageTest, CreateEditSaveLoadDeleteAndTheCaptureMenu) {
  // Capture & Grade's button opens the page.
  window_->show_page("camera");
  window_->page("camera")->findChild<QPushButton*>("answer_keys_button")->click();
  ASSERT_EQ(window_->current_page(), "answer_keys");

  // Rows: a new one is numbered by the count, also after a removal.
  for (int i = 0; i < 3; ++i) page_->add_question_row();
  // Rows 1, 2, 3, 4 lose the second and become 1, 3, 4. The next one takes the count plus one, 3 +
  // 1 = 4, so the list reads 1, 3, 4, 4: remaining rows are not renumbered and a number can occur
  // twice.
  row(1)->remove_button()->click();
  // Gives whatever the removal posted to the event loop its turn before the rows are counted.
  QApplication::processEvents();
  ASSERT_EQ(rows().size(), 3u);
  click("add_question_button");
  ASSERT_EQ(rows().size(), 4u);
  EXPECT_EQ(rows()[1].number, "3");
  EXPECT_EQ(rows()[3].number, "4");

  type(find<QLineEdit>("name_entry"), "Unit 5 & review");
  type(row(0)->answer_entry(), "B");
  row(0)->type_menu()->setCurrentText("Multiple choice");
  row(0)->strategy_button(0)->click();
  type(row(1)->answer_entry(), "Paris");
  // Points that are not a number do not block the save; they are stored as 1, which the check on
  // max_points confirms.
  type(row(1)->points_entry(), "lots");
  // The surrounding spaces are there to be trimmed: "Part 2" is what gets stored.
  type(row(1)->section_entry(), " Part 2 ");
  // Above the allowed range, so the save brings it down to 99 instead of refusing it.
  type(find<QLineEdit>("grade_floor"), "120");
  messages_.shown.clear();
  click("save_button");
  ASSERT_EQ(messages_.titles(), QStringList{"Saved"});
  EXPECT_EQ(messages_.shown[0].second, "Answer key \"Unit 5 & review\" saved.");
  // Must be fatal: the next line dereferences the optional id.
  ASSERT_TRUE(page_->current_id());
  const AnswerKey saved = load_answer_key(*page_->current_id());
  EXPECT_EQ(saved.min_grade_pct(), 99.0);
  ASSERT_EQ(saved.questions().size(), 2u);  // the row with only a number is dropped
  EXPECT_EQ(saved.questions()[0].type(), "multiple_choice");
  EXPECT_EQ(saved.questions()[0].match_strategy(), MatchStrategy::exact);
  // Read from the raw document, to see the JSON value that was really written for "lots".
  EXPECT_EQ(saved.questions()[1].document().at("max_points"), Json(1.0));
  EXPECT_EQ(saved.questions()[1].section(), "Part 2");
  EXPECT_EQ(saved.questions()[1].number(), "3");

  // A saved key is offered by Capture & Grade's answer-key menu.
  window_->show_page("camera");
  auto* menu = window_->page("camera")->findChild<QComboBox*>("answer_key_menu");
  ASSERT_NE(menu, nullptr);
  // findText gives -1 when the entry is absent, so any index from 0 up means the menu picked up
  // the new key.
  EXPECT_GE(menu->findText("Unit 5 & review"), 0);
  window_->show_page("answer_keys");
  EXPECT_EQ(find<QLineEdit>("name_entry")->text(), "Unit 5 & review");  // kept between visits

  // New asks; loading from the list does not, and discards edits.
  messages_.shown.clear();
  // With true the page asks before it discards; further down, new_key(false) clears the editor
  // without a question.
  page_->new_key(true);
  EXPECT_EQ(messages_.titles(), QStringList{"Discard current answer key?"});
  EXPECT_EQ(find<QLineEdit>("name_entry")->text(), "");
  type(find<QLineEdit>("name_entry"), "unsaved");
  messages_.shown.clear();
  auto* item = find<QPushButton>("answer_key_item");
  // Qt reads a single & in button text as the mark of a shortcut key, so the list doubles it. The
  // name entry shows the same name with one &.
  ASSERT_EQ(item->text(), "Unit 5 && review");
  item->click();
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(find<QLineEdit>("name_entry")->text(), "Unit 5 & review");
  EXPECT_EQ(find<QLineEdit>("grade_floor")->text(), "99");
  ASSERT_EQ(rows().size(), 2u);  // only what was saved
  EXPECT_EQ(rows()[0].type, "multiple_choice");
  EXPECT_EQ(rows()[0].strategy, "exact");
  // The row was typed as "lots"; what comes back is the stored 1, written without decimals.
  EXPECT_EQ(rows()[1].points, "1");

  // Delete, answering yes to both questions.
  messages_.shown.clear();
  click("delete_button");
  // Deleting the key that is open also empties the editor, and that second step asks its own
  // question, so both answers must be yes for the checks below to hold.
  EXPECT_EQ(messages_.titles(), (QStringList{"Delete answer key", "Discard current answer key?"}));
  EXPECT_TRUE(list_answer_keys().empty());
  EXPECT_FALSE(page_->current_id());
  EXPECT_EQ(find<QLineEdit>("name_entry")->text(), "");
}

TEST_F(AnswerKeyPageTest, BadInputChangesNothing) {
  messages_.shown.clear();
  // The first save lacks both a name and an answer, yet only the name is complained about, so the
  // name is checked first. The second has a name, and its lone row with just a number does not
  // count as a question.
  click("save_button");
  type(find<QLineEdit>("name_entry"), "K");
  click("save_button");
  EXPECT_EQ(messages_.shown, (std::vector<std::pair<QString, QString>>{
                                 {"Missing name", "Give the answer key a name first."},
                                 {"No questions", "Add at least one question with a correct answer."}}));
  EXPECT_TRUE(list_answer_keys().empty());

  // A Word file that is not one: the service fails first, then the offline reader.
  testing::spit(app_dir_.path() / "not_word.docx", "plain text");
  chosen_ = qstr((app_dir_.path() / "not_word.docx").string());
  messages_.shown.clear();
  click("import_word_button");
  wait_idle();
  EXPECT_EQ(messages_.titles(), QStringList{"Import failed"});
  EXPECT_EQ(find<QLineEdit>("name_entry")->text(), "K");
  // The failure came before any request reached the service, so no reply had to be queued for this
  // import.
  EXPECT_EQ(ai_.request_count(), 0u);
  // Cancelled pickers do nothing.
  chosen_.clear();
  messages_.shown.clear();
  click("import_word_button");
  click("generate_button");
  click("attach_button");
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_FALSE(page_->busy());
  // Four titles: the import of the bad file above, then the cancelled import, generate and attach.
  // The save attempts opened no chooser.
  EXPECT_EQ(chooser_titles_, (QStringList{"Select an answer key Word document", "Select an answer key Word document",
                                          "Select the blank test", "Select the exam/test document"}));
}

TEST_F(AnswerKeyPageTest, ImportThroughTheServiceRetriesThePlainStructure) {
  const fs::path path = fixture("numbered_lines.docx");
  chosen_ = qstr(path.string());
  // An empty answer that stopped for length, with only thinking in it: the token allowance was
  // used up before any JSON was written. This is what makes the page ask a second time, so the
  // usable reply must be queued after it.
  ai_.push(FakeReply::completion("", "length", "thinking about every answer..."));
  ai_.push(FakeReply::completion(
      R"({"name": "Science Test Answers", "questions": [{"number": "1", "answer": "B", "max_points": 2},
          {"number": "2", "answer": "photosynthesis"}]})"));
  messages_.shown.clear();
  click("import_word_button");
  // Looked up before wait_idle, while the request is still under way; afterwards the import is
  // finished and there is nothing left to wait for.
  auto* wait = window_->findChild<QProgressDialog*>("answer_key_wait");
  ASSERT_NE(wait, nullptr);
  EXPECT_TRUE(wait->isVisible());
  EXPECT_TRUE(wait->isModal());
  wait_idle();
  QApplication::processEvents();
  const auto requests = ai_.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The two requests differ in their token limit, 24000 at first and 4000 for the retry, which
  // tells them apart in the record.
  EXPECT_EQ(requests[0].json.value("max_tokens", 0), 24000);
  EXPECT_EQ(requests[1].json.value("max_tokens", 0), 4000);
  // The retry must still carry the document's text, down to the points printed beside a question.
  EXPECT_NE(requests[1].prompt().find("Q2) photosynthesis (2 pts)"), std::string::npos);
  ASSERT_EQ(messages_.titles(), QStringList{"Imported"});
  EXPECT_TRUE(messages_.shown[0].second.startsWith(
      "Imported 2 question(s). Review them below before saving.\n\nSome questions are marked ⚠ below"));
  EXPECT_EQ(find<QLineEdit>("name_entry")->text(), "Science Test Answers");
  ASSERT_EQ(rows().size(), 2u);
  EXPECT_EQ(rows()[0].points, "2");
  // Neither question in the reply states a confidence, and both rows come back marked. The flag is
  // checked in the row's values and in the visible mark, since the two could drift apart.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(rows()[i].flagged);
    EXPECT_FALSE(row(i)->review_mark()->isHidden());
    EXPECT_EQ(row(i)->review_mark()->text(), "⚠ check this one");
  }
  // An import only fills the editor. There is no id until the user saves.
  EXPECT_FALSE(page_->current_id());
}

TEST_F(AnswerKeyPageTest, ImportFallsBackToTheOfflineReaderWhenTheServiceFails) {
  chosen_ = qstr(fixture("numbered_lines.docx").string());
  // Prose instead of JSON. One reply is enough here, because the page turns to the offline reader
  // and does not need a second answer.
  ai_.push(FakeReply::completion("Here are the answers: 1. B"));
  messages_.shown.clear();
  click("import_word_button");
  wait_idle();
  ASSERT_EQ(messages_.titles(), QStringList{"Imported"});
  // The expected text stops at the opening bracket, so the wording of the JSON parser's own error
  // is left open.
  EXPECT_NE(messages_.shown[0].second.indexOf("\n\nUsed the built-in offline parser instead of Ostrel (Couldn't "
                                              "parse the model's response as JSON ("),
            -1)
      << to_std(messages_.shown[0].second);
  // The offline reader finds the title in the document itself; the service's reply held no name.
  EXPECT_EQ(find<QLineEdit>("name_entry")->text(), "Science Test Answers");
  EXPECT_GE(rows().size(), 5u);
}

TEST_F(AnswerKeyPageTest, GeneratedKeyKeepsItsExtrasByNumberAndExportsThem) {
  // Generating over content asks first.
  type(row(0)->answer_entry(), "typed");
  // The recorder gives this answer to the questions that follow. It is set back to Yes below, or
  // the real generation would be declined too.
  messages_.answer = QMessageBox::No;
  chosen_ = qstr(fixture("blank_test.docx").string());
  messages_.shown.clear();
  click("generate_button");
  EXPECT_EQ(messages_.titles(), QStringList{"Replace what's in the editor?"});
  EXPECT_FALSE(page_->busy());
  EXPECT_EQ(ai_.request_count(), 0u);
  messages_.answer = QMessageBox::Yes;

  ai_.push(FakeReply::completion(generated_reply()));
  messages_.shown.clear();
  click("generate_button");
  auto* button = find<QPushButton>("generate_button");
  // The busy label and the disabled button can be seen only between the click and wait_idle, which
  // is why they are checked here.
  EXPECT_EQ(button->text(), "Working through the test…");
  EXPECT_FALSE(button->isEnabled());
  wait_idle();
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(button->text().endsWith("  Generate from blank test"));
  // The replace question comes again because declining it left "typed" in the first row.
  ASSERT_EQ(messages_.titles(), (QStringList{"Replace what's in the editor?", "Answer key generated"}));
  // The counts come from generated_reply: three questions, of which only 3b has low confidence.
  EXPECT_EQ(messages_.shown[1].second,
            "Ostrel answered 3 question(s) from \"blank_test.docx\".\n\nThese answers are Ostrel's own work, not yours "
            "— read every one before you save this key and grade anyone against it.\n\n1 of them are marked ⚠ below "
            "— Ostrel was less confident about those specifically, so start there.\n\nOnce they look right, \"Export "
            "answered test\" saves a copy of your own test document with these answers filled in.");
  ASSERT_EQ(rows().size(), 3u);
  EXPECT_FALSE(rows()[0].flagged);
  EXPECT_TRUE(rows()[2].flagged);
  EXPECT_EQ(rows()[1].type, "multiple_choice");
  EXPECT_TRUE(export_enabled());

  // "3b" renumbered "3B." keeps its working; the export writes it in.
  type(row(2)->number_entry(), " 3B. ");
  const fs::path out = app_dir_.path() / "answered.docx";
  save_to_ = qstr(out.string());
  messages_.shown.clear();
  click("export_button");
  wait_idle();
  // The proposal is the test's file name without its extension, followed by " - ANSWER KEY.docx".
  EXPECT_EQ(proposed_, "blank_test - ANSWER KEY.docx");
  ASSERT_EQ(messages_.titles(), QStringList{"Answered test saved"});
  // All three are placed although the row says " 3B. ": spaces, case and the closing dot do not
  // count when a number is matched, neither for the extras nor for the place in the document.
  EXPECT_EQ(messages_.shown[0].second, "Wrote 3 of 3 answer(s) into a copy of \"blank_test.docx\".");
  std::string written = docx_text(out);
  EXPECT_NE(written.find("photosynthesis — light, water and air make sugar"), std::string::npos) << written;
  EXPECT_NE(written.find("B (blue)"), std::string::npos) << written;

  // Renumbered "4", it loses them and is not found in the test.
  type(row(2)->number_entry(), "4");
  messages_.shown.clear();
  click("export_button");
  wait_idle();
  ASSERT_EQ(messages_.titles(), QStringList{"Answered test saved"});
  EXPECT_EQ(messages_.shown[0].second,
            "Wrote 2 of 3 answer(s) into a copy of \"blank_test.docx\".\n\nCouldn't find where these questions are "
            "in the document, so they were left out and need adding by hand: 4.");
  // save_to_ is unchanged, so the second export replaced the first file. Had it built on that file
  // rather than on the blank test, the working would still be found here.
  written = docx_text(out);
  EXPECT_EQ(written.find("light, water and air"), std::string::npos) << written;

  // Saved and loaded again, the key can still be exported and keeps its extras.
  type(row(2)->number_entry(), "3b");
  type(find<QLineEdit>("name_entry"), "Geo key");
  click("save_button");
  const AnswerKey saved = load_answer_key(*page_->current_id());
  EXPECT_EQ(saved.source_test_path(), fixture("blank_test.docx").string());
  // The working is back although the row was called "4" for a while. It is kept under the number
  // 3b and looked up when needed, so renumbering hides it without deleting it.
  EXPECT_EQ(saved.questions().at(2).work_shown(), "light, water and air make sugar");
  EXPECT_EQ(saved.questions().at(1).answer_text(), "blue");
  // Question 1 had no answer_text in the reply, and the stored document leaves the member out
  // rather than writing it empty.
  EXPECT_FALSE(saved.questions().at(0).document().contains("answer_text"));
  page_->new_key(false);
  EXPECT_FALSE(export_enabled());
  // Export becomes possible again because the path of the blank test is stored with the key and
  // comes back on loading.
  page_->load(saved.id());
  EXPECT_TRUE(export_enabled());

  // An import afterwards drops the test and the extras.
  chosen_ = qstr(fixture("numbered_lines.docx").string());
  // The imported question reuses the number 3b on purpose. Extras are found by number, so any left
  // over from the generated key would attach themselves to this unrelated answer.
  ai_.push(FakeReply::completion(R"({"name": "K", "questions": [{"number": "3b", "answer": "x"}]})"));
  click("import_word_button");
  wait_idle();
  EXPECT_FALSE(export_enabled());
  type(find<QLineEdit>("name_entry"), "Imported over");
  click("save_button");
  const AnswerKey imported = load_answer_key(*page_->current_id());
  EXPECT_EQ(imported.source_test_path(), "");
  EXPECT_FALSE(imported.questions().at(0).document().contains("work_shown"));
}

TEST_F(AnswerKeyPageTest, ExportListsTenMissingNumbersAndCountsTheRest) {
  generate();
  // The thirteen numbers 20 to 32 do not occur in the test. The message names ten of them, 20 to
  // 29, and counts 30, 31 and 32 as "3 more".
  for (int n = 20; n < 33; ++n) page_->add_question_row(answered_row(std::to_string(n), "x"));
  save_to_ = qstr((app_dir_.path() / "many.docx").string());
  messages_.shown.clear();
  click("export_button");
  wait_idle();
  ASSERT_EQ(messages_.titles(), QStringList{"Answered test saved"});
  EXPECT_TRUE(
      messages_.shown[0].second.endsWith("need adding by hand: 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, and 3 more."))
      << to_std(messages_.shown[0].second);

  // Cancelled, nothing is written; with the test gone, the export says where it was.
  save_to_.clear();
  messages_.shown.clear();
  click("export_button");
  EXPECT_FALSE(page_->busy());
  EXPECT_TRUE(messages_.shown.empty());
  fs::remove(fixture("blank_test.docx"));
  // save_to_ is still empty, yet a message appears. The missing test is therefore noticed before
  // the chooser is asked, since an empty choice would have ended the export silently.
  click("export_button");
  ASSERT_EQ(messages_.titles(), QStringList{"Original test not found"});
}

TEST_F(AnswerKeyPageTest, KeyFromAnImageKeepsExportDisabledAndFailuresChangeNothing) {
  const fs::path scan = app_dir_.path() / "scan.png";
  testing::spit(scan, "not really a png");
  chosen_ = qstr(scan.string());
  ai_.push(FakeReply::completion("1. What is 2 + 2?"));  // the transcription
  // The second reply for the same click: an image is first transcribed and the answers are then
  // asked for, so the order of the queue matters. It has no name, which is where "Generated Answer
  // Key" comes from.
  ai_.push(FakeReply::completion(R"({"questions": [{"number": "1", "answer": "4", "confidence": "high"}]})"));
  messages_.shown.clear();
  click("generate_button");
  wait_idle();
  ASSERT_EQ(messages_.titles(), QStringList{"Answer key generated"});
  EXPECT_EQ(messages_.shown[0].second.indexOf("Export answered test"), -1);
  EXPECT_EQ(find<QLineEdit>("name_entry")->text(), "Generated Answer Key");
  // The export fills in a copy of a Word test, and a picture offers none, so the message above
  // does not mention it either.
  EXPECT_FALSE(export_enabled());
  messages_.shown.clear();
  click("export_button");  // disabled: nothing happens
  EXPECT_TRUE(messages_.shown.empty());

  ai_.push(FakeReply::completion("1. What is 2 + 2?"));
  // Valid JSON with no questions counts as a failure, not as an empty key.
  ai_.push(FakeReply::completion(R"({"questions": []})"));
  messages_.shown.clear();
  click("generate_button");
  wait_idle();
  ASSERT_EQ(messages_.titles(), (QStringList{"Replace what's in the editor?", "Couldn't generate an answer key"}));
  EXPECT_EQ(messages_.shown[1].second,
            "The model didn't produce any answers for that test. If the file is a scan or photo, check that the "
            "questions are legible.");
  // The replacement was agreed to, but the old content is cleared only once new answers have
  // arrived, so a failed run costs the user nothing.
  EXPECT_EQ(find<QLineEdit>("name_entry")->text(), "Generated Answer Key");
  EXPECT_EQ(rows().at(0).answer, "4");
}

TEST_F(AnswerKeyPageTest, AttachedExamDocumentIsSavedWithTheKeyAndABadOneIsRefused) {
  testing::spit(app_dir_.path() / "broken.docx", "plain text");
  chosen_ = qstr((app_dir_.path() / "broken.docx").string());
  messages_.shown.clear();
  click("attach_button");
  wait_idle();
  EXPECT_EQ(messages_.titles(), QStringList{"Couldn't read that document"});
  // The label still reads as it did at the start: a document that cannot be read is not attached,
  // not even by name.
  EXPECT_EQ(find<QLabel>("exam_label")->text(), "No exam/test document attached (optional)");

  chosen_ = qstr(fixture("blank_test.docx").string());
  click("attach_button");
  wait_idle();
  // Compared up to the bracket only; what the label says about the document after its name is left
  // open.
  EXPECT_TRUE(find<QLabel>("exam_label")->text().contains("blank_test.docx ("));
  EXPECT_TRUE(find<QPushButton>("exam_remove_button")->isEnabled());
  type(find<QLineEdit>("name_entry"), "With exam");
  // Needed for the save to go through, as a row without an answer is not counted as a question.
  type(row(0)->answer_entry(), "Paris");
  click("save_button");
  const AnswerKey saved = load_answer_key(*page_->current_id());
  EXPECT_EQ(saved.exam_document_filename(), "blank_test.docx");
  // The key stores the document's text along with its name.
  EXPECT_NE(saved.exam_document_text().find("1. What is the capital of France?"), std::string::npos);

  // A generated key starts without the attached document.
  generate();
  EXPECT_EQ(find<QLabel>("exam_label")->text(), "No exam/test document attached (optional)");
  EXPECT_FALSE(find<QPushButton>("exam_remove_button")->isEnabled());
}

class AnswerKeyPageNoKeyTest : public AnswerKeyPageTest {
 protected:
  void SetUp() override {
    // Must come before the base SetUp, which opens the page, so that the page starts without a
    // key.
    with_key_ = false;
    AnswerKeyPageTest::SetUp();
  }
};

TEST_F(AnswerKeyPageNoKeyTest, GenerateWarnsAndImportReadsOffline) {
  messages_.shown.clear();
  click("generate_button");
  ASSERT_EQ(messages_.titles(), QStringList{"No API key"});
  EXPECT_TRUE(messages_.shown[0].second.startsWith("Generating an answer key needs your "));
  // The missing key is reported before the picker opens, so the user does not choose a file for
  // nothing.
  EXPECT_TRUE(chooser_titles_.isEmpty());

  chosen_ = qstr(fixture("numbered_lines.docx").string());
  messages_.shown.clear();
  click("import_word_button");
  wait_idle();
  ASSERT_EQ(messages_.titles(), QStringList{"Imported"});
  EXPECT_NE(messages_.shown[0].second.indexOf("API key is set in Settings) — it's less flexible"), -1);
  // Importing still works without a key because the offline reader takes over; no request is tried
  // first. The loop below shows that the rows it reads are all marked for checking.
  EXPECT_EQ(ai_.request_count(), 0u);
  EXPECT_EQ(find<QLineEdit>("name_entry")->text(), "Science Test Answers");
  for (const QuestionRowValues& r : rows()) EXPECT_TRUE(r.flagged);
}

// The page in the windows it opens at, with flagged rows: nothing needs the
// sideways bar, and the wheel over a menu without focus scrolls the editor.
TEST_F(AnswerKeyPageTest, FitsTheWindowsAndTheWheelScrollsTheEditor) {
  generate();
  // No number, a long answer, a section and a review mark: the row content that asks for the most
  // width. Six of these after the three generated rows also make the editor tall enough to scroll.
  QuestionRowValues flagged = answered_row("", "A long answer that fills the entry");
  flagged.section = "Part 2: Reading";
  flagged.flagged = true;
  for (int i = 0; i < 6; ++i) page_->add_question_row(flagged);
  struct Fit {
    const char* name;
    double scale;
    QSize size;
  };
  // The middle case is the tightest: the window of the small screen with controls at full size, as
  // after Ctrl+0.
  for (const Fit& fit : {Fit{"1366x768", 0.71, {1180, 691}}, Fit{"1366x768 after Ctrl+0", 1.0, {1180, 691}},
                         Fit{"1920x1080", 1.0, {1180, 800}}}) {
    SCOPED_TRACE(fit.name);
    window_->set_ui_scale(fit.scale);
    window_->resize(fit.size);
    // A resize takes effect through the event loop, so this waits for it before anything is
    // measured.
    QTRY_COMPARE(window_->size(), fit.size);
    // Lets the rows move their review marks and the layouts settle after that.
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      QTest::qWait(10);
    }
    auto* scroll = find<QScrollArea>("answer_key_editor_scroll");
    // Checked as well as the hidden bar, because a bar that is merely switched off would also be
    // invisible while the content is cut off.
    EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    auto* list = page_->findChild<QWidget*>("answer_key_list_card");
    EXPECT_LE(list->minimumSizeHint().width(), list->width());
    for (QuestionRow* r : page_->question_rows()) {
      // The mark's rectangle is moved into the viewport's coordinates, since its own position is
      // relative to its parent inside the row.
      const QRect mark(r->review_mark()->mapTo(scroll->viewport(), QPoint(0, 0)), r->review_mark()->size());
      EXPECT_LE(mark.right(), scroll->viewport()->width()) << "review mark cut off";
    }
  }

  auto* scroll = find<QScrollArea>("answer_key_editor_scroll");
  // Starting at the top means any scrolling down shows as a value above 0.
  scroll->verticalScrollBar()->setValue(0);
  QComboBox* menu = row(0)->type_menu();
  const QString before = menu->currentText();
  const QPointF local = QPointF(menu->rect().center());
  // A delta of -120 is one notch downwards. An ordinary combo box would move to its next entry on
  // it, which would change a question's type while the user only wants to scroll.
  QWheelEvent wheel(local, QPointF(menu->mapToGlobal(local.toPoint())), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(menu, &wheel);
  EXPECT_EQ(menu->currentText(), before);
  EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
}

// The page's own save dialog, not the recorded chooser: the shared one, at
// the application's scale, in the folder last used for an answered test.
class AnswerKeySaveDialogTest : public AnswerKeyPageTest {
 protected:
  // Does not call the parent's SetUp, because that would install the recorded chooser and the real
  // dialog would not open.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(open("answer_keys")); }
};

TEST_F(AnswerKeySaveDialogTest, TheAnsweredTestIsOfferedInTheFolderLastUsedForIt) {
  const fs::path folder = app_dir_.path() / "answered tests";
  fs::create_directories(folder);
  // Written through a separate FolderMemory on the same file, under the name the export looks up;
  // the page has to read it from there.
  FolderMemory(folder_memory_file()).remember("save_answered_test", folder);
  generate();
  ASSERT_TRUE(export_enabled());
  SeenDialog seen;
  // Set up before the click so that it is in place when the dialog opens.
  answer_next_dialog(&seen, QString());
  click("export_button");
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(qstr_to_path(seen.folder), folder);
  EXPECT_EQ(seen.pixel_size, window_->theme().font(theme::font_body()).pixelSize());
  EXPECT_EQ(seen.proposed, "blank_test - ANSWER KEY.docx");
}

}  // namespace
}  // namespace penrova::ui
