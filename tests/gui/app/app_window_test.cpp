// The real main window on the offscreen platform: layout, navigation, zoom,
// appearance and the queue pump.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "gui/support/recorded_prompts.h"
#include "penrova/app/app_main.h"
#include "penrova/app/application.h"
#include "penrova/foundation/paths.h"
#include "penrova/gui/design/eliding_combo.h"
#include "penrova/gui/design/page.h"
#include "penrova/gui/design/theme.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/storage/config.h"
#include "penrova/storage/damaged_file.h"
#include "penrova/storage/open_upload.h"
#include "penrova/uploads/open_uploads.h"
#include "support/test_support.h"

namespace penrova::ui {
namespace {

namespace fs = std::filesystem;

class AppWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The screen size is passed in so that the automatic scale does not depend on the machine. At
    // 1920x1080 it is 1.0; the tests that use 1366x768 get 0.71 when nothing usable is stored.
    app_ = std::make_unique<Application>(ServiceOptions{.start_queue = false},
                                         WindowOptions{.screen_size = QSize(1920, 1080)});
    window_ = &app_->window();
    window_->show();
    // The key presses and mouse clicks in the tests need a window that is on screen and active.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    window_->activateWindow();
  }
  // Some tests have already reset app_, which makes this a harmless second reset.
  void TearDown() override { app_.reset(); }

  GradeQueueManager& queue() { return app_->services().queue(); }

  fs::path config_file() const { return app_dir_.path() / "app" / "config.json"; }

  // Returns a list rather than one key, so a second highlighted row would show up as a failure.
  // Pages without a sidebar row have no button and are skipped.
  std::vector<std::string> active_rows() const {
    std::vector<std::string> keys;
    for (const auto& row : PAGE_TITLES) {
      if (QPushButton* b = window_->nav_button(row.key); b && b->property("nav_active").toBool()) {
        keys.push_back(row.key);
      }
    }
    return keys;
  }

  void press(Qt::Key key) { QTest::keyClick(window_, key, Qt::ControlModifier); }

  // Declared before app_, so the directory is in place before the application starts and is
  // removed only after it is gone.
  testing::TempAppDir app_dir_;
  std::unique_ptr<Application> app_;
  PenrovaApp* window_ = nullptr;
};

TEST_F(AppWindow, StartsOnHomeWithTheSidebarAsLaidOut) {
  EXPECT_EQ(window_->windowTitle(), "Ostrel GradeBook");
  EXPECT_EQ(window_->current_page(), "home");
  EXPECT_EQ(active_rows(), std::vector<std::string>{"home"});
  EXPECT_FALSE(fs::exists(config_file())) << "nothing changed, so nothing is written";
  for (const char* dir :
       {"rubrics", "answer_keys", "history", "captures", "classes", "grade_levels", "student_work", "teacher_work"}) {
    EXPECT_TRUE(fs::is_directory(app_dir_.path() / "app" / dir)) << dir;
  }

  // Sidebar rows and headings top to bottom, as the teacher reads them.
  auto* sidebar = window_->findChild<QWidget*>("sidebar");
  ASSERT_NE(sidebar, nullptr);
  // Pairs each text with its height in the sidebar's own coordinates, since the widgets may sit in
  // nested containers. Sorting by that height gives the reading order whatever order the widgets
  // were created in.
  std::vector<std::pair<int, QString>> texts;
  for (auto* label : sidebar->findChildren<QLabel*>()) {
    texts.emplace_back(label->mapTo(sidebar, QPoint(0, 0)).y(), label->text());
  }
  for (auto* button : sidebar->findChildren<QPushButton*>()) {
    texts.emplace_back(button->mapTo(sidebar, QPoint(0, 0)).y(), QString(button->text()).replace("&&", "&"));
  }
  auto* menu = window_->appearance_menu();
  texts.emplace_back(menu->mapTo(sidebar, QPoint(0, 0)).y(), "[" + menu->currentText() + "]");
  // Stable, so texts at the same height keep the order they were collected in: labels, then
  // buttons, then the menu.
  std::stable_sort(texts.begin(), texts.end(), [](auto& a, auto& b) { return a.first < b.first; });
  QStringList order;
  for (auto& [y, text] : texts) {
    if (!order.isEmpty() && (text == "Ostrel" && order.last() == "O")) {
      order.last() += " Ostrel";  // mark and name share the brand row
      continue;
    }
    order << text;
  }
  EXPECT_EQ(order.join(" | ").toStdString(),
            "O Ostrel | Home | GRADE | Capture & Grade | Upload & Grade | ORGANISE | Gradebook | Classroom | "
            "History | Settings | APPEARANCE | [System]");
  // System, Light and Dark sit at 0, 1 and 2; the appearance test below selects by these
  // positions.
  EXPECT_EQ(menu->count(), 3);
  EXPECT_EQ(menu->itemText(1), "Light");
  EXPECT_EQ(menu->itemText(2), "Dark");
  EXPECT_EQ(sidebar->width(), 240);

  EXPECT_EQ(window_->back_button()->text(), QString::fromUtf8("\u2190  Back"));
  EXPECT_FALSE(window_->back_button()->isEnabled());
  EXPECT_TRUE(window_->breadcrumb()->text().isEmpty());
}

