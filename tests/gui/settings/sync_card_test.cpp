// The Team Sync (Dropbox) card inside the real window on the offscreen
// platform, against the local Dropbox fake, with an injected clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "fakes/lib/fake_dropbox_service.h"
#include "penrova/app/application.h"
#include "penrova/backup/data_folder_lock.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/clock.h"
#include "penrova/foundation/json_io.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/settings/settings_page.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"
#include "penrova/sync/dropbox_client.h"
#include "support/test_support.h"

namespace penrova::ui {
namespace {

namespace fs = std::filesystem;
using testing::DropboxAnswer;
using testing::DropboxRequest;

// The same key is typed or stored by the tests and then expected in the sign-in address and in the
// saved config.
constexpr const char* APP_KEY = "q7w2k9m4t1z8v3p";

struct Shown {
  QString title;
  QString text;
};

// Unlike a fixture that opens its window in SetUp, this one leaves that to each test. Config,
// token, local files and the fake's answers have to be ready before open_window, because an
// automatic sync may begin as soon as the application is up.
class SyncCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // All three Dropbox addresses lead to the one local fake. They are set before the application
    // is created, and the final 1 replaces any value already in the environment.
    setenv("PENROVA_DROPBOX_AUTHORIZE_URL", (fake_.base_url() + "/oauth2/authorize").c_str(), 1);
    setenv("PENROVA_DROPBOX_API_URL", fake_.base_url().c_str(), 1);
    setenv("PENROVA_DROPBOX_CONTENT_URL", fake_.base_url().c_str(), 1);
    now_ = std::chrono::system_clock::now();
    // Time starts at the real moment and then stands still until advance is called, so a stamp can
    // be compared exactly. The lock is needed because the sync reads the clock from another
    // thread.
    clock::set_clock_for_tests([this] {
      std::lock_guard lock(clock_mutex_);
      return now_;
    });
    ensure_dirs();
  }

  void TearDown() override {
    // The application is destroyed before the clock and the addresses are restored, so no work
    // still under way sees them change. The clock callback captures this fixture and must be gone
    // before the fixture is.
    app_.reset();
    clock::set_clock_for_tests(nullptr);
    unsetenv("PENROVA_DROPBOX_AUTHORIZE_URL");
    unsetenv("PENROVA_DROPBOX_API_URL");
    unsetenv("PENROVA_DROPBOX_CONTENT_URL");
  }

  // Moves only the injected clock. Qt timers do not follow it, so tests call check_auto_sync
  // themselves after moving the time.
  void advance(std::chrono::seconds by) {
    std::lock_guard lock(clock_mutex_);
    now_ += by;
  }
  clock::TimePoint now() {
    std::lock_guard lock(clock_mutex_);
    return now_;
  }

  /// The configuration as a teammate who already signed in and picked the folder has it.
  void set_up_sync(bool auto_sync, const std::string& last_sync) {
    // Writes straight to disk, so it has to run before open_window. The application reads these
    // values when it starts.
    AppConfig config = load_config();
    config.set_dropbox_app_key(APP_KEY);
    config.set_dropbox_folder("/Maths Dept", "Maths Dept");
    config.set_dropbox_auto_sync(auto_sync);
    config.set_dropbox_last_sync(last_sync);
    save_config(config);
    // The refresh token is one the fake has granted, so the first sync can trade it for access
    // without a sign-in.
    write_file_atomic(get_app_dir() / sync::TOKEN_FILE_NAME,
                      sync::token_file_text(fake_.grant_refresh_token(), "teacher@school.example"));
  }

  void open_window() {
    PagePrompts prompts;
    auto record = [this](const QString& title, const QString& text) { shown_.push_back({title, text}); };
    prompts.warning = record;
    prompts.info = record;
    prompts.error = record;
    // Each question is answered with Yes, and the recorded entry lets a test see that one was
    // asked.
    prompts.ask = [this](const QString& title, const QString& text, bool) {
      shown_.push_back({title, text});
      return QMessageBox::Yes;
    };
    app_ = std::make_unique<Application>(ServiceOptions{.start_queue = false},
                                         WindowOptions{.screen_size = QSize(1920, 1080), .prompts = prompts});
    window_ = &app_->window();
    page_ = dynamic_cast<SettingsPage*>(window_->page("settings"));
    ASSERT_NE(page_, nullptr);
    // Replaces the opening of a browser and keeps the address in opened_, where the sign-in test
    // reads it. Set before the window is shown, so no click can come earlier.
    page_->set_open_address([this](const QString& address) { opened_ = address; });
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    window_->show_page("settings");
  }

