// The Settings page inside the real window on the offscreen platform, with
// the local fake AI service and a real backup into a temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <memory>

#include "fakes/lib/fake_ai_service.h"
#include "penrova/ai/model_client.h"
#include "penrova/app/application.h"
#include "penrova/foundation/json_io.h"
#include "penrova/gui/design/card.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/settings/settings_page.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"
#include "support/test_support.h"

namespace penrova::ui {
namespace {

namespace fs = std::filesystem;

// One message box as the page raised it. The prompts are replaced by recorders, so no modal dialog
// stops a test and the order in shown_ is the order of the boxes.
struct Shown {
  QString title;
  QString text;
};

// Drives the real application through its widgets and checks three places: the fields, the config
// file and the running services. The members come to life before SetUp, so the temporary folder
// and the fake service exist before any config is read or the window is built.
class SettingsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both timings hold for the whole process. Short retries and a three-second limit keep the
    // failing connection cases well within the ten seconds the tests wait.
    set_retry_backoff_for_tests(std::chrono::milliseconds(1));
    set_request_timeout_for_tests(std::chrono::milliseconds(3000));
    ensure_dirs();
    AppConfig config = load_config();
    // Stored before the application starts, because the page fills its fields from the saved
    // config. The tests rely on this value to tell a stored key from a typed one.
    config.set_provider_field("api_key", "sk-stored");
    save_config(config);

    PagePrompts prompts;
    // Warnings, notices and errors share one recorder, so a test tells them apart by title and
    // text, not by kind.
    auto record = [this](const QString& title, const QString& text) { shown_.push_back({title, text}); };
    prompts.warning = record;
    prompts.info = record;
    prompts.error = record;
    // Reads answer_ when the question is asked, so a test can change the reply between two steps
    // without building a new window.
    prompts.ask = [this](const QString& title, const QString& text, bool) {
      shown_.push_back({title, text});
      return answer_;
    };
    // The queue is not started, so no grading runs in the background and only the steps of a test
    // cause changes.
    app_ = std::make_unique<Application>(ServiceOptions{.start_queue = false},
                                         WindowOptions{.screen_size = QSize(1920, 1080), .prompts = prompts});
    window_ = &app_->window();
    window_->show();
    // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, so a window
    // that never appears does not lead to null pointers in the tests.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    page_ = dynamic_cast<SettingsPage*>(window_->page("settings"));
    ASSERT_NE(page_, nullptr);
    window_->show_page("settings");
  }

  void TearDown() override {
    // The application goes first, while the temporary folder and the fake service still exist.
    // window_ and page_ point into it and must not be used after this.
    app_.reset();
    // The address and the timings live outside the fixture, and saving a service changes the
    // address. Without these two resets one test would leak its settings into the next.
    set_base_url("");
    reset_client_timing_for_tests();
  }