TEST_F(AppWindow, BuildsTheNinePagesOnceInTableOrder) {
  auto* stack = window_->findChild<QStackedWidget*>("page_area");
  ASSERT_NE(stack, nullptr);
  ASSERT_EQ(stack->count(), 9);
  for (int i = 0; i < 9; ++i) {
    const PageTitle& row = PAGE_TITLES[static_cast<std::size_t>(i)];
    EXPECT_EQ(stack->widget(i), window_->page(row.key)) << row.key;
    // Every page but the title-only placeholders has a layout of its own;
    // Home's top line is its greeting, not its title.
    const std::string key = row.key;
    // After these exceptions classroom and settings are the two pages left to check.
    if (key == "camera" || key == "upload" || key == "rubrics" || key == "answer_keys" || key == "history" ||
        key == "classes" || key == "home")
      continue;
    auto* title = stack->widget(i)->findChild<QLabel*>("page_title");
    ASSERT_NE(title, nullptr) << row.key;
    EXPECT_EQ(title->text(), QString::fromUtf8(row.title));
  }
  Page* history = window_->page("history");
  window_->show_page("history");
  EXPECT_EQ(stack->currentWidget(), history);
  // An unknown key gives null rather than a new page.
  EXPECT_EQ(window_->page("nope"), nullptr);
}

// The pages built so far, read off the stack without building any.
std::vector<std::string> built_pages(const PenrovaApp& window) {
  std::vector<std::string> keys;
  auto* stack = window.findChild<QStackedWidget*>("page_area");
  for (int i = 0; stack && i < stack->count(); ++i) {
    if (qobject_cast<Page*>(stack->widget(i))) keys.push_back(PAGE_TITLES[static_cast<std::size_t>(i)].key);
  }
  return keys;
}