  template <class W>
  W* find(const char* name) const {
    // A missing name is recorded as a failure and null is returned, so a name used here has to
    // match the widget's object name.
    auto* w = page_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // The running application's copy of the config. Checks on the file itself read it separately.
  AppConfig config() const { return app_->services().config().snapshot(); }

  testing::TempAppDir app_dir_;
  // Declared before app_, as are the clock members, so they outlive the application and its
  // background work.
  testing::FakeDropboxService fake_;
  std::mutex clock_mutex_;
  // Guarded by clock_mutex_ once the clock callback is installed; read it through now().
  clock::TimePoint now_;
  std::vector<Shown> shown_;
  QString opened_;
  std::unique_ptr<Application> app_;
  PenrovaApp* window_ = nullptr;
  SettingsPage* page_ = nullptr;
};

TEST_F(SyncCardTest, SigningInWithAPastedCodeNamesTheAccount) {
  open_window();
  EXPECT_EQ(find<QLabel>("sign_in_status")->text(), "Not signed in.");
  // Without an app key the click must stop at a message and not start a sign-in, so the code row
  // stays hidden.
  QTest::mouseClick(find<QPushButton>("sign_in_button"), Qt::LeftButton);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, "No App Key");
  EXPECT_FALSE(find<QWidget>("code_row")->isVisible());

  find<QLineEdit>("dropbox_key_entry")->setText(QString::fromLatin1(APP_KEY));
  QTest::mouseClick(find<QPushButton>("sign_in_button"), Qt::LeftButton);
  ASSERT_FALSE(opened_.isEmpty());
  EXPECT_TRUE(opened_.startsWith(QString::fromStdString(fake_.base_url() + "/oauth2/authorize?client_id=") + APP_KEY));
  EXPECT_EQ(config().dropbox_app_key(), APP_KEY);  // the silent save came first
  EXPECT_TRUE(find<QWidget>("code_row")->isVisible());
  EXPECT_TRUE(find<QLabel>("sign_in_status")->text().startsWith("A browser window opened"));

  // The code row and the pending sign-in survive a visit to another page.
  window_->show_page("home");
  window_->show_page("settings");
  EXPECT_TRUE(find<QWidget>("code_row")->isVisible());

  // Submitting an empty code only shows a message. The sign-in stays pending, so the real code
  // below still works.
  QTest::mouseClick(find<QPushButton>("submit_code_button"), Qt::LeftButton);
  EXPECT_EQ(shown_.back().title, "No code");
  // The challenge is taken from the opened address and registered with the code. In this kind of
  // sign-in (PKCE) the code can be exchanged only together with the secret that the challenge was
  // made from.
  const QString challenge = QUrlQuery(QUrl(opened_).query()).queryItemValue("code_challenge");
  fake_.issue_code("dbx-code-42", to_std(challenge));
  // The spaces around the code stand for a careless paste and must be trimmed before the exchange.
  find<QLineEdit>("code_entry")->setText(QStringLiteral(" dbx-code-42 "));
  QTest::mouseClick(find<QPushButton>("submit_code_button"), Qt::LeftButton);
  // The exchange runs in the background, so the label is polled while events are processed.
  QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>("sign_in_status")->text(),
                            QStringLiteral("Signed in as teacher@school.example."), 5000);
  EXPECT_FALSE(find<QWidget>("code_row")->isVisible());
  EXPECT_EQ(find<QPushButton>("submit_code_button")->text(), "Submit code");
  EXPECT_TRUE(fs::exists(get_app_dir() / "dropbox_token.json"));

  // Signing out takes effect within the click: the label and the token file are checked without
  // waiting.
  QTest::mouseClick(find<QPushButton>("sign_out_button"), Qt::LeftButton);
  EXPECT_EQ(find<QLabel>("sign_in_status")->text(), "Not signed in.");
  EXPECT_FALSE(fs::exists(get_app_dir() / "dropbox_token.json"));
}