  // Looks through all descendants of the page by object name. A missing name records a failure and
  // returns null; ASSERT cannot be used here because the function returns a value.
  template <class W>
  W* find(const char* name) const {
    auto* w = page_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // Several cards hold a button with this same object name, so the search has to start inside the
  // named card. Searching from the page could return another card's button.
  QPushButton* save_button(const char* card) const {
    return page_->findChild<Card*>(QString::fromLatin1(card))->findChild<QPushButton*>("save_button");
  }

  void choose_service(const QString& label) {
    auto* menu = find<QComboBox>("service_menu");
    const int row = menu->findText(label);
    ASSERT_GE(row, 0) << to_std(label);
    menu->setCurrentIndex(row);
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the signal is
    // sent by hand to imitate the pick.
    emit menu->activated(row);
  }

  // Collects one field from each visible grade row, top to bottom. Hidden rows are skipped, and
  // visibility is judged relative to the page, so scrolling does not matter. Tests call this again
  // after each change, since loading a preset or removing a row makes an earlier list stale.
  std::vector<QLineEdit*> entries(const char* name) const {
    std::vector<QLineEdit*> out;
    for (QWidget* row : page_->findChildren<QWidget*>("grade_row"))
      if (row->isVisibleTo(page_)) out.push_back(row->findChild<QLineEdit*>(QString::fromLatin1(name)));
    return out;
  }

  // Reads the file afresh on each call, so a check sees what was really written and not what the
  // application holds in memory.
  static Json on_disk() { return read_json_file(config_path()); }

  testing::TempAppDir app_dir_;
  testing::FakeAiService ai_;
  std::vector<Shown> shown_;
  // The reply to the next question. In the leave-page prompt Yes saves, No discards and Cancel
  // stays on the page.
  QMessageBox::StandardButton answer_ = QMessageBox::Yes;
  std::unique_ptr<Application> app_;
  // Both pointers are borrowed from app_, which owns the window and its pages.
  PenrovaApp* window_ = nullptr;
  SettingsPage* page_ = nullptr;
};

TEST_F(SettingsPageTest, SwitchingServicesKeepsWhatWasTypedUntilSave) {
  auto* key = find<QLineEdit>("key_entry");
  auto* model = find<QLineEdit>("model_entry");
  EXPECT_EQ(key->text(), "sk-stored");
  EXPECT_EQ(key->echoMode(), QLineEdit::Password);
  // Two line breaks mean the hint has exactly three lines.
  EXPECT_EQ(find<QLabel>("key_hint")->text().count('\n'), 2);
  EXPECT_TRUE(find<QLineEdit>("teacher_entry")->text().isEmpty());
  key->setText(QStringLiteral("sk-typed-deepseek"));

  choose_service(QStringLiteral("Grok (xAI)"));
  // No Grok key was ever stored, so the key field is empty, while the model field shows that
  // service's default. The typed DeepSeek key must not be carried over to it.
  EXPECT_TRUE(key->text().isEmpty());
  EXPECT_EQ(model->text(), "grok-4-fast-non-reasoning");
  key->setText(QStringLiteral("xai-typed"));
  model->setText(QStringLiteral("grok-4"));
  choose_service(QStringLiteral("DeepSeek"));
  EXPECT_EQ(key->text(), "sk-typed-deepseek");
  EXPECT_EQ(on_disk()["api_key"], "sk-stored");  // nothing written by switching
  EXPECT_EQ(on_disk()["ai_provider"], "deepseek");

  choose_service(QStringLiteral("Grok (xAI)"));
  EXPECT_EQ(key->text(), "xai-typed");
  EXPECT_EQ(model->text(), "grok-4");
  find<QCheckBox>("show_key")->setChecked(true);
  EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
  // Only spaces, which must count as blank. The save below happens with Grok selected, so this
  // entry belongs to Grok's model.
  model->setText(QStringLiteral("  "));
  save_button("service_card")->click();

  const Json doc = on_disk();
  EXPECT_EQ(doc["ai_provider"], "grok");
  EXPECT_EQ(doc["grok_api_key"], "xai-typed");
  EXPECT_EQ(doc["grok_model"], "grok-4-fast-non-reasoning");  // blank means the default
  EXPECT_EQ(doc["model"], "deepseek-v4-flash-vision-exp");    // the shown service's entries went only to its own fields
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, "Saved");
  EXPECT_EQ(shown_[0].text, "Settings saved.");
  // Saving also switches the running client to the chosen service, without a restart.
  EXPECT_EQ(get_base_url(), provider_info(PROVIDER_GROK).base_url);
}

TEST_F(SettingsPageTest, LeavingWithChangedFieldsAsksToSaveThem) {
  auto* teacher = find<QLineEdit>("teacher_entry");
  // Loads the config from disk each time, so the answer does not depend on what the field shows.
  const auto stored_name = [] { return load_config().teacher_name(); };
  shown_.clear();
  window_->show_page("home");
  EXPECT_TRUE(shown_.empty()) << "nothing changed: no question";
  window_->show_page("settings");

  teacher->setText(QStringLiteral("Ms. Wu"));
  // Walks through the three answers in turn with the same edit. Each round checks the page shown,
  // the field and, where it matters, the stored name.
  answer_ = QMessageBox::Cancel;
  window_->show_page("home");
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, "Save changes?");
  EXPECT_EQ(window_->current_page(), "settings") << "Cancel stays";
  EXPECT_EQ(teacher->text(), "Ms. Wu");

  answer_ = QMessageBox::No;  // Discard
  window_->show_page("home");
  EXPECT_EQ(window_->current_page(), "home");
  EXPECT_EQ(stored_name(), "");
  window_->show_page("settings");
  EXPECT_EQ(teacher->text(), "") << "the discarded edit is gone";

  teacher->setText(QStringLiteral("Ms. Wu"));
  answer_ = QMessageBox::Yes;  // Save
  // Emptied so that the count below covers this one departure: the question makes one box, and a
  // \"Saved\" notice would make two.
  shown_.clear();
  window_->show_page("home");
  EXPECT_EQ(window_->current_page(), "home");
  EXPECT_EQ(stored_name(), "Ms. Wu");
  ASSERT_EQ(shown_.size(), 1u) << "saved without a second box";

  window_->show_page("settings");
  find<QLineEdit>("teacher_entry")->setText(QStringLiteral("x"));
  shown_.clear();
  // Back leaves the page by another call than show_page, and it must pass through the same
  // question.
  window_->go_back();
  EXPECT_EQ(shown_.size(), 1u) << "Back asks too";
}