TEST(AppWindowStart, BuildsHomeFirstThePagesThatWorkWhileHiddenAfterThePaintAndTheRestWhenShown) {
  testing::TempAppDir app_dir;
  Application app(ServiceOptions{.start_queue = false}, WindowOptions{.screen_size = QSize(1920, 1080)});
  PenrovaApp& window = app.window();
  auto* stack = window.findChild<QStackedWidget*>("page_area");
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(built_pages(window), std::vector<std::string>{"home"});
  EXPECT_EQ(stack->count(), 9);
  EXPECT_EQ(stack->currentWidget(), window.page("home"));
  // Nothing the stack lays out measures a page nobody has seen.
  EXPECT_EQ(stack->findChildren<QWidget*>("page_stand_in", Qt::FindDirectChildrenOnly).size(), 8);

  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Retried, because upload and settings are built from the event loop once the window has been
  // painted.
  QTRY_COMPARE(built_pages(window), (std::vector<std::string>{"home", "upload", "settings"}));

  // Shown: built in its own place, once, and current.
  window.show_page("rubrics");
  Page* rubrics = window.page("rubrics");
  ASSERT_NE(rubrics, nullptr);
  EXPECT_EQ(stack->indexOf(rubrics), 5);
  EXPECT_EQ(stack->currentWidget(), rubrics);
  EXPECT_TRUE(rubrics->isVisible());
  window.show_page("home");
  window.show_page("rubrics");
  // The same pointer on the second visit: the page is kept, not built again.
  EXPECT_EQ(window.page("rubrics"), rubrics);
  // Reached from outside without being shown: built, hidden, Home still current.
  window.go_back();
  // page() builds what it is asked for, without making it current.
  Page* history = window.page("history");
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(stack->indexOf(history), 7);
  EXPECT_FALSE(history->isVisible());
  EXPECT_EQ(window.current_page(), "home");
  EXPECT_EQ(stack->count(), 9);
  EXPECT_EQ(stack->findChildren<QWidget*>("page_stand_in", Qt::FindDirectChildrenOnly).size(), 4);
}

TEST(AppWindowStart, NoDropDownBuildsItsListBeforeItIsOpened) {
  testing::TempAppDir app_dir;
  Application app(ServiceOptions{.start_queue = false}, WindowOptions{.screen_size = QSize(1920, 1080)});
  PenrovaApp& window = app.window();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Settings is built after the first paint; without this wait its drop-downs would be missing
  // from the search below.
  QTRY_VERIFY(window.findChild<Page*>("settings_page") != nullptr);
  QStringList built;
  for (QComboBox* box : window.findChildren<QComboBox*>()) {
    // Two kinds build theirs with the box: an eliding box (its size rule
    // asks for the list) and a typed-into box with a suggestion popup.
    if (qobject_cast<ElidingComboBox*>(box) || box->isEditable()) continue;
    // Searched for as a child, because calling view() on a combo box would itself create the list.
    if (box->findChild<QAbstractItemView*>()) built << box->objectName();
  }
  EXPECT_TRUE(built.isEmpty()) << built.join(", ").toStdString();
  // One opened: its list is built and styled then, over its own window.
  QComboBox* menu = window.appearance_menu();
  menu->showPopup();
  QAbstractItemView* list = menu->findChild<QAbstractItemView*>();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->styleSheet().contains(window.theme().hex(theme::LIST_HOVER))) << list->styleSheet().toStdString();
  // The list sits in a popup window of its own, and the shadow colour belongs to that window's
  // style.
  EXPECT_TRUE(list->window()->styleSheet().contains(window.theme().hex(theme::LIST_SHADOW)));
  menu->hidePopup();
}

TEST_F(AppWindow, RubricsFromCaptureLeavesNoRowActiveAndBackWalksHome) {
  window_->show_page("camera");
  window_->show_page("rubrics");
  // Rubrics has no sidebar row, so nothing is highlighted, not even the page it was opened from.
  EXPECT_TRUE(active_rows().empty());
  EXPECT_EQ(window_->breadcrumb()->text(), "back to Capture & Grade");
  EXPECT_TRUE(window_->back_button()->isEnabled());

  QTest::mouseClick(window_->back_button(), Qt::LeftButton);
  EXPECT_EQ(window_->current_page(), "camera");
  EXPECT_EQ(active_rows(), std::vector<std::string>{"camera"});
  EXPECT_EQ(window_->breadcrumb()->text(), "back to Home");

  QTest::mouseClick(window_->nav_button("camera"), Qt::LeftButton);  // same page: nothing remembered
  // Home is the sole entry: going back used up the one for camera, and clicking the page that is
  // already current added none.
  EXPECT_EQ(window_->history().entries(), std::vector<std::string>{"home"});
  window_->go_back();
  EXPECT_EQ(window_->current_page(), "home");
  EXPECT_FALSE(window_->back_button()->isEnabled());
  EXPECT_TRUE(window_->breadcrumb()->text().isEmpty());
  window_->go_back();  // empty history: nothing happens
  EXPECT_EQ(window_->current_page(), "home");
}