TEST_F(SyncCardTest, AFolderIsPickedOnlyWhenTheTeacherChoosesIt) {
  set_up_sync(false, "");
  {
    // Takes the folder away again but keeps the sign-in, which leaves a teacher who is signed in
    // and has not chosen yet.
    AppConfig c = load_config();
    c.set_dropbox_folder("", "");
    save_config(c);
  }
  // Three shared folders are set up and two are offered: \"Maths Dept\" at index 0 and \"English\"
  // at index 1. \"Pending\" is not listed.
  fake_.add_shared_folder("Maths Dept", "/Maths Dept");
  fake_.add_shared_folder("Pending", "");
  fake_.add_shared_folder("English", "/Shared/English");
  open_window();
  auto* menu = find<QComboBox>("folder_menu");
  EXPECT_EQ(menu->currentText(), "(none found yet)");
  QTest::mouseClick(find<QPushButton>("find_folders_button"), Qt::LeftButton);
  // Seen before the event loop turns again, so the placeholder is still there whatever the fake
  // answers.
  EXPECT_EQ(menu->currentText(), QString::fromUtf8("Searching\u2026"));
  QTRY_COMPARE_WITH_TIMEOUT(menu->count(), 2, 5000);
  EXPECT_EQ(menu->currentText(), "Maths Dept");
  EXPECT_EQ(find<QLabel>("folder_line")->text(), "No shared folder selected yet.");
  // The menu already displays a folder, but nobody picked it. Saving now must not store it, or the
  // teacher's files could go to a folder that merely came first.
  ASSERT_TRUE(page_->save(true));
  EXPECT_EQ(config().dropbox_folder_path(), "");

  menu->setCurrentIndex(1);
  // Changing the index alone does not count as a choice. Qt sends activated only for a user's
  // pick, so the test sends it itself.
  emit menu->activated(1);
  EXPECT_EQ(find<QLabel>("folder_line")->text(), "Currently syncing with: \"English\"");
  ASSERT_TRUE(page_->save(true));
  EXPECT_EQ(config().dropbox_folder_path(), "/Shared/English");
  EXPECT_EQ(config().dropbox_folder_name(), "English");
  EXPECT_TRUE(shown_.empty());
}

TEST_F(SyncCardTest, SyncNowReportsWhatMovedAndListsTheErrors) {
  set_up_sync(false, "");
  // Two local files to upload and one remote file to download, with one upload made to fail below.
  testing::spit(get_app_dir() / "rubrics" / "essay.json", "{}");
  testing::spit(get_app_dir() / "rubrics" / "broken.json", "{}");
  fake_.put_file("/Maths Dept/classes/7a.json", "{\"c\": 1}", "2025-01-01T00:00:00Z");
  fake_.set_override([](const DropboxRequest& r) -> std::optional<DropboxAnswer> {
    // The path is tested first, so the header is read only for uploads, which carry it. Each try
    // for this file gets the same 503, so repeating the request cannot help, and returning nullopt
    // leaves all other requests to the fake.
    if (r.path == "/2/files/upload" && r.header("Dropbox-API-Arg")->find("broken") != std::string::npos)
      return DropboxAnswer{503, "Service Unavailable", "text/plain"};
    return std::nullopt;
  });
  open_window();
  EXPECT_EQ(find<QLabel>("sync_status")->text(), "Last synced: never");
  auto* button = find<QPushButton>("sync_now_button");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(button->text(), QString::fromUtf8("Syncing\u2026"));
  QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 10000);
  const std::string stamp = clock::iso_local(now());
  // The sync counts as done although one file failed, so the stamp is stored. It can be compared
  // exactly because the clock stands still.
  EXPECT_EQ(config().dropbox_last_sync(), stamp);
  EXPECT_EQ(read_json_file(config_path())["dropbox_last_sync"], stamp);
  // One up is essay.json, one down is 7a.json, and the one error is broken.json.
  EXPECT_EQ(to_std(find<QLabel>("sync_status")->text()),
            "Last synced: " + stamp + "\n\u21911 \u21931 \u00b7 0 unchanged \u00b7 1 error(s) \u2014 see below");
  EXPECT_TRUE(find<QLabel>("sync_errors")->isVisible());
  EXPECT_TRUE(find<QLabel>("sync_errors")->text().startsWith("rubrics/broken.json: Dropbox request failed"));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, "Sync finished with some errors");
  EXPECT_EQ(testing::slurp(get_app_dir() / "classes" / "7a.json"), "{\"c\": 1}");
  EXPECT_EQ(button->text(), page_->findChild<QPushButton*>("sync_now_button")->text());
  EXPECT_TRUE(button->text().endsWith("Sync now"));
}