TEST_F(SettingsPageTest, SaveWritesThePagesKeysWithTheirTypes) {
  // Index 4 is saved as 5, so the stored value is the number offered by the menu and not the row
  // index.
  find<QComboBox>("concurrency_menu")->setCurrentIndex(4);
  find<QLineEdit>("teacher_entry")->setText(QStringLiteral(" Ms. Rivera "));
  find<QLineEdit>("school_entry")->setText(QStringLiteral("Lakeside"));
  // The outer line breaks are trimmed and the inner one is kept: this text is saved as two lines,
  // \"1 Lake Road\" and \"Springfield\".
  find<QPlainTextEdit>("address_box")->setPlainText(QStringLiteral("\n1 Lake Road\nSpringfield\n"));
  find<QLineEdit>("year_entry")->setText(QStringLiteral("2025 - 2026"));
  find<QLineEdit>("backup_folder_entry")->setText(QStringLiteral(" /srv/backups "));
  find<QCheckBox>("auto_backup_box")->setChecked(true);
  // The save button of one card writes the whole page. The concurrency and backup values checked
  // below are saved by this click too.
  save_button("school_card")->click();

  const Json doc = on_disk();
  // The type is checked separately because the JSON library compares numbers by value: 5 and 5.0
  // are equal, so the next check alone would accept a real number.
  EXPECT_TRUE(doc["grading_concurrency"].is_number_integer());
  EXPECT_EQ(doc["grading_concurrency"], 5);
  EXPECT_EQ(doc["teacher_name"], "Ms. Rivera");
  EXPECT_EQ(doc["school_name"], "Lakeside");
  EXPECT_EQ(doc["school_address"], "1 Lake Road\nSpringfield");
  EXPECT_EQ(doc["school_year"], "2025 - 2026");
  EXPECT_EQ(doc["backup_folder"], "/srv/backups");
  EXPECT_EQ(doc["auto_backup_enabled"], true);
  EXPECT_EQ(doc["grade_scale_preset"], "Standard Letter Grades (A-F)");
  EXPECT_TRUE(doc["grade_scale"][0]["min_pct"].is_number_float());
  // The queue object in use takes the new limit at once, not just the file.
  EXPECT_EQ(app_->services().queue().concurrency(), 5);

  // The next visit shows the thresholds as the save wrote them.
  window_->show_page("home");
  window_->show_page("settings");
  EXPECT_EQ(entries("grade_min").front()->text(), "90.0");
}

TEST_F(SettingsPageTest, PresetsLoadAndUnlabelledOrRemovedRowsAreDropped) {
  // A fresh config starts with five levels. The same number returns at the end of this test, when
  // an empty scale is saved.
  EXPECT_EQ(entries("grade_label").size(), 5u);
  auto* presets = find<QComboBox>("preset_menu");
  presets->setCurrentIndex(presets->findText(QStringLiteral("Pass / Fail")));
  find<QPushButton>("load_preset_button")->click();
  // Fatal on purpose, since the next lines index into the list and would read past its end if rows
  // were missing.
  ASSERT_EQ(entries("grade_label").size(), 2u);
  EXPECT_EQ(entries("grade_label")[0]->text(), "Pass");
  EXPECT_EQ(entries("grade_min")[0]->text(), "60");

  find<QPushButton>("add_level_button")->click();
  ASSERT_EQ(entries("grade_label").size(), 3u);
  entries("grade_min")[2]->setText(QStringLiteral("30"));  // no label: dropped
  entries("grade_label")[1]->setText(QStringLiteral("Fail"));
  save_button("scale_card")->click();
  // Three rows were on screen and two are written. The row with threshold 30 has no label, so it
  // is left out, and the others keep their order.
  EXPECT_EQ(on_disk()["grade_scale"],
            Json::parse(R"([{"label":"Pass","min_pct":60.0},{"label":"Fail","min_pct":0.0}])"));
  EXPECT_EQ(on_disk()["grade_scale_preset"], "Pass / Fail");

  // The list of buttons is taken before the first click, so removing rows does not disturb the
  // loop. Buttons of rows already hidden are passed over.
  for (QPushButton* remove : page_->findChildren<QPushButton*>("remove_row_button"))
    if (remove->isVisibleTo(page_)) remove->click();
  EXPECT_TRUE(entries("grade_label").empty());
  save_button("scale_card")->click();
  // Saving with no rows brings back the five default levels instead of an empty scale. The 90 here
  // matches a stored 90.0, since numbers compare by value.
  EXPECT_EQ(on_disk()["grade_scale"][0], Json::parse(R"({"min_pct":90,"label":"A"})"));
  EXPECT_EQ(on_disk()["grade_scale"].size(), 5u);
}