TEST_F(AppWindow, TwentyFiveChangesKeepTwentyAndTwentyBacksDisableTheButton) {
  const char* cycle[] = {"camera", "upload", "classes", "classroom", "history"};
  // Neighbours in the cycle differ, also where it wraps from history to camera, so each of the 25
  // calls is a real change. A repeated page would not be remembered and would spoil the count.
  for (int i = 0; i < 25; ++i) window_->show_page(cycle[i % 5]);
  EXPECT_EQ(window_->history().entries().size(), 20u);
  for (int i = 0; i < 20; ++i) {
    // Fatal, so that a button disabled too early stops the loop at that step and prints its
    // number.
    ASSERT_TRUE(window_->back_button()->isEnabled()) << i;
    QTest::mouseClick(window_->back_button(), Qt::LeftButton);
  }
  EXPECT_FALSE(window_->back_button()->isEnabled());
  EXPECT_TRUE(window_->breadcrumb()->text().isEmpty());
}

TEST_F(AppWindow, ZoomKeysStoreTheScaleAndNoOpsWriteNothing) {
  // The checks below rest on this start value: at any other scale Ctrl+0 would be a change and
  // would write the file.
  ASSERT_DOUBLE_EQ(window_->ui_scale(), 1.0);
  press(Qt::Key_0);  // already 1.0
  EXPECT_FALSE(fs::exists(config_file()));

  press(Qt::Key_Equal);
  EXPECT_DOUBLE_EQ(window_->ui_scale(), 1.1);
  ASSERT_TRUE(fs::exists(config_file()));
  EXPECT_DOUBLE_EQ(read_json_file(config_file())["ui_scale"].get<double>(), 1.1);
  EXPECT_EQ(window_->back_button()->height(), 35);  // CONTROL_SM 32 x 1.1, restyled at once

  // Two steps of 0.1 down from 1.1 pass through 1.0 and end at 0.9.
  press(Qt::Key_Minus);
  press(Qt::Key_Minus);
  EXPECT_DOUBLE_EQ(read_json_file(config_file())["ui_scale"].get<double>(), 0.9);

  window_->set_ui_scale(2.0);
  // Removed so that its reappearance would give away a write. 2.0 is the upper end, and a key
  // press that cannot change the scale must not store it again.
  fs::remove(config_file());
  press(Qt::Key_Plus);
  EXPECT_DOUBLE_EQ(window_->ui_scale(), 2.0);
  EXPECT_FALSE(fs::exists(config_file())) << "Ctrl++ at 2.0 changes nothing";
  EXPECT_EQ(window_->nav_button("home")->height(), 80);

  press(Qt::Key_0);
  EXPECT_DOUBLE_EQ(read_json_file(config_file())["ui_scale"].get<double>(), 1.0);
}

TEST_F(AppWindow, StoredScaleIsUsedAtTheNextStart) {
  window_->set_ui_scale(1.25);
  // The first application is closed before the second starts on the same directory. window_ must
  // not be used after this.
  app_.reset();
  Application application(ServiceOptions{.start_queue = false}, WindowOptions{.screen_size = QSize(1366, 768)});
  PenrovaApp& again = application.window();
  // The stored value wins over the automatic scale, which would be 0.71 on this screen.
  EXPECT_DOUBLE_EQ(again.ui_scale(), 1.25);
  EXPECT_EQ(again.size(), QSize(1180, 691));
  // Centred on the screen: (1366 - 1180) / 2 = 93 and (768 - 691) / 2 = 38.5, cut to 38.
  EXPECT_EQ(again.pos(), QPoint(93, 38));
}