TEST_F(SyncCardTest, ARevokedSignInSaysToSignInAgain) {
  set_up_sync(false, "");
  // Revoked after the token file was written, so the application starts with a token that looks
  // usable and learns otherwise from the first request.
  fake_.revoke_refresh_tokens();
  open_window();
  QTest::mouseClick(find<QPushButton>("sync_now_button"), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(find<QPushButton>("sync_now_button")->isEnabled(), 5000);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, "Sync failed");
  EXPECT_TRUE(shown_[0].text.startsWith("Your Dropbox sign-in has expired or was revoked"));
  // The message must not give away any part of the stored token.
  EXPECT_EQ(shown_[0].text.indexOf("fake-refresh-token"), -1);
  EXPECT_TRUE(find<QLabel>("sign_in_status")->text().contains("sign in again"));
  // A failed attempt is reported below the last success and does not replace it, so the line still
  // says never and the stored stamp stays empty.
  EXPECT_TRUE(find<QLabel>("sync_status")->text().startsWith("Last synced: never\nLast attempt failed: Your Dropbox"));
  EXPECT_EQ(config().dropbox_last_sync(), "");
}

TEST_F(SyncCardTest, TheAutomaticSyncRunsAtStartUpAndWhenItComesDue) {
  set_up_sync(true, "");  // never synced: due at once
  testing::spit(get_app_dir() / "rubrics" / "a.json", "{}");
  open_window();
  QTRY_VERIFY_WITH_TIMEOUT(!config().dropbox_last_sync().empty(), 5000);
  // One local file, one upload. The count also shows that the start-up sync ran once only.
  EXPECT_EQ(fake_.count("/2/files/upload"), 1u);
  EXPECT_TRUE(shown_.empty());  // silent
  EXPECT_TRUE(find<QLabel>("sync_status")->text().contains(QString::fromUtf8("\u21911 \u21930")));

  // Fourteen minutes on, nothing; fifteen, the next sync.
  fake_.clear_requests();
  // 14 minutes is below the default interval of 15, so the check must start nothing. The short
  // wait gives a sync begun by mistake time to reach the fake.
  advance(std::chrono::minutes(14));
  page_->check_auto_sync();
  QTest::qWait(100);
  EXPECT_FALSE(page_->sync_running());
  EXPECT_EQ(fake_.count("/2/files/list_folder"), 0u);
  // 14 + 1 makes exactly 15 minutes, so a sync is due when the interval is reached and not only
  // once it has passed.
  advance(std::chrono::minutes(1));
  page_->check_auto_sync();
  EXPECT_TRUE(page_->sync_running());
  QTRY_VERIFY_WITH_TIMEOUT(!page_->sync_running(), 5000);
  // One complete sync makes five listing requests here. The requests were cleared before, so a
  // second sync would show up as more.
  EXPECT_EQ(fake_.count("/2/files/list_folder"), 5u);
  EXPECT_EQ(config().dropbox_last_sync(), clock::iso_local(now()));
  EXPECT_TRUE(shown_.empty());
}