TEST_F(SettingsPageTest, BadInputIsExplainedAndNothingIsSaved) {
  const Json before = on_disk();
  // The bad threshold is on another card than the button pressed, and the school name typed next
  // is valid. Neither may reach the disk: one bad field holds back the whole save.
  entries("grade_min")[0]->setText(QStringLiteral("ninety"));
  find<QLineEdit>("school_entry")->setText(QStringLiteral("Changed"));
  save_button("service_card")->click();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, "Settings not saved");
  EXPECT_TRUE(shown_[0].text.contains("\"ninety\", which is not a number"));
  EXPECT_EQ(on_disk(), before);

  // Put right so that the address is the only bad input left. The school name is still changed and
  // unsaved, so comparing with the first copy of the file still proves something.
  entries("grade_min")[0]->setText(QStringLiteral("90"));
  choose_service(QStringLiteral("Other OpenAI-compatible service"));
  EXPECT_TRUE(find<QLineEdit>("base_url_entry")->isVisibleTo(page_));
  find<QLineEdit>("base_url_entry")->setText(QStringLiteral("127.0.0.1:8000/v1"));
  save_button("service_card")->click();
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1].text, "The service address \"127.0.0.1:8000/v1\" must start with http:// or https://.");
  EXPECT_EQ(on_disk(), before);
  // A refused save must leave the running client alone as well as the file.
  EXPECT_EQ(get_base_url(), default_base_url());
}

TEST_F(SettingsPageTest, TheCustomServicesAddressReachesTheEngineAfterSave) {
  // The address field is shown only for the custom service, so it is hidden while the default one
  // is selected.
  EXPECT_FALSE(find<QLineEdit>("base_url_entry")->isVisibleTo(page_));
  choose_service(QStringLiteral("Other OpenAI-compatible service"));
  find<QLineEdit>("base_url_entry")->setText(qstr(ai_.base_url()));
  find<QLineEdit>("key_entry")->setText(QStringLiteral("sk-local"));
  find<QLineEdit>("model_entry")->setText(QStringLiteral("fake-vision"));
  EXPECT_EQ(get_base_url(), default_base_url());  // typed only
  save_button("service_card")->click();
  EXPECT_EQ(get_base_url(), ai_.base_url());
  EXPECT_EQ(on_disk()["custom_base_url"], ai_.base_url());
  EXPECT_EQ(on_disk()["ai_provider"], "custom");

  // Grading now reaches the service saved here.
  ai_.push(testing::FakeReply::completion("fine"));
  // Taken from the running application, not from disk. The call below passes no address, so it
  // reaches the fake only if the save changed the client's own one.
  const AppConfig config = app_->services().config().snapshot();
  EXPECT_EQ(call_model(text_messages("hi"), active_api_key(config), active_model(config), 10), "fine");
}