TEST_F(AppWindow, DamagedConfigStillStartsWithTheDefaults) {
  app_.reset();
  // Valid JSON that is not an object, text that is not JSON, and an object cut off in the middle.
  // The last still shows a scale of 1.5, which must not be picked up.
  for (const char* bytes : {"[1, 2]", "not json at all", "{\"ui_scale\": 1.5, \"api_k"}) {
    testing::spit(config_file(), bytes);
    Application application(ServiceOptions{.start_queue = false}, WindowOptions{.screen_size = QSize(1366, 768)});
    PenrovaApp& again = application.window();
    EXPECT_EQ(again.current_page(), "home") << bytes;
    EXPECT_DOUBLE_EQ(again.ui_scale(), 0.71) << bytes;  // the defaults: automatic scale
  }
  take_set_aside_notices();  // never shown: this window never was
}

TEST_F(AppWindow, DamagedSettingsAndFileQueueAreNamedOnceTheWindowShows) {
  app_.reset();
  // Drops notices left by earlier starts, so that the two counted below belong to this one.
  take_set_aside_notices();
  testing::spit(config_file(), "{\"api_key\": \"sk-1\", \"ui_sc");
  // The first entry is complete and the second breaks off inside its file name, hence "about 1
  // entry" in the message, which names unit3.pdf alone.
  testing::spit(config_file().parent_path() / "file_queue.json",
                R"([{"id": "f1", "file_name": "unit3.pdf", "added_at": "2026-01-01"}, {"id": "f2", "file_na)");
  RecordedPrompts messages;
  Application application(ServiceOptions{.start_queue = false},
                          WindowOptions{.screen_size = QSize(1366, 768), .prompts = messages.prompts()});
  QCoreApplication::processEvents();
  EXPECT_TRUE(messages.shown.empty());  // nothing before the window
  application.window().show();
  QTRY_COMPARE(messages.shown.size(), 2u);
  // Joined because the order of the two messages is not part of what is tested.
  const QString all = messages.shown[0].second + "\n" + messages.shown[1].second;
  EXPECT_TRUE(all.contains("The settings file config.json was damaged")) << all.toStdString();
  EXPECT_TRUE(all.contains("file_queue.json.bad")) << all.toStdString();
  EXPECT_TRUE(all.contains("It still shows about 1 entry: unit3.pdf.")) << all.toStdString();
  EXPECT_TRUE(fs::exists(config_file().parent_path() / "file_queue.json.bad"));
  application.window().hide();
  application.window().show();
  // Allows time for a repeated message to arrive; without the wait the unchanged count would prove
  // little.
  QTest::qWait(50);
  EXPECT_EQ(messages.shown.size(), 2u);  // once
}

TEST_F(AppWindow, AnUploadCutShortWhoseFileIsGoneNamesThePagesNotGradedOnceTheWindowShows) {
  app_.reset();
  OpenUpload upload;
  upload.set_batch_id("b1");
  // The folder "gone" is not created, so the upload has no file to carry on from and can only be
  // reported.
  upload.set_sources({{path_to_utf8(config_file().parent_path() / "gone" / "exam.pdf"), 900, 1, 6, false}});
  upload.set_paper({.target = {.rubric = Rubric(Json{{"id", "r1"}, {"name", "Essay"}})}});
  upload.set_pages_per_student(2);
  upload.set_papers({{0, 0, 1, 2}});
  save_open_uploads({upload});
  RecordedPrompts messages;
  Application application(ServiceOptions{.start_queue = false},
                          WindowOptions{.screen_size = QSize(1366, 768), .prompts = messages.prompts()});
  application.window().show();
  QTRY_COMPARE(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].first, QString::fromUtf8(PAGES_NOT_GRADED_TITLE));
  // The source runs to page 6 and its one paper, two pages long, took pages 1 and 2. That leaves 3
  // to 6 to be named.
  EXPECT_TRUE(messages.shown[0].second.contains(QString::fromUtf8("exam.pdf — pages 3–6")))
      << messages.shown[0].second.toStdString();
  // The record is dropped once the message has been given, so the next start does not repeat it.
  EXPECT_TRUE(load_open_uploads().empty()) << "told once";
}

