// The Home page inside the real window on the offscreen platform: greeting,
// date and clock from the injectable clock, the statistics followed while the
// page is hidden, the timetable's class links, the events list, the weather
// against a local fake service, and what a new teacher is told to do first.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "fakes/lib/fake_ai_service.h"
#include "fakes/lib/fake_weather_service.h"
#include "gui/support/recorded_prompts.h"
#include "penrova/app/application.h"
#include "penrova/foundation/clock.h"
#include "penrova/gui/classroom/classroom_page.h"
#include "penrova/gui/design/eliding_label.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/gradebook/classes_page.h"
#include "penrova/gui/home/home_page.h"
#include "penrova/home/weather.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/class_record.h"
#include "penrova/storage/config.h"
#include "penrova/storage/home_records.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"

namespace penrova::ui {
namespace {

// Builds a time point from wall-clock numbers in the machine's own time zone, so the texts
// expected below hold in whatever zone the tests run. tm counts years from 1900 and months from 0:
// March 3, 2025 goes in as 125, 2 and 3.
clock::TimePoint local_time(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // -1 lets mktime work out whether daylight saving applies on that date. The zero left by the
  // initialiser would mean "no daylight saving" and could move a summer time by an hour.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// SetUp only makes the directories; opening the window is a separate step, so a test can first
// write config, classes or events that the page must find at start-up. The application owns the
// window and the page, and the fixture keeps plain pointers to both.
class HomePageTest : public ::testing::Test {
 protected:
  void SetUp() override { ensure_dirs(); }
  void TearDown() override {
    // The application goes first, while the clock its page reads is still in place. window_ and
    // page_ dangle from here on.
    app_.reset();
    // The installed clock captures this fixture, which is destroyed after the test. Left in place,
    // the next reading of the clock would touch a dead object.
    clock::set_clock_for_tests(nullptr);
    ::setenv(WEATHER_GEOCODING_ENV, "http://127.0.0.1:9", 1);
    ::setenv(WEATHER_FORECAST_ENV, "http://127.0.0.1:9", 1);
  }

  // The installed function reads now_ at each call, so a second stand_at moves the time under a
  // page that is already open. Between calls time stands still. A test that doesn't call this runs
  // on the real clock.
  void stand_at(clock::TimePoint t) {
    now_ = t;
    clock::set_clock_for_tests([this] { return now_; });
  }

  // Goes through the config file: load, change, save. It is meant for use before open(); a test
  // that changes a setting later also updates the running application's config service.
  void configure(const std::function<void(AppConfig&)>& change) {
    AppConfig config = load_config();
    change(config);
    save_config(config);
  }

  // Returns void because the ASSERT macros can only be used in a void function. The queue stays
  // off unless asked for, so that only the statistics test grades anything.
  void open(bool start_queue = false) {
    app_ =
        std::make_unique<Application>(ServiceOptions{.start_queue = start_queue},
                                      WindowOptions{.screen_size = QSize(1920, 1080), .prompts = prompts_.prompts()});
    window_ = &app_->window();
    // The cast gives null both for a missing page and for a page of another type, and the ASSERT
    // below catches either.
    page_ = dynamic_cast<HomePage*>(window_->page("home"));
    ASSERT_NE(page_, nullptr);
    // Replaces the text question with a recorder. answer_ is read when the question is asked, so a
    // test can change it between questions: no value means cancelled, while an empty string means
    // confirmed with nothing typed.
    page_->set_text_asker([this](const QString& title, const QString& prompt) {
      asked_.push_back({title, prompt});
      return answer_;
    });
    window_->show();
    // Runs the event loop until the window is really on the screen, so that the tests start from a
    // shown page.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }

  // Saves a class with one student straight to storage and hands back its id, which the links and
  // announcements are checked against.
  std::string add_class(const std::string& name) {
    ClassRecord c;
    c.set_name(name);
    c.set_students({"Anna"});
    return save_class(c);
  }

  /// A label's whole text (an eliding one may show less of it).
  static QString whole(QLabel* label) {
    if (auto* eliding = qobject_cast<ElidingLabel*>(label)) return eliding->full_text();
    return label->text();
  }
  // A label that isn't there gives "(missing)", so the comparison fails with a readable text
  // instead of crashing on a null pointer.
  QString text_of(const char* name) const {
    auto* label = page_->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? whole(label) : QStringLiteral("(missing)");
  }
  QPushButton* button(const char* name) const { return page_->findChild<QPushButton*>(QString::fromLatin1(name)); }
  // Dialogs are searched for under the window, not under the page. Null means the dialog object is
  // gone, not just hidden, which is what the tests wait for after a save.
  QDialog* dialog(const char* name) const { return window_->findChild<QDialog*>(QString::fromLatin1(name)); }
  // Collects the texts of the labels sharing one object name, leaving out hidden ones. isVisibleTo
  // asks whether a label would show if the page did, so the result doesn't depend on Home being
  // the current page.
  QStringList texts(const char* name) const {
    QStringList out;
    for (auto* l : page_->findChildren<QLabel*>(QString::fromLatin1(name)))
      if (l->parentWidget() && l->isVisibleTo(page_)) out << whole(l);
    return out;
  }

  // Members are destroyed in reverse order, so the temporary directory, declared first, outlives
  // the application that writes to it.
  testing::TempAppDir app_dir_;
  RecordedPrompts prompts_;
  std::vector<std::pair<QString, QString>> asked_;
  std::optional<QString> answer_;
  clock::TimePoint now_{};
  std::unique_ptr<Application> app_;
  PenrovaApp* window_ = nullptr;
  HomePage* page_ = nullptr;
};

// Morning runs up to noon, afternoon from 12:00:00 and evening from 17:00:00. The times sit one
// second either side of each bound. The stored name has spaces around it, which the greeting
// drops.
TEST_F(HomePageTest, GreetingDateAndClockFollowTheClock) {
  configure([](AppConfig& c) { c.set_teacher_name("  Ms Park "); });
  stand_at(local_time(2025, 3, 3, 11, 59, 59));  // a Monday
  open();
  EXPECT_EQ(window_->current_page(), "home");
  EXPECT_EQ(text_of("home_greeting"), "Good morning, Ms Park");
  EXPECT_EQ(text_of("home_date"), "Monday, March 3, 2025");
  EXPECT_EQ(text_of("home_clock"), "11:59:59 AM");

  // The one-second clock runs on its own; the greeting changes only at a showing.
  stand_at(local_time(2025, 3, 3, 12, 0, 0));
  // No tick() is called here: the wait runs the event loop until the page's own timer has fired.
  QTRY_COMPARE(text_of("home_clock"), QStringLiteral("12:00:00 PM"));
  EXPECT_EQ(text_of("home_greeting"), "Good morning, Ms Park");
  window_->show_page("classroom");
  window_->show_page("home");
  EXPECT_EQ(text_of("home_greeting"), "Good afternoon, Ms Park");
  stand_at(local_time(2025, 3, 3, 16, 59, 59));
  window_->show_page("home");
  EXPECT_EQ(text_of("home_greeting"), "Good afternoon, Ms Park");
  // 17:00:00 itself is already evening, while 16:59:59 above was still afternoon.
  stand_at(local_time(2025, 3, 3, 17, 0, 0));
  // Home is already the current page, and the greeting still changes, so asking for the current
  // page again counts as a showing.
  window_->show_page("home");
  EXPECT_EQ(text_of("home_greeting"), "Good evening, Ms Park");

  stand_at(local_time(2025, 12, 31, 23, 59, 59));
  window_->show_page("home");
  // Called directly, so the clock text can be checked at once instead of waiting for the timer.
  page_->tick();
  EXPECT_EQ(text_of("home_date"), "Wednesday, December 31, 2025");
  EXPECT_EQ(text_of("home_clock"), "11:59:59 PM");
  // One second later the weekday, day, month and year all change, and hour 0 counts as morning.
  stand_at(local_time(2026, 1, 1, 0, 0, 0));
  page_->tick();
  window_->show_page("home");
  EXPECT_EQ(text_of("home_date"), "Thursday, January 1, 2026");
  EXPECT_EQ(text_of("home_greeting"), "Good morning, Ms Park");

  // No name: welcome back at any hour.
  configure([](AppConfig& c) { c.set_teacher_name(" "); });
  // The running application holds its own config, so the change is made there as well as in the
  // file. A name of spaces only counts as no name.
  app_->services().config().update([](AppConfig& c) { c.set_teacher_name(" "); });
  // These are the first hours of morning, afternoon and evening, so each branch of the greeting is
  // tried without a name.
  for (int hour : {0, 12, 17}) {
    stand_at(local_time(2025, 3, 3, hour, 0, 0));
    window_->show_page("home");
    EXPECT_EQ(text_of("home_greeting"), "Welcome back") << hour;
  }
}

// A period becomes a button when its text names one class exactly, ignoring case; otherwise it
// stays a plain label. The day follows the clock on weekdays, and at the weekend the last choice
// is kept.
TEST_F(HomePageTest, TheTimetableShowsTodayLinksItsClassesAndKeepsTheDayAtTheWeekend) {
  const std::string class_a = add_class("9.1A");
  add_class("9.1B");
  Timetable t;
  // Index 0 is Monday and 2 is Wednesday. Monday holds the three cases: "9.1a" matches 9.1A apart
  // from case, "9.1" is only the start of two names, and "Art" is no class at all.
  t[0] = {{"8:00-8:45", "9.1a", "R1"}, {"9:00-9:45", "9.1", "R2"}, {"10:00", "Art", ""}};
  t[2] = {{"13:00", "9.1B", "R9"}};
  save_timetable(t);
  stand_at(local_time(2025, 3, 3, 9, 0, 0));  // Monday
  open();
  auto* day = page_->findChild<QComboBox*>("timetable_day");
  EXPECT_EQ(day->currentText(), "Monday");
  const auto links = page_->findChildren<QPushButton*>("period_link");
  ASSERT_EQ(links.size(), 1) << "only the exact match links; \"9.1\" names two classes";
  // The link shows the text as typed in the timetable, not the class's own spelling.
  EXPECT_EQ(links[0]->text(), "9.1a");
  // Linked periods are buttons with another object name, so only the two unlinked ones are listed
  // here.
  EXPECT_EQ(texts("period_class"), (QStringList{"9.1", "Art"}));

  links[0]->click();
  EXPECT_EQ(window_->current_page(), "classes");
  auto* gradebook = dynamic_cast<ClassesPage*>(window_->page("classes"));
  ASSERT_NE(gradebook, nullptr);
  EXPECT_EQ(gradebook->current_class_id(), class_a) << "the period opens its own class";

  // Choosing Wednesday shows it; on a Saturday the choice stays.
  window_->show_page("home");
  day->setCurrentText("Wednesday");
  // findChildren also finds hidden widgets, so a count of 1 shows that Monday's link was deleted,
  // not just hidden. The pointers in links are no longer valid after this change of day.
  ASSERT_EQ(page_->findChildren<QPushButton*>("period_link").size(), 1);
  EXPECT_EQ(page_->findChildren<QPushButton*>("period_link")[0]->text(), "9.1B");
  // Saturday has no entry of its own in the day menu, so there is nothing to switch to and
  // Wednesday stays.
  stand_at(local_time(2025, 3, 8, 9, 0, 0));  // Saturday
  window_->show_page("home");
  EXPECT_EQ(day->currentText(), "Wednesday");
  // A weekday wins over the earlier choice: showing the page on Friday moves the menu from
  // Wednesday to Friday.
  stand_at(local_time(2025, 3, 7, 9, 0, 0));  // Friday
  window_->show_page("home");
  EXPECT_EQ(day->currentText(), "Friday");
  QStringList all;
  for (auto* l : page_->findChildren<QLabel*>()) all << l->text();
  EXPECT_TRUE(all.filter("No periods set for this day yet").size() == 1);
}

// The rows are read back from storage and from the page, so both the save and the redraw are
// covered.
TEST_F(HomePageTest, TheTimetableDialogSavesTheRowsKeptAndDropsBlankOnes) {
  stand_at(local_time(2025, 3, 4, 9, 0, 0));  // Tuesday
  open();
  button("home_edit_timetable")->click();
  QDialog* d = dialog("timetable_dialog");
  ASSERT_NE(d, nullptr);
  QList<QWidget*> sections = d->findChildren<QWidget*>("timetable_day_section");
  // One section for each day from Monday to Friday, in the order of the Timetable's indexes, so
  // section 1 is Tuesday and is saved as saved[1].
  ASSERT_EQ(sections.size(), 5);
  QWidget* tuesday = sections[1];
  auto* add = tuesday->findChild<QPushButton*>("period_add");
  add->click();
  add->click();
  add->click();
  QList<QWidget*> rows = tuesday->findChildren<QWidget*>("period_row");
  ASSERT_EQ(rows.size(), 3);
  // Row 0 has spaces around its time, which are trimmed. Row 1 stays blank and is dropped. Row 2
  // has nothing but a room, which is enough to keep it.
  rows[0]->findChild<QLineEdit*>("period_time")->setText(" 8:00-8:45 ");
  rows[0]->findChild<QLineEdit*>("period_class")->setText("9.1A");
  rows[2]->findChild<QLineEdit*>("period_room")->setText("Gym");
  d->findChild<QPushButton*>("timetable_save")->click();
  // The dialog is destroyed through the event loop, so its end has to be waited for before the
  // file is read.
  QTRY_VERIFY(dialog("timetable_dialog") == nullptr);
  const Timetable saved = load_timetable();
  EXPECT_EQ(saved[1], (std::vector<Period>{{"8:00-8:45", "9.1A", ""}, {"", "", "Gym"}}));
  for (std::size_t i : {0u, 2u, 3u, 4u}) EXPECT_TRUE(saved[i].empty());
  QStringList all;
  for (auto* l : page_->findChildren<QLabel*>()) all << l->text();
  EXPECT_TRUE(all.contains("Gym")) << "the selected day is drawn again";
}

// Covers the choice and order of the events shown, the refusals in the dialog, and deletion. Today
// is October 14, 2025.
TEST_F(HomePageTest, EventsListAtMostFiveFromTodayAndRefuseBadDates) {
  stand_at(local_time(2025, 10, 14, 9, 0, 0));
  // Saved out of order on purpose. The 13th is past; of the seven others, the 14th to the 18th
  // fill the five places, which leaves out October 20 and November 1. Today's own event counts as
  // still to come.
  for (const char* d : {"2025-10-13", "2025-10-20", "2025-10-14", "2025-10-18", "2025-10-15", "2025-10-17",
                        "2025-10-16", "2025-11-01"}) {
    SchoolEvent e(std::string("Event ") + d, d);
    save_event(e);
  }
  open();
  EXPECT_EQ(texts("event_title"), (QStringList{"Event 2025-10-14", "Event 2025-10-15", "Event 2025-10-16",
                                               "Event 2025-10-17", "Event 2025-10-18"}));
  EXPECT_EQ(texts("event_date").front(), "14 Oct 2025");

  button("home_new_event")->click();
  QDialog* d = dialog("event_dialog");
  ASSERT_NE(d, nullptr);
  // Today's date is only a hint in the empty field. It is not taken as the date when nothing is
  // typed.
  EXPECT_EQ(d->findChild<QLineEdit*>("event_date_entry")->placeholderText(), "2025-10-14");
  EXPECT_TRUE(d->findChild<QLineEdit*>("event_date_entry")->text().isEmpty());
  d->findChild<QLineEdit*>("event_title_entry")->setText("Fair");
  // The first lacks the leading zeros, and the second has the right form but names a day that
  // doesn't exist.
  for (const char* bad : {"2026-1-3", "2026-02-30"}) {
    prompts_.shown.clear();
    d->findChild<QLineEdit*>("event_date_entry")->setText(QString::fromLatin1(bad));
    // A refusal leaves the dialog open with its title filled in, so the same dialog is used for
    // the next tries.
    d->findChild<QPushButton*>("event_add")->click();
    ASSERT_EQ(prompts_.titles(), QStringList{"Bad date"}) << bad;
  }
  prompts_.shown.clear();
  // A blank date is reported as missing, not as a bad date.
  d->findChild<QLineEdit*>("event_date_entry")->setText(" ");
  d->findChild<QPushButton*>("event_add")->click();
  EXPECT_EQ(prompts_.titles(), QStringList{"Missing info"});
  EXPECT_EQ(list_events().size(), 8u) << "nothing saved";
  d->findChild<QLineEdit*>("event_date_entry")->setText("2025-10-14");
  d->findChild<QPushButton*>("event_add")->click();
  QTRY_VERIFY(dialog("event_dialog") == nullptr);
  EXPECT_EQ(list_events().size(), 9u);
  // Nine events are stored now, but the page still stops at five.
  EXPECT_EQ(texts("event_title").size(), 5);

  // Deleting asks first; yes removes it.
  prompts_.shown.clear();
  // The recorder answers the question during the click, so the count can be checked straight away.
  // It falls from 9 back to 8.
  page_->findChildren<QPushButton*>("event_delete").front()->click();
  EXPECT_EQ(prompts_.shown.front(),
            std::make_pair(QStringLiteral("Delete event"), QStringLiteral("Delete this event?")));
  EXPECT_EQ(list_events().size(), 8u);
}

TEST_F(HomePageTest, AnAnnouncementIsPostedToAClassOrEveryone) {
  const std::string id = add_class("9.1A");
  stand_at(local_time(2025, 10, 14, 9, 0, 0));
  open();
  button("home_post_announcement")->click();
  QDialog* d = dialog("announcement_dialog");
  ASSERT_NE(d, nullptr);
  // Posting with no text is refused and the dialog stays open for the rest of the test.
  d->findChild<QPushButton*>("announcement_post")->click();
  EXPECT_EQ(prompts_.titles(), QStringList{"Empty announcement"});
  d->findChild<QLineEdit*>("announcement_author")->setText(" Ms Park ");
  d->findChild<QComboBox*>("announcement_target_menu")->setCurrentText("9.1A");
  // Spaces at both ends are trimmed, while the line break inside the text is kept.
  d->findChild<QPlainTextEdit*>("announcement_text")->setPlainText("  Trip on Friday\nBring lunch ");
  d->findChild<QPushButton*>("announcement_post")->click();
  QTRY_VERIFY(dialog("announcement_dialog") == nullptr);
  const auto stored = list_announcements();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].author(), "Ms Park");
  // The test leaves the role alone, so this is the dialog's own starting value.
  EXPECT_EQ(stored[0].role(), "Principal");
  // The class is chosen by name but stored by id, so the page has to look the name up to show it.
  EXPECT_EQ(stored[0].class_id(), id);
  EXPECT_EQ(stored[0].text(), "Trip on Friday\nBring lunch");
  EXPECT_EQ(stored[0].date(), "2025-10-14T09:00:00");
  EXPECT_EQ(texts("announcement_byline"), QStringList{QString::fromUtf8("Ms Park  \u00b7  Principal")});
  EXPECT_EQ(texts("announcement_target"), QStringList{"To: 9.1A"});
  // The announcement outlives its class. Once the id leads to no class, the page shows it as sent
  // to everyone.
  delete_class(id);
  window_->show_page("home");
  QTRY_COMPARE(texts("announcement_target"), QStringList{"To: Everyone"});
}

TEST_F(HomePageTest, ADamagedFileAtStartUpIsReportedOnceTheWindowShows) {
  // The JSON stops in the middle of an object, so it can't be parsed.
  testing::spit(get_app_dir() / "announcements.json", "[{\"author\": ");
  // Built by hand instead of through open(), because the check that no box has appeared falls
  // between making the window and showing it.
  app_ = std::make_unique<Application>(ServiceOptions{.start_queue = false},
                                       WindowOptions{.screen_size = QSize(1920, 1080), .prompts = prompts_.prompts()});
  window_ = &app_->window();
  page_ = dynamic_cast<HomePage*>(window_->page("home"));
  EXPECT_TRUE(prompts_.shown.empty()) << "no box before the window";
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  QTRY_COMPARE(prompts_.titles(), QStringList{"Damaged file set aside"});
  EXPECT_TRUE(prompts_.shown[0].second.contains("announcements.json.bad"));
  EXPECT_TRUE(std::filesystem::exists(get_app_dir() / "announcements.json.bad"));
  window_->show_page("classroom");
  window_->show_page("home");
  // Gives a second box time to turn up; without the wait the count below would pass too early.
  QTest::qWait(50);
  EXPECT_EQ(prompts_.shown.size(), 1u);
}

TEST_F(HomePageTest, TakeAttendanceOpensTheClassroomOnAttendance) {
  open();
  auto* classroom = dynamic_cast<ClassroomPage*>(window_->page("classroom"));
  // Starts from another view, so the later check shows that the button changed it.
  classroom->set_current_view("messages");
  button("home_take_attendance")->click();
  EXPECT_EQ(window_->current_page(), "classroom");
  EXPECT_EQ(classroom->current_view(), "attendance");
  // The view's button carries its state in a Qt property, so this checks that the marking follows
  // the view.
  EXPECT_TRUE(classroom->findChild<QPushButton*>("view_attendance")->property("current_view").toBool());
}

// Each unfinished step has its own line, named "setup:" and the step's key, with a button leading
// to the page where it is done.
TEST_F(HomePageTest, ANewTeacherIsToldWhatToDoFirst) {
  open();
  for (const char* key : {"settings", "classes", "rubrics"}) {
    auto* line = page_->findChild<QWidget*>(QStringLiteral("setup:") + key);
    ASSERT_NE(line, nullptr) << key;
    EXPECT_TRUE(line->isVisibleTo(page_));
  }
  page_->findChild<QWidget*>("setup:rubrics")->findChild<QPushButton*>()->click();
  EXPECT_EQ(window_->current_page(), "rubrics");

  add_class("9.1A");
  // A rubric without criteria is enough to finish the rubric step.
  Rubric rubric = Json{{"name", "Essay"}, {"criteria", Json::array()}};
  save_rubric(rubric);
  // Goes through the running application's config, so the page sees the key at its next showing
  // without a restart.
  app_->services().config().update([](AppConfig& c) { c.set_provider_field("api_key", "sk-1"); });
  window_->show_page("home");
  // A finished step's line is deleted, while the card that held the lines stays as a hidden
  // widget.
  EXPECT_EQ(page_->findChild<QWidget*>("setup:rubrics"), nullptr);
  EXPECT_FALSE(page_->findChild<QWidget*>("home_setup")->isVisibleTo(page_));
}

// Writes a blank white page for the queue to grade. The folder is made first because QImage::save
// doesn't create one.
void write_page_image(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  QImage image(QSize(400, 560), QImage::Format_RGB32);
  image.fill(Qt::white);
  ASSERT_TRUE(image.save(path_to_qstr(path)));
}

TEST_F(HomePageTest, StatisticsFollowAPaperGradedWhileHomeIsHidden) {
  testing::FakeAiService ai;
  // Answers each request with a reply built from that request, so grading can run to its end
  // whatever it asks.
  ai.set_handler(
      [](const testing::RecordedRequest& r) { return testing::FakeReply::completion(testing::plausible_answer(r)); });
  configure([&](AppConfig& c) { testing::use_fake_service(c, ai.base_url()); });
  Rubric rubric = Json{{"name", "Essay rubric"}, {"criteria", {{{"name", "Content"}, {"max_points", 10}}}}};
  const std::string rubric_id = save_rubric(rubric);
  // Graded yesterday: not counted today.
  HistoryEntry old = HistoryEntry::graded_paper();
  old.set_timestamp("2000-01-01T09:00:00");
  save_history_entry(old);
  open(/*start_queue=*/true);
  // Waits for the page's first count to finish, so the zeros below are results and not just
  // starting texts.
  QTRY_VERIFY(!page_->busy());
  EXPECT_EQ(text_of("stat_graded"), "0");
  EXPECT_EQ(text_of("stat_waiting"), "0");

  // Home is left before the paper is queued, so whatever changes in its numbers happens while it
  // is hidden.
  window_->show_page("classroom");
  const std::filesystem::path image = app_dir_.path() / "pages" / "ben.png";
  write_page_image(image);
  const std::string item = app_->services().queue().enqueue(
      {.image_paths = {image}, .settings = {.target = {.rubric = load_rubric(rubric_id)}, .student_name = "Ben Wu"}});
  // The item is fetched again on each try, since the grading goes on in the background. It gets 20
  // seconds.
  QTRY_VERIFY_WITH_TIMEOUT(app_->services().queue().get_item(item)->status() == QueueStatus::done, 20000);
  QTRY_COMPARE_WITH_TIMEOUT(text_of("stat_graded"), QStringLiteral("1"), 10000);
  QTRY_COMPARE(text_of("stat_waiting"), QStringLiteral("0"));
  EXPECT_EQ(window_->current_page(), "classroom") << "counted while hidden";
  EXPECT_EQ(text_of("stat_flagged"), "0");
}

TEST_F(HomePageTest, WeatherIsLookedUpOnceAfterTheWindowShowsAndAgainWhenTheCityIsSet) {
  testing::FakeWeatherService fake;
  // Austin has a region and Oslo has none, which gives the two forms of the label: "Austin,
  // Texas:" and "Oslo:".
  fake.add_place("Austin", 30.27, -97.74, "Texas");
  fake.add_place("Oslo", 59.9, 10.7);
  fake.set_current_weather({{"temperature", 22.5}, {"weathercode", 3}});
  ::setenv(WEATHER_GEOCODING_ENV, fake.root().c_str(), 1);
  ::setenv(WEATHER_FORECAST_ENV, fake.root().c_str(), 1);
  configure([](AppConfig& c) { c.set_weather_city("Austin"); });
  // open() would show the window at once, and the check that no request has been made must come
  // before that.
  app_ = std::make_unique<Application>(ServiceOptions{.start_queue = false},
                                       WindowOptions{.screen_size = QSize(1920, 1080), .prompts = prompts_.prompts()});
  window_ = &app_->window();
  page_ = dynamic_cast<HomePage*>(window_->page("home"));
  EXPECT_TRUE(fake.requests().empty()) << "nothing is looked up before the window shows";
  page_->set_text_asker([this](const QString& title, const QString& prompt) {
    asked_.push_back({title, prompt});
    return answer_;
  });
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  // 22.5 degrees shows as 22, so the half is not rounded up here. Weather code 3 gives "Overcast".
  QTRY_COMPARE(text_of("home_weather"), QString::fromUtf8("\u2601\uFE0F Austin, Texas: 22\u00b0C Overcast"));
  // Two requests make one lookup: one finds the place, one gets its weather.
  EXPECT_EQ(fake.requests().size(), 2u);
  window_->show_page("classroom");
  window_->show_page("home");
  // Leaves time for an unwanted second lookup to reach the fake service.
  QTest::qWait(300);
  EXPECT_EQ(fake.requests().size(), 2u) << "once per run";

  // The city dialog: cancelled does nothing; a new city looks it up again.
  answer_ = std::nullopt;
  page_->findChild<QPushButton*>("home_location")->click();
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], std::make_pair(QStringLiteral("Set location"),
                                      QStringLiteral("City for local weather (currently \"Austin\"):")));
  answer_ = QStringLiteral("  Oslo ");
  page_->open_city_dialog();
  // This text is set before the call returns, ahead of any answer. The spaces around the typed
  // name are already gone.
  EXPECT_EQ(text_of("home_weather"), QString::fromUtf8("Loading weather for Oslo\u2026"));
  // The answer now has no temperature, which the label shows as "?" beside the sky's description.
  fake.set_current_weather({{"weathercode", 0}});
  QTRY_COMPARE(text_of("home_weather"), QString::fromUtf8("\u2600\uFE0F Oslo: ? Clear sky"));
  EXPECT_EQ(load_config().weather_city(), "Oslo");