TEST_F(SettingsPageTest, TestConnectionUsesTheFieldsAsTyped) {
  auto* button = find<QPushButton>("test_connection_button");
  auto* result = find<QLabel>("connection_result");
  choose_service(QStringLiteral("Other OpenAI-compatible service"));
  find<QLineEdit>("base_url_entry")->setText(qstr(ai_.base_url()));
  find<QLineEdit>("key_entry")->setText(QStringLiteral("sk-unsaved"));
  find<QLineEdit>("model_entry")->setText(QStringLiteral("fake-vision"));

  // One connection check: arrange prepares the fake just before the click, and expected is the
  // exact text of the result label.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    QString expected;
  };
  // The order matters: the last case stops the fake service for good, so no case that needs an
  // answer may follow it. Its expected text is built here, while the service is still running.
  const std::vector<Case> cases = {
      {"success", [this] { ai_.push(testing::FakeReply::completion("OK")); }, "Connected: fake-vision answered."},
      {"rejected key",
       [this] { ai_.push(testing::FakeReply::error(401, "bad key sk-unsaved", "authentication_error")); },
       "The AI service rejected the API key. Double-check it in Settings."},
      {"not listening", [this] { ai_.stop(); },
       "Couldn't reach the AI service at " + QString::fromStdString(ai_.base_url()) +
           ". It runs on this computer: check that the server is running, then try again."},
  };
  for (const Case& c : cases) {
    c.arrange();
    button->click();
    // Looked at straight after the click, before the event loop turns again. The check runs in the
    // background, and the disabled button keeps a second one from starting meanwhile.
    EXPECT_TRUE(page_->connection_check_running()) << c.what;
    EXPECT_FALSE(button->isEnabled()) << c.what;
    QTRY_VERIFY_WITH_TIMEOUT(!page_->connection_check_running(), 10000);
    EXPECT_EQ(result->text(), c.expected) << c.what;
    // The reply in the rejected case repeats the key in its message, so passing the server's text
    // through would show the key on screen.
    EXPECT_FALSE(result->text().contains("sk-unsaved")) << c.what;
    EXPECT_TRUE(button->isEnabled()) << c.what;
  }
  // The first request comes from the success case and carries the key as typed, although it was
  // never saved.
  EXPECT_EQ(ai_.requests().at(0).header("Authorization"), "Bearer sk-unsaved");
  EXPECT_EQ(on_disk()["ai_provider"], "deepseek");  // a check saves nothing
  EXPECT_TRUE(shown_.empty());
}

TEST_F(SettingsPageTest, BackupNowReportsCopiedFilesAndAFailedCopy) {
  testing::TempDir dest;
  const fs::path base = get_app_dir();
  // These three files are the 3 in the message checked below.
  testing::spit(base / "history/h1.json", "{}");
  testing::spit(base / "history/h2.json", "{}");
  testing::spit(base / "rubrics/r1.json", "{}");
  auto* button = find<QPushButton>("backup_now_button");
  // Typed but not saved. The button has to save the page first, or the backup would run without
  // this folder.
  find<QLineEdit>("backup_folder_entry")->setText(path_to_qstr(dest.path()));
  EXPECT_EQ(find<QLabel>("last_backup")->text(), "Last backup: never");

  button->click();
  EXPECT_TRUE(page_->backup_running());
  EXPECT_FALSE(button->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(!page_->backup_running(), 10000);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, "Backup complete");
  EXPECT_EQ(shown_[0].text, "Copied 3 new/changed file(s).");
  EXPECT_TRUE(button->isEnabled());
  const std::string stamp = on_disk()["last_backup"].get<std::string>();
  EXPECT_FALSE(stamp.empty());
  EXPECT_EQ(on_disk()["backup_folder"], path_to_utf8(dest.path()));  // saved first
  // The label must show the same stamp that was written to the config, so both are compared with
  // one value.
  EXPECT_EQ(find<QLabel>("last_backup")->text(), qstr("Last backup: " + stamp));

  // A folder standing where a copy must go cannot be replaced.
  testing::spit(base / "history/h3.json", "{}");
  fs::create_directories(dest.path() / "Penrova Backup/history/h3.json");
  // A second new file with nothing in its way, so the message must report one failed file and not
  // two.
  testing::spit(base / "history/h4.json", "{}");
  button->click();
  QTRY_VERIFY_WITH_TIMEOUT(!page_->backup_running(), 10000);
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1].title, "Backup incomplete");
  EXPECT_TRUE(shown_[1].text.contains("history/h3.json")) << to_std(shown_[1].text);
  EXPECT_TRUE(shown_[1].text.startsWith("Backup finished, but 1 file")) << to_std(shown_[1].text);
}