TEST_F(SyncCardTest, NoSecondSyncStartsWhileOneRuns) {
  set_up_sync(false, "");
  // Written by the test and read by the fake while it answers a request, hence atomic.
  std::atomic<bool> release{false};
  // Let go of the held listing however this test ends.
  struct Release {
    std::atomic<bool>& flag;
    testing::FakeDropboxService& fake;
    // Runs on every way out, including the early return of a failed wait, so the fake is not left
    // spinning. let_go is declared after release and destroyed before it, so the handler is
    // removed while the flag it refers to still exists.
    ~Release() {
      flag = true;
      fake.set_override({});
    }
  } let_go{release, fake_};
  // Holds each folder listing until the flag is set, which keeps the first sync under way for as
  // long as the test needs.
  fake_.set_override([&release](const DropboxRequest& r) -> std::optional<DropboxAnswer> {
    if (r.path == "/2/files/list_folder")
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::nullopt;
  });
  open_window();
  QTest::mouseClick(find<QPushButton>("sync_now_button"), Qt::LeftButton);
  ASSERT_TRUE(page_->sync_running());
  // Once this request has arrived the sync is surely held. Only then does trying to start a second
  // one prove anything.
  QTRY_COMPARE_WITH_TIMEOUT(fake_.count("/2/files/list_folder"), std::size_t{1}, 5000);
  // The automatic check finds it due, and still starts nothing.
  app_->services().config().update([](AppConfig& doc) { doc.set_dropbox_auto_sync(true); });
  // No sync has been recorded yet, so with the automatic sync switched on one is due. The running
  // one is the only thing in its way.
  page_->check_auto_sync();
  QTest::mouseClick(find<QPushButton>("sync_now_button"), Qt::LeftButton);  // disabled
  QTest::qWait(200);
  EXPECT_EQ(fake_.count("/2/files/list_folder"), 1u);
  EXPECT_EQ(fake_.count("/oauth2/token"), 1u);
  release = true;
  QTRY_VERIFY_WITH_TIMEOUT(!page_->sync_running(), 5000);
  // Five in all, the held one and four more, is what a single sync makes.
  EXPECT_EQ(fake_.count("/2/files/list_folder"), 5u);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(SyncCardTest, AManualSyncShowsItsProgressOnTheCard) {
  set_up_sync(false, "");
  for (int i = 0; i < 3; ++i) testing::spit(get_app_dir() / "rubrics" / ("r" + std::to_string(i) + ".json"), "{}");
  std::atomic<bool> release{false};
  struct Release {
    std::atomic<bool>& flag;
    testing::FakeDropboxService& fake;
    // Lets the held upload go even if the wait for the progress text fails and the test returns
    // early.
    ~Release() {
      flag = true;
      fake.set_override({});
    }
  } let_go{release, fake_};
  fake_.set_override([&release](const DropboxRequest& r) -> std::optional<DropboxAnswer> {
    // The third upload waits, so the card shows two of three done.
    if (r.path == "/2/files/upload" && r.header("Dropbox-API-Arg")->find("r2.json") != std::string::npos)
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::nullopt;
  });
  open_window();
  QTest::mouseClick(find<QPushButton>("sync_now_button"), Qt::LeftButton);
  // This text lasts only while r2.json is held, so it has to be seen before the flag is set.
  QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>("sync_status")->text(), QString::fromUtf8("Syncing 2 of 3 files\u2026"), 5000);
  release = true;
  QTRY_VERIFY_WITH_TIMEOUT(!page_->sync_running(), 5000);
  EXPECT_TRUE(find<QLabel>("sync_status")->text().endsWith(QString::fromUtf8("\u21913 \u21930 \u00b7 0 unchanged")));
}

TEST_F(SyncCardTest, ASyncWaitsForABackupUnderWay) {
  set_up_sync(false, "");
  testing::spit(get_app_dir() / "rubrics" / "a.json", "{}");
  open_window();
  // The test takes the lock a backup would hold. The sync waits for it on another thread, so the
  // window keeps handling events and can show the waiting text.
  std::unique_lock backup(data_folder_lock());
  QTest::mouseClick(find<QPushButton>("sync_now_button"), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>("sync_status")->text(),
                            QString::fromUtf8("Waiting for the backup to finish\u2026"), 5000);
  QTest::qWait(100);
  // No listing may be requested before the lock is free, or the sync would work on files while a
  // backup copies them.
  EXPECT_EQ(fake_.count("/2/files/list_folder"), 0u);
  EXPECT_TRUE(page_->sync_running());
  backup.unlock();
  QTRY_VERIFY_WITH_TIMEOUT(!page_->sync_running(), 5000);
  EXPECT_EQ(fake_.count("/2/files/upload"), 1u);
}

TEST_F(SyncCardTest, TheIntervalIsSavedAsARealNumberOfAtLeastOneMinute) {
  open_window();
  auto* entry = find<QLineEdit>("interval_entry");
  EXPECT_EQ(entry->text(), "15");
  struct Case {
    const char* typed;
    // 0.5 and -3 are raised to 1. \"soon\" is not a number and gives the default of 15, not the 1
    // saved just before it. \" 7.5 \" loses its spaces and keeps its fraction.
    double saved;
  } cases[] = {{"0.5", 1.0}, {"-3", 1.0}, {"soon", 15.0}, {"20", 20.0}, {" 7.5 ", 7.5}};
  for (const Case& c : cases) {
    entry->setText(QString::fromLatin1(c.typed));
    ASSERT_TRUE(page_->save(true));
    EXPECT_DOUBLE_EQ(config().dropbox_sync_interval_minutes().get<double>(), c.saved) << c.typed;
  }
  window_->show_page("home");
  // Coming back to the page fills the field from the config again, so the spaces typed around 7.5
  // are gone.
  window_->show_page("settings");
  EXPECT_EQ(entry->text(), "7.5");
  entry->setText("20");
  ASSERT_TRUE(page_->save(true));
  window_->show_page("home");
  window_->show_page("settings");
  // The interval is stored as a real number, so a typed 20 comes back as 20.0 on the next visit.
  EXPECT_EQ(entry->text(), "20.0");
}

}  // namespace
}  // namespace penrova::ui
