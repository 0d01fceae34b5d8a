/*
 * Prepares Classroom and Home page states that need stored records. Each enter function calls
 * seed(), which fills the stores once per process, then brings its page to the wanted look before
 * it returns to be grabbed. Classroom states go through show_view(), which picks the class and
 * then the view; the dialog states add a button click. Home states share one fake weather service
 * and two process-wide environment variables, which look_up_weather() sets again on each entry, so
 * a lookup does not inherit the target of the state before it.
 */
#include "tools/home_screenshots.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdlib>
#include <memory>

#include "fakes/lib/fake_weather_service.h"
#include "penrova/app/app_window.h"
#include "penrova/foundation/clock.h"
#include "penrova/gui/classroom/classroom_page.h"
#include "penrova/gui/design/eliding_label.h"
#include "penrova/gui/design/page.h"
#include "penrova/gui/home/home_page.h"
#include "penrova/home/weather.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/class_record.h"
#include "penrova/storage/classroom_records.h"
#include "penrova/storage/home_records.h"
#include "penrova/storage/stores.h"
#include "tools/screenshot_states.h"

namespace penrova::ui {

namespace {

// The records and the button names "award:Ana Li" and "thread:Ana Li" use these names as keys, so
// a name changed here has to change there too.
const std::vector<std::string> STUDENTS = {"Ana Li", "Ben Wu", "Chen Jie", "Dina Okafor", "Emil Novak", "王小明"};

/// One class with a roster and some of each record, written once.
void seed() {
  // The flag stops repeated entries from piling up duplicates: a full sweep enters the eight
  // states below at two scales in two modes, so seed() is called 32 times and writes on the first.
  static bool seeded = false;
  if (seeded) return;
  seeded = true;
  GradeLevel level;
  level.set_name("Grade 9");
  const std::string level_id = save_grade_level(level);
  ClassRecord c;
  c.set_name("9.1A");
  c.set_grade_level_id(level_id);
  c.set_students(STUDENTS);
  const std::string id = save_class(c);
  ClassRecord other;
  other.set_name("9.1B");
  other.set_grade_level_id(level_id);
  other.set_students({"Zoe Park"});
  save_class(other);

  // The points give different sums: Ana Li 2 + 2 - 1 = 3, Ben Wu -2, Chen Jie 1 - 1 = 0 and Dina
  // Okafor 1. The last two students have no event, which differs from a sum of zero.
  const struct {
    const char* student;
    const char* behavior;
    int points;
    const char* date;
  } events[] = {{"Ana Li", "Great participation", 2, "2025-10-13T09:10:00"},
                {"Ana Li", "Helped a classmate", 2, "2025-10-14T10:00:00"},
                {"Ana Li", "Off task", -1, "2025-10-15T14:05:00"},
                {"Ben Wu", "Disruptive", -2, "2025-10-14T11:30:00"},
                {"Chen Jie", "On task", 1, "2025-10-14T09:00:00"},
                {"Chen Jie", "Missing homework", -1, "2025-10-15T09:00:00"},
                {"Dina Okafor", "Homework complete", 1, "2025-10-15T09:00:00"}};
  for (const auto& e : events) {
    BehaviorEvent event(id, e.student, e.behavior, e.points, e.date);
    save_behavior_event(event);
  }
  save_attendance_day(id, "2025-10-13",
                      {{"Ana Li", "Present"},
                       {"Ben Wu", "Absent"},
                       {"Chen Jie", "Present"},
                       {"Dina Okafor", "Tardy"},
                       {"Emil Novak", "Present"},
                       {"王小明", "Excused"}});
  // Taken from the clock, so the current day has a roll whenever the tool runs.
  const std::string today = clock::iso_local_date(clock::now());
  save_attendance_day(id, today,
                      {{"Ana Li", "Present"},
                       {"Ben Wu", "Tardy"},
                       {"Chen Jie", "Present"},
                       {"Dina Okafor", "Present"},
                       {"Emil Novak", "Absent"},
                       {"王小明", "Present"}});
  FamilyMessage a(id, "Ana Li", "", FROM_TEACHER, "Ana led her group very well today.", "2025-10-13T15:00:00");
  FamilyMessage b(id, "Ana Li", "Mrs Li", FROM_FAMILY, "Thank you! She loves the project.", "2025-10-13T19:20:00");
  FamilyMessage d(id, "Ben Wu", "", FROM_TEACHER, "Ben was unsettled this week; can we talk?", "2025-10-14T16:00:00");
  save_message(a);
  save_message(b);
  save_message(d);

  Timetable t;
  t[0] = {{"8:00-8:45", "9.1A", "R204"},
          {"8:55-9:40", "9.1B", "R204"},
          {"10:00-10:45", "9.1", "Library"},
          {"11:00-11:45", "Art club", ""},
          {"13:00-13:45", "9.1a", "Lab 2"}};
  // Each day gets the same five lessons, so a full day can be shown whatever the weekday of the
  // run.
  for (std::size_t d2 = 1; d2 < t.size(); ++d2) t[d2] = t[0];
  save_timetable(t);
  Announcement first("Principal Johnson", "Principal", "Staff meeting moved to Thursday at 15:30 in the hall.", "",
                     "2025-10-13T08:00:00");
  Announcement second("Ms Rivera", "Grade Leader", "9.1A: bring signed permission slips for the museum trip.", id,
                      "2025-10-14T08:00:00");
  save_announcement(first);
  save_announcement(second);
  const char* titles[] = {
      "Parent-teacher conferences", "Museum trip", "Sports day", "Half-term break", "Science fair", "Report cards due"};
  // Dates count from now, so the events lie ahead of the run: i = 0 gives 2 days, i = 1 gives 5
  // and i = 5 gives 17.
  for (int i = 0; i < 6; ++i) {
    SchoolEvent e(titles[i], clock::iso_local_date(clock::now() + std::chrono::hours(24 * (2 + 3 * i))));
    save_event(e);
  }
}

ClassroomPage* classroom(PenrovaApp& w) { return dynamic_cast<ClassroomPage*>(w.page("classroom")); }
HomePage* home(PenrovaApp& w) { return dynamic_cast<HomePage*>(w.page("home")); }

// The menu text joins the level and class names saved by seed(); if one is renamed there, this
// text has to follow, or there is no such entry to select.
void show_view(PenrovaApp& w, const char* view) {
  seed();
  w.show_page("classroom");
  // Classes list in the order of their random ids: pick the seeded one by name.
  classroom(w)
      ->findChild<QComboBox*>(QStringLiteral("classroom_class_menu"))
      ->setCurrentText(QString::fromUtf8("Grade 9 \u2014 9.1A"));
  classroom(w)->set_current_view(view);
}

/// Opens a roster row's dialog through its button, over the window's middle.
void open_dialog(PenrovaApp& w, const char* view, const QString& button, const char* dialog_name) {
  show_view(w, view);
  // click() runs the button's handler before it returns, so the dialog can be looked up right
  // after it; this needs a handler that opens the dialog without blocking. If no button or dialog
  // is found, the shot shows the bare view.
  if (auto* b = classroom(w)->findChild<QPushButton*>(button)) b->click();
  // Subtracting the dialog's own centre turns the window's centre into a top-left corner: a
  // 1000x800 window at the origin has its centre at (499, 399), a 400x300 dialog at (199, 149), so
  // it moves to (300, 250).
  if (auto* d = w.findChild<QDialog*>(QString::fromLatin1(dialog_name)))
    d->move(w.mapToGlobal(w.rect().center()) - d->rect().center());
}

void close_dialogs(PenrovaApp& w) {
  for (auto* d : w.findChildren<QDialog*>())
    if (d->isVisible()) d->close();
  QApplication::processEvents();
}

std::unique_ptr<testing::FakeWeatherService>& weather_fake() {
  // Lives until the process ends, because the environment variables can still hold its root after
  // a state has left.
  static std::unique_ptr<testing::FakeWeatherService> fake;
  return fake;
}

/// Points the lookup at `root`, asks again for Shanghai and waits for the line.
void look_up_weather(PenrovaApp& w, const std::string& root) {
  ::setenv(WEATHER_GEOCODING_ENV, root.c_str(), 1);
  ::setenv(WEATHER_FORECAST_ENV, root.c_str(), 1);
  w.show_page("home");
  HomePage* page = home(w);
  // The city is stored after show_page(), so on_show() runs once more before the refresh.
  page->services().config().update([](AppConfig& c) { c.set_weather_city("Shanghai"); });
  page->on_show();
  page->refresh_weather();
  auto* label = page->findChild<ElidingLabel*>(QStringLiteral("home_weather"));
  // Relies on refresh_weather() having put the "Loading" text up before it returns, since other
  // text ends the wait at once. After 8 seconds the shot is taken with whatever the label says.
  process_events_while([label] { return label->full_text().startsWith(QStringLiteral("Loading")); }, 8000);
}

void show_home_weather(PenrovaApp& w) {
  seed();
  auto& fake = weather_fake();
  // `fake` must stay a reference: the new service has to land in the shared static, not in a local
  // that dies on return.
  if (!fake) {
    fake = std::make_unique<testing::FakeWeatherService>();
    fake->add_place("Shanghai", 31.22, 121.46);
    fake->set_current_weather({{"temperature", 23.5}, {"weathercode", 2}});
  }
  look_up_weather(w, fake->root());
}

void show_home_offline(PenrovaApp& w) {
  seed();
  look_up_weather(w, "http://127.0.0.1:9");
}

void show_home_timetable(PenrovaApp& w) {
  show_home_weather(w);
  HomePage* page = home(w);
  auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("home_scroll"));
  QWidget* card = page->findChild<QWidget*>(QStringLiteral("home_timetable"));
  // Uses the y of the card's parent, the position of that wrapper in its own container; the scroll
  // bar limits the value to its range.
  scroll->verticalScrollBar()->setValue(card->parentWidget()->y());
}

void leave_home(PenrovaApp& w) {
  HomePage* page = home(w);
  page->findChild<QScrollArea*>(QStringLiteral("home_scroll"))->verticalScrollBar()->setValue(0);
}

}  // namespace

void register_home_screenshot_states() {
  // Empty braces mean no leave step, which the tool checks for before calling. The view stays as
  // it is, and the next Classroom state sets its own.
  register_screenshot_state({"classroom", "behavior", [](PenrovaApp& w) { show_view(w, "behavior"); }, {}});
  register_screenshot_state({"classroom", "attendance", [](PenrovaApp& w) { show_view(w, "attendance"); }, {}});
  register_screenshot_state({"classroom", "messages", [](PenrovaApp& w) { show_view(w, "messages"); }, {}});
  register_screenshot_state(
      {"classroom", "award_dialog",
       [](PenrovaApp& w) { open_dialog(w, "behavior", QStringLiteral("award:Ana Li"), "award_dialog"); },
       close_dialogs});
  register_screenshot_state(
      {"classroom", "thread_dialog",
       [](PenrovaApp& w) { open_dialog(w, "messages", QStringLiteral("thread:Ana Li"), "thread_dialog"); },
       close_dialogs});
  register_screenshot_state({"home", "weather", show_home_weather, leave_home});
  register_screenshot_state({"home", "offline", show_home_offline, leave_home});
  register_screenshot_state({"home", "timetable", show_home_timetable, leave_home});
}

}  // namespace penrova::ui