TEST_F(SettingsPageTest, BackupWithoutAFolderSaysWhy) {
  find<QPushButton>("backup_now_button")->click();
  QTRY_VERIFY_WITH_TIMEOUT(!page_->backup_running(), 10000);
  ASSERT_EQ(shown_.size(), 1u);
  // Said on Settings itself: it points at the field, not at "Settings".
  EXPECT_EQ(shown_[0].title, "No backup folder");
  EXPECT_TRUE(shown_[0].text.contains("Backup folder")) << to_std(shown_[0].text);
  EXPECT_FALSE(shown_[0].text.contains("in Settings")) << to_std(shown_[0].text);
  // The hint in the empty field must not show a Windows-style path on this platform.
  EXPECT_FALSE(find<QLineEdit>("backup_folder_entry")->placeholderText().contains("C:\\"));
}

TEST_F(SettingsPageTest, TheWheelScrollsThePageAlsoOverAnUnfocusedMenu) {
  // A small window makes the page taller than its view. The events are then processed so that the
  // new layout is in place before the scroll bar is read.
  window_->resize(1180, 800);
  QApplication::processEvents();
  auto* bar = find<QScrollArea>("settings_scroll")->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  auto* menu = find<QComboBox>("concurrency_menu");
  // A combo box normally changes its selection when the wheel turns over it, so the choice is
  // noted here and compared at the end.
  const int chosen = menu->currentIndex();
  // Over the page itself, and over a menu that does not have the focus.
  auto* viewport = find<QScrollArea>("settings_scroll")->viewport();
  for (QWidget* under : {viewport, static_cast<QWidget*>(menu)}) {
    // Read again in each round, because the first turn has already moved the page.
    const int before = bar->value();
    const QPointF local = QPointF(under->rect().center());
    // An angle of -120 is one notch of a common wheel, turned downwards. The event is sent
    // straight to the widget; if the menu ignores it, Qt hands it on to the parents until the
    // scroll area takes it.
    QWheelEvent wheel(local, QPointF(under->mapToGlobal(local.toPoint())), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &wheel);
    EXPECT_GT(bar->value(), before) << to_std(under->objectName());
  }
  EXPECT_EQ(menu->currentIndex(), chosen);
}

TEST_F(SettingsPageTest, ThePageFitsWithoutSidewaysScrollingAndNamesEveryControl) {
  // The same width at full scale and at 0.71 with a lower window, so both text sizes must fit
  // across the page.
  for (auto [size, scale] : {std::pair{QSize(1180, 800), 1.0}, std::pair{QSize(1180, 691), 0.71}}) {
    page_->theme().set_scale(scale);
    window_->resize(size);
    QApplication::processEvents();
    auto* scroll = find<QScrollArea>("settings_scroll");
    EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width()) << scale;
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << scale;
    // Each card's shadow, once it settles, is drawn for the card's own size.
    for (Card* card : page_->findChildren<Card*>()) {
      // Shadows are redrawn some time after a resize. Measuring earlier would compare the old
      // picture with the new card size.
      QTRY_VERIFY_WITH_TIMEOUT(!card->redraw_pending(), 5000);
      // The shadow is expected to be the first child of the card's outer widget. value(0) gives
      // null for an empty list, which the next check reports.
      auto* shadow = qobject_cast<QLabel*>(card->outer()->children().value(0));
      ASSERT_NE(shadow, nullptr) << to_std(card->objectName());
      // Shadows are drawn for footprints snapped to 4 pixels.
      const QSize drawn = shadow->pixmap().size();
      // The tolerance equals the snapping step: a card 403 pixels wide may have a shadow of 400 or
      // 404, and both pass.
      EXPECT_NEAR(drawn.width(), card->outer()->width(), 4) << to_std(card->objectName()) << " " << scale;
      EXPECT_NEAR(drawn.height(), card->outer()->height(), 4) << to_std(card->objectName()) << " " << scale;
    }
  }
  for (QWidget* w : page_->findChildren<QWidget*>()) {
    // An editable combo box has a line edit inside it. That inner field is skipped because the
    // combo box itself is checked for a name.
    const bool entry = qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w->parent());
    if (entry || qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w)) {
      EXPECT_FALSE(w->accessibleName().isEmpty()) << to_std(w->objectName());
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      // Visible text is enough, since Qt uses it as the accessible name. Only a button with
      // neither, such as one with just an icon, fails; check boxes are covered here too.
      EXPECT_FALSE(b->accessibleName().isEmpty() && b->text().isEmpty()) << to_std(w->objectName());
    }
  }
}

}  // namespace
}  // namespace penrova::ui