TEST_F(AppWindow, AppearanceMenuRestylesAtOnceAndTheSidebarStaysDark) {
  auto* content = window_->findChild<QWidget*>("content");
  auto* sidebar = window_->findChild<QWidget*>("sidebar");
  QComboBox* menu = window_->appearance_menu();

  menu->setCurrentIndex(2);
  EXPECT_TRUE(window_->theme().is_dark());
  EXPECT_TRUE(content->styleSheet().contains(theme::CANVAS.dark)) << content->styleSheet().toStdString();
  EXPECT_TRUE(sidebar->styleSheet().contains(theme::HARBOR_DEEP.dark));
  EXPECT_TRUE(window_->back_button()->styleSheet().contains(theme::SLATE.dark));
  // The application's palette has to follow too, for widgets that take their colours from it and
  // not from a style sheet.
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(theme::CANVAS.dark));

  menu->setCurrentIndex(1);
  EXPECT_FALSE(window_->theme().is_dark());
  EXPECT_TRUE(content->styleSheet().contains(theme::CANVAS.light));
  EXPECT_TRUE(sidebar->styleSheet().contains(theme::HARBOR_DEEP.light));
  EXPECT_TRUE(window_->back_button()->styleSheet().contains(theme::SLATE.light));
  EXPECT_FALSE(fs::exists(config_file())) << "the appearance is never stored";
}

TEST_F(AppWindow, QueuePumpSwallowsListenerFailuresAndCloseStopsTheQueue) {
  int calls = 0;
  queue().add_listener([&] {
    ++calls;
    throw std::runtime_error("listener broke");
  });
  const std::string id =
      queue().enqueue({.image_paths = {app_dir_.path() / "page.jpg"}, .settings = {.student_name = "Ana"}});
  // The listener is called from the pump and not from enqueue, which would have let the exception
  // out above. The pump has to hold it back, because it runs from a timer and an exception must
  // not pass through Qt's event loop.
  EXPECT_NO_THROW(window_->pump_queue());
  EXPECT_EQ(calls, 1);
  // Has to happen before start(), or the workers would pick up an entry whose image does not
  // exist.
  queue().remove(id);  // nothing for the workers to grade
  auto* timer = window_->findChild<QTimer*>();
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), QUEUE_PUMP_MS);
  EXPECT_TRUE(timer->isActive());

  queue().start();
  ASSERT_TRUE(queue().running());
  // Closing the window has to stop the workers itself; the test does not call stop.
  window_->close();
  EXPECT_FALSE(queue().running());
}

TEST(AppMain, NoDisplayIsDetectedSoStartUpCanExplainInsteadOfCrashing) {
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  std::vector<std::pair<const char*, std::string>> saved;
  for (const char* name : names) {
    // Copied into a string, because the pointer from getenv may not survive the unsetenv that
    // follows. Variables that were not set are not recorded.
    if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
    unsetenv(name);
  }
  // Not a fatal check: leaving the test here would skip the restoring at the end, and later tests
  // would run without their platform setting.
  EXPECT_FALSE(display_available());
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EXPECT_TRUE(display_available());
  // The loop below sets only what was recorded, so a variable that was absent at the start has to
  // be removed here.
  unsetenv("QT_QPA_PLATFORM");
  for (auto& [name, value] : saved) setenv(name, value.c_str(), 1);
}

}  // namespace
}  // namespace penrova::ui