  // Confirming an empty entry clears the city.
  answer_ = QString();
  // The answer is present but empty, unlike the cancelled one above, so the stored city is
  // replaced by nothing.
  page_->open_city_dialog();
  EXPECT_EQ(text_of("home_weather"),
            icons::with_label(icons::LOCATION, QStringLiteral("Set location for local weather")));
  EXPECT_EQ(load_config().weather_city(), "");
  // The question was put before the city was cleared, so it still names Oslo.
  EXPECT_EQ(asked_.back().second, QStringLiteral("City for local weather (currently \"Oslo\"):"));
}

TEST_F(HomePageTest, OfflineEverythingShowsAtOnceAndTheWeatherSaysWhy) {
  configure([](AppConfig& c) { c.set_weather_city("Austin"); });
  Timetable t;
  t[0] = {{"8:00", "Art", "R1"}};
  save_timetable(t);
  stand_at(local_time(2025, 3, 3, 9, 0, 0));
  open();
  // The page is drawn before the weather lookup has answered: the weather
  // runs on the job runner, so the timetable is there as soon as the page is.
  QStringList all;
  for (auto* l : page_->findChildren<QLabel*>()) all << l->text();
  EXPECT_TRUE(all.contains("Art"));
  // Only the start is compared, because the rest is the network's own error text, which can differ
  // between systems.
  QTRY_VERIFY(text_of("home_weather").startsWith("Weather unavailable (Couldn't reach the weather service: "));
  window_->show_page("classroom");
  window_->show_page("home");
  // The failed try counts as this run's lookup, so showing the page again starts no other.
  EXPECT_TRUE(text_of("home_weather").startsWith("Weather unavailable")) << "a failure is not retried";
}

}  // namespace
}  // namespace penrova::ui
