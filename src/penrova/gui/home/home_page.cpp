/*
 * Builds the teacher's Home page and keeps it current: a greeting bar with clock and weather,
 * setup steps, three statistics and cards for the timetable, announcements and events. The
 * constructor builds widgets whose content is mostly empty, and on_show() fills them from the
 * stores; it reads the class list first because several sections draw from that copy. Weather and
 * statistics come from background jobs, watched by two pollers whose callbacks write to the labels
 * on arrival. The dialogs save through write() and, once that succeeds, close and redraw their
 * section. shutdown() ends the queue listener, the clock and both pollers, and the destructor
 * calls it too.
 */
#include "penrova/gui/home/home_page.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "penrova/foundation/clock.h"
#include "penrova/foundation/text.h"
#include "penrova/gui/design/card.h"
#include "penrova/gui/design/eliding_label.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/message_dialog.h"
#include "penrova/gui/design/page_parts.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/reports/format_date.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/home_records.h"
#include "penrova/storage/stores.h"

namespace penrova::ui {

using namespace theme;

namespace {

constexpr const char* TIMETABLE_HINT = "Click a class below to open its gradebook.";
// The %1 here and in the announcements line is filled with the icon of the card's own button when
// the line is drawn, so the hint shows what the teacher has to look for.
constexpr const char* NO_PERIODS =
    "No periods set for this day yet \u2014 click \"%1  Edit Timetable\" to add your schedule.";
constexpr const char* NO_ANNOUNCEMENTS =
    "No announcements yet \u2014 click \"%1  New Announcement\" to post one from the principal or a grade leader.";
constexpr const char* NO_EVENTS =
    "No upcoming events \u2014 click \"+ New Event\" to add one (a conference, a holiday, a field trip).";
constexpr const char* TIMETABLE_CAPTION =
    "One row per period \u2014 time, class, and room. Enter the class name exactly as it's named in the Gradebook "
    "(e.g. \"9.1A\") so it can link straight there. Leave a day empty if you don't teach that day.";

/// A line that opens something when clicked (the weather), cut with "…"
/// before it pushes the top bar wider than the page.
class ClickableLabel : public ElidingLabel {
 public:
  ClickableLabel(QWidget* parent, std::function<void()> on_click)
      : ElidingLabel(QString(), parent), on_click_(std::move(on_click)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // The handler runs before the base class sees the press, and the base class is called on this
  // label afterwards, so the callback must leave the label alive. An empty callback is allowed and
  // makes the label an ordinary one.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && on_click_) on_click_();
    ElidingLabel::mousePressEvent(event);
  }

 private:
  std::function<void()> on_click_;
};

// Wraps at the width its layout gives it: a maximum width of its own would
// let the layout size its height for a wider line than it gets, cutting it.
QLabel* muted_wrapped(ThemeManager& t, QWidget* parent, const QString& text) {
  QLabel* label = make_label(t, parent, text, MUTED, font_body());
  label->setWordWrap(true);
  return label;
}

}  // namespace

// The order matters: the pollers and the labels must exist before anything writes to them or
// starts a job, and the queue listener comes last because it can call refresh_statistics() as soon
// as it is registered.
HomePage::HomePage(QWidget* parent, PageContext& context) : Page(parent, context), prompts_(context.prompts_for(this)) {
  setObjectName(QStringLiteral("home_page"));
  // The city dialog asks through this member instead of calling ask_text() itself, so whatever is
  // assigned here decides how the question is put.
  ask_text_ = [this](const QString& title, const QString& prompt) { return ask_text(window(), title, prompt); };
  weather_poller_ = new JobPoller(this, WEATHER_POLL_MS);
  stats_poller_ = new JobPoller(this);

  QVBoxLayout* column = scrolling_page_column(theme(), this, QStringLiteral("home_scroll"));
  build_top_bar(column);
  build_body(column);
  column->addStretch(1);

  refresh_greeting();
  // The timer first fires after a full interval, so the clock is filled once by hand; without this
  // it would stay blank until then.
  tick();
  clock_timer_ = new QTimer(this);
  clock_timer_->setInterval(CLOCK_MS);
  connect(clock_timer_, &QTimer::timeout, this, &HomePage::tick);
  clock_timer_->start();
  // The statistics follow the queue whether or not Home is on screen.
  listener_ = services().queue().add_listener([this] { refresh_statistics(true); });
}

// The page may have been shut down earlier; shut_down_ then makes this second call do nothing.
HomePage::~HomePage() { shutdown(); }

// Stops whatever could call back into the page. The listener goes first, so a queue change can no
// longer start a statistics read while the pollers are being removed. The flag keeps a second call
// from removing the listener twice.
void HomePage::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  services().queue().remove_listener(listener_);
  if (clock_timer_) clock_timer_->stop();
  delete weather_poller_;
  // busy(), start_weather() and refresh_statistics() test the poller pointers, so both are nulled
  // after the delete; a call that comes after shutdown then finds nothing to do instead of a
  // dangling pointer.
  weather_poller_ = nullptr;
  delete stats_poller_;
  stats_poller_ = nullptr;
}

// True while either poller still watches a job. After shutdown both pointers are null and the
// answer is false.
bool HomePage::busy() const {
  return (weather_poller_ && weather_poller_->watching() > 0) || (stats_poller_ && stats_poller_->watching() > 0);
}

// ------------------------------------------------------------------ top bar ---

void HomePage::build_top_bar(QVBoxLayout* column) {
  ThemeManager& t = theme();
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("home_top_bar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  auto* left = new QVBoxLayout();
  left->setSpacing(t.px(SPACE_2));
  greeting_ = make_label(t, bar, QString(), INK, font_page_title());
  greeting_->setObjectName(QStringLiteral("home_greeting"));
  left->addWidget(greeting_);
  auto* info = row_layout(t, bar);
  date_ = make_label(t, bar, QString(), SLATE, font_body());
  date_->setObjectName(QStringLiteral("home_date"));
  info->addWidget(date_);
  info->addWidget(vdivider(t, bar, SPACE_2));
  clock_ = make_label(t, bar, QString(), SLATE, font_body_bold());
  clock_->setObjectName(QStringLiteral("home_clock"));
  info->addWidget(clock_);
  info->addWidget(vdivider(t, bar, SPACE_2));
  weather_ = new ClickableLabel(bar, [this] { open_city_dialog(); });
  weather_->setObjectName(QStringLiteral("home_weather"));
  // A starting text only: refresh_weather() replaces it with the loading line or with the
  // invitation to set a location.
  weather_->set_full_text(QString::fromUtf8(home::WEATHER_BUILT));
  t.style_label(weather_, SLATE, font_body());
  info->addWidget(weather_);
  QPushButton* location = make_button(
      t, bar, QString::fromUtf8(icons::LOCATION), "home_location",
      ButtonRecipe{TRANSPARENT, TERTIARY_HOVER, MUTED, 20, 22, RADIUS_XS, FontSpec{Face::icon, 15, false}, 0, BORDER});
  location->setAccessibleName(QStringLiteral("Set location"));
  location->setToolTip(QStringLiteral("Set location"));
  connect(location, &QPushButton::clicked, this, [this] { open_city_dialog(); });
  info->addWidget(location);
  info->addStretch(1);
  left->addLayout(info);
  // The left side takes all the spare width, which keeps the Capture button at the right edge at
  // its own size.
  row->addLayout(left, 1);
  QPushButton* capture = make_button(t, bar, icons::with_label(icons::CAMERA, QStringLiteral("Capture")),
                                     "home_capture", sized(btn_primary(CONTROL_LG), 160));
  connect(capture, &QPushButton::clicked, this, [this] { context().navigation.show("camera"); });
  row->addWidget(capture, 0, Qt::AlignVCenter);
  column->addWidget(bar);
  // Kept for build_body(), which sets this row's side margins once a card exists to take the inset
  // from.
  top_bar_row_ = row;
}

void HomePage::tick() { clock_->setText(qstr(home::clock_text(clock::to_local(clock::now())))); }

// Greeting and date come from one reading of the clock, so they can't disagree around midnight.
// This runs at construction and at each on_show(); tick() moves only the clock label.
void HomePage::refresh_greeting() {
  const std::string name = services().config().read([](const AppConfig& c) { return c.teacher_name(); });
  const clock::LocalDateTime now = clock::to_local(clock::now());
  greeting_->setText(qstr(home::greeting(name, now.hour)));
  date_->setText(qstr(home::long_date(now)));
}

// --------------------------------------------------------------------- body ---

Card* HomePage::section_card(QVBoxLayout* column, const char* name, const QString& title, const QString& button_text,
                             const char* button_name, int button_width, QVBoxLayout** inner, QPushButton** button) {
  // Makes a card with a title row and hands back, through `inner`, the layout where the caller
  // adds its content below that row. With an empty button_text no button is made, the button's
  // name and width go unused and `button` is left untouched; `button` may also be null when the
  // caller doesn't need it.
  ThemeManager& t = theme();
  auto* card = new Card(t, this, "sm");
  card->setObjectName(QString::fromLatin1(name));
  auto* rows = new QVBoxLayout(card);
  // The margins are worked out inside the bound callback and not once here, so each run of it uses
  // the px() values of that moment. The rows pointer is copied because the callback outlives this
  // function.
  t.bind(card, [&t, rows] {
    rows->setContentsMargins(t.px(SPACE_CARD), t.px(SPACE_4), t.px(SPACE_CARD), t.px(SPACE_4));
    rows->setSpacing(t.px(SPACE_3));
  });
  auto* header = row_layout(t, card);
  header->addWidget(make_label(t, card, title, INK, font_section()), 1);
  if (!button_text.isEmpty()) {
    QPushButton* b = make_button(t, card, button_text, button_name, sized(btn_secondary(CONTROL_SM), button_width));
    header->addWidget(b);
    if (button) *button = b;
  }
  rows->addLayout(header);
  *inner = rows;
  // The card's outer widget goes into the column, not the card itself, so code that hides a whole
  // section has to act on outer().
  column->addWidget(card->outer());
  return card;
}

void HomePage::build_body(QVBoxLayout* column) {
  ThemeManager& t = theme();

  // What a new teacher does first; hidden once everything exists.
  QVBoxLayout* setup = nullptr;
  Card* setup_card =
      section_card(column, "home_setup", QStringLiteral("Getting started"), QString(), "", 0, &setup, nullptr);
  // Showing and hiding the section works on the widget that sits in the column, so that one is
  // kept, not the card returned by section_card().
  setup_card_ = setup_card->outer();
  // The changing lines live in a widget of their own, as they do in the three cards below: each
  // refresh clears that inner layout completely, and the card's title row, which is in another
  // layout, stays.
  auto* setup_holder = new QWidget(setup_card);
  setup_lines_ = new QVBoxLayout(setup_holder);
  setup_lines_->setContentsMargins(0, 0, 0, 0);
  setup->addWidget(setup_holder);
  // Hidden until refresh_setup_steps() has found out whether any step is left to do.
  setup_card_->hide();

  auto* actions = row_layout(t, this);
  QPushButton* post = make_button(t, this, icons::with_label(icons::ANNOUNCEMENT, QStringLiteral("Post announcement")),
                                  "home_post_announcement", btn_secondary());
  connect(post, &QPushButton::clicked, this, [this] { open_announcement_dialog(); });
  QPushButton* attend = make_button(t, this, icons::with_label(icons::CHECK, QStringLiteral("Take attendance")),
                                    "home_take_attendance", btn_secondary());
  connect(attend, &QPushButton::clicked, this, [this] {
    // take_attendance is a callable that may not be set; calling an empty std::function would
    // throw, so the press then does nothing.
    if (context().navigation.take_attendance) context().navigation.take_attendance();
  });
  actions->addWidget(post);
  actions->addWidget(attend);
  actions->addStretch(1);
  // The rows between the cards line up with the cards' edges, not their shadows'.
  const int inset = setup_card->margin();
  // The inset is read once, and px() scales it anew each time a callback runs. The top bar was
  // built earlier but gets its margins here, because the first card to measure is made in this
  // method.
  t.bind(setup_card, [&t, this, inset] { top_bar_row_->setContentsMargins(t.px(inset), 0, t.px(inset), 0); });
  t.bind(post, [&t, actions, inset] { actions->setContentsMargins(t.px(inset), 0, t.px(inset), 0); });
  column->addLayout(actions);

  auto* stats = row_layout(t, this);
  // Makes one statistic card and returns its number label, which show_statistics() fills later. It
  // reads "0" until the first history snapshot arrives. Only the card with `warn` set gets the
  // border of width 2 in the warning colour; the others get width 1.
  auto add_stat = [&](const char* name, const QString& caption, bool warn) {
    QFrame* frame = new QFrame(this);
    frame->setObjectName(QString::fromLatin1(name) + QStringLiteral("_card"));
    // A hairline edge: on the canvas, SURFACE_2 alone would not show the card in light mode.
    t.style_frame(frame, FrameRecipe{SURFACE_2, RADIUS_MD, warn ? 2 : 1, warn ? WARNING : BORDER});
    auto* rows = new QVBoxLayout(frame);
    t.bind(frame, [&t, rows] { rows->setContentsMargins(t.px(SPACE_5), t.px(SPACE_4), t.px(SPACE_5), t.px(SPACE_4)); });
    QLabel* number = make_label(t, frame, QStringLiteral("0"), INK, font_metric());
    number->setObjectName(QString::fromLatin1(name));
    rows->addWidget(number);
    rows->addWidget(make_label(t, frame, caption, SLATE, font_label()));
    stats->addWidget(frame, 1);
    return number;
  };
  stat_graded_ = add_stat("stat_graded", QStringLiteral("Graded today"), false);
  stat_flagged_ = add_stat("stat_flagged", QStringLiteral("Flagged for review"), true);
  stat_waiting_ = add_stat("stat_waiting", QStringLiteral("Waiting to be graded"), false);
  t.bind(stat_graded_, [&t, stats, inset] { stats->setContentsMargins(t.px(inset), 0, t.px(inset), 0); });
  column->addLayout(stats);

  // Timetable.
  QVBoxLayout* timetable = nullptr;
  QPushButton* edit = nullptr;
  Card* timetable_card = section_card(column, "home_timetable", QStringLiteral("Today's classes"),
                                      icons::with_label(icons::EDIT, QStringLiteral("Edit Timetable")),
                                      "home_edit_timetable", 140, &timetable, &edit);
  connect(edit, &QPushButton::clicked, this, [this] { open_timetable_dialog(); });
  auto* day_row = row_layout(t, timetable_card);
  day_row->addWidget(make_label(t, timetable_card, QStringLiteral("Day:"), SLATE, font_body()));
  day_menu_ = new QComboBox(timetable_card);
  day_menu_->setObjectName(QStringLiteral("timetable_day"));
  day_menu_->setAccessibleName(QStringLiteral("Day"));
  for (const char* day : WEEKDAYS) day_menu_->addItem(QString::fromLatin1(day));
  t.style_menu(day_menu_);
  t.bind(day_menu_, [&t, this] { day_menu_->setFixedWidth(t.px(140)); });
  // Connected only after the days were added: the first item added to an empty combo box becomes
  // the current one and emits this signal, and draw_timetable_day() would then use
  // timetable_holder_ before it exists.
  connect(day_menu_, &QComboBox::currentTextChanged, this, [this] { draw_timetable_day(); });
  day_row->addWidget(day_menu_);
  QLabel* hint = make_label(t, timetable_card, QString::fromUtf8(TIMETABLE_HINT), MUTED, font_label());
  hint->setWordWrap(true);
  day_row->addWidget(hint, 1);
  timetable->addLayout(day_row);
  auto* periods = new QWidget(timetable_card);
  timetable_holder_ = new QVBoxLayout(periods);
  timetable_holder_->setContentsMargins(0, 0, 0, 0);
  timetable->addWidget(periods);
  const int weekday = clock::to_local(clock::now()).weekday;
  // No day has been picked yet, hence nullopt; refresh_timetable() later passes the day the menu
  // shows instead.
  shown_day_ = home::timetable_day(weekday, std::nullopt);
  {
    const QSignalBlocker block(day_menu_);  // the periods are read at the first showing, not here
    day_menu_->setCurrentText(qstr(*shown_day_));
  }

  // Announcements.
  QVBoxLayout* announcements = nullptr;
  QPushButton* add_announcement = nullptr;
  Card* announcement_card = section_card(column, "home_announcements", QStringLiteral("Announcements"),
                                         icons::with_label(icons::ADD, QStringLiteral("New Announcement")),
                                         "home_new_announcement", 170, &announcements, &add_announcement);
  connect(add_announcement, &QPushButton::clicked, this, [this] { open_announcement_dialog(); });
  auto* announcement_list = new QWidget(announcement_card);
  announcements_holder_ = new QVBoxLayout(announcement_list);
  announcements_holder_->setContentsMargins(0, 0, 0, 0);
  announcements->addWidget(announcement_list);

  // Events.
  QVBoxLayout* events = nullptr;
  QPushButton* add_event = nullptr;
  Card* events_card = section_card(column, "home_events", QStringLiteral("Upcoming events"),
                                   icons::with_label(icons::ADD, QStringLiteral("New Event")), "home_new_event", 130,
                                   &events, &add_event);
  connect(add_event, &QPushButton::clicked, this, [this] { open_event_dialog(); });
  auto* event_list = new QWidget(events_card);
  events_holder_ = new QVBoxLayout(event_list);
  events_holder_->setContentsMargins(0, 0, 0, 0);
  events->addWidget(event_list);
}

// ------------------------------------------------------------------ showing ---

void HomePage::on_show() {
  // Read before the refreshes below, which use this copy: the setup steps need to know whether a
  // class exists, the timetable matches period names against it and the announcements name their
  // target from it. Moving it down would make them work with the list of the previous showing.
  classes_ = list_classes();
  refresh_greeting();
  refresh_setup_steps();
  refresh_timetable();
  refresh_announcements();
  refresh_statistics();
  refresh_events();
  report_set_aside();
  // The flag is set when a lookup starts, not when it succeeds, so coming back to Home doesn't ask
  // again, even after a failure. Without a city it stays false, and each showing checks the
  // setting again.
  if (!weather_fetched_) {
    // The lookup waits for the window to be on screen, so start-up never does.
    if (window()->isVisible()) {
      refresh_weather();
    } else {
      // showEvent() picks this up and starts the lookup.
      weather_waiting_for_window_ = true;
    }
  }
}

// Carries out what on_show() or report_set_aside() had to put off because the window was not
// visible. Each flag is cleared before its work starts, so a later show event doesn't repeat it.
void HomePage::showEvent(QShowEvent* event) {
  Page::showEvent(event);
  if (notices_waiting_) {
    notices_waiting_ = false;
    // The notices may open a box, so they wait until the event loop has finished with this show
    // event. With the page as context, the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] { report_set_aside(); });
  }
  if (weather_waiting_for_window_) {
    weather_waiting_for_window_ = false;
    // Checked again because a lookup may have been started in the meantime, for instance by the
    // city dialog.
    if (!weather_fetched_) refresh_weather();
  }
}

// Rebuilds the list of open setup steps from the settings and from whether a class and a rubric
// exist. It relies on classes_ being fresh, so on_show() calls it after reading them.
void HomePage::refresh_setup_steps() {
  ThemeManager& t = theme();
  const bool has_class = !classes_.empty();
  const bool has_rubric = !list_rubrics().empty();
  const std::vector<home::SetupStep> steps =
      services().config().read([&](const AppConfig& c) { return home::setup_steps(c, has_class, has_rubric); });
  discards_.clear_layout(setup_lines_);
  QWidget* holder = setup_lines_->parentWidget();
  for (const home::SetupStep& step : steps) {
    auto* line = new QWidget(holder);
    line->setObjectName(qstr("setup:" + step.page_key));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(make_label(t, line, qstr(step.text), INK, font_body()), 1);
    QPushButton* go = make_button(t, line, qstr(step.button), "setup_button", btn_secondary(CONTROL_SM));
    // The key is copied into the handler because `steps` is gone by the time the button is
    // clicked.
    connect(go, &QPushButton::clicked, this, [this, key = step.page_key] { context().navigation.show(key); });
    row->addWidget(go);
    setup_lines_->addWidget(line);
  }
  setup_card_->setVisible(!steps.empty());
}

// --------------------------------------------------------------- statistics ---

void HomePage::refresh_statistics(bool after_queue) {
  // Runs at most one history read at a time. Calls that come in during a read only set
  // stats_again_, and together they cause one further read when it ends. Three queue changes
  // during a read therefore give two reads in all: the one running and one after it, which sees
  // the result of all three.
  if (shut_down_ || !stats_poller_) return;
  if (stats_reading_) {
    stats_again_ = true;
    return;
  }
  stats_reading_ = true;
  auto job = services().refresh_history(after_queue);
  stats_poller_->watch<std::shared_ptr<const HistorySnapshot>>(
      job, [this](Outcome<std::shared_ptr<const HistorySnapshot>> outcome) {
        // Cleared first and for failed reads too. If it stayed set, the repeat below would only
        // mark itself as wanted again and return, and the numbers would never be refreshed any
        // more.
        stats_reading_ = false;
        // On a failure or an empty snapshot the numbers already on screen stay as they are.
        if (outcome.ok() && outcome.value()) {
          // The date and the queue counts are taken when the snapshot arrives, not when the read
          // began, so a read that runs over midnight is counted for the new day.
          const std::string today = clock::iso_local_date(clock::now());
          show_statistics(home::home_statistics(*outcome.value(), today, services().queue().counts()));
        }
        if (stats_again_) {
          stats_again_ = false;
          refresh_statistics();
        }
      });
}

void HomePage::show_statistics(const home::HomeStatistics& stats) {
  stat_graded_->setText(QString::number(stats.graded_today));
  stat_flagged_->setText(QString::number(stats.flagged));
  stat_waiting_->setText(QString::number(stats.waiting));
}

// ------------------------------------------------------------------ weather ---

void HomePage::refresh_weather() {
  // A city of nothing but spaces counts as no city.
  const std::string city = text::trim(services().config().read([](const AppConfig& c) { return c.weather_city(); }));
  if (city.empty()) {
    ++weather_generation_;  // an earlier lookup's outcome is no longer shown
    weather_->set_full_text(icons::with_label(icons::LOCATION, QStringLiteral("Set location for local weather")));
    // Left false so that the next on_show() looks at the setting again.
    weather_fetched_ = false;
    return;
  }
  weather_->set_full_text(qstr(home::weather_loading_line(city)));
  // Set before the job has finished, so a second showing during the lookup doesn't start another
  // one.
  weather_fetched_ = true;
  start_weather(city);
}

void HomePage::start_weather(const std::string& city) {
  if (!weather_poller_) return;
  // Each lookup takes the next number, and its outcome is shown only if no later one was handed
  // out. If one city gets number 1 and the teacher then picks another, which gets 2, the late
  // answer for the first finds 1 != 2 and is dropped, whichever answer arrives first.
  const std::uint64_t generation = ++weather_generation_;
  // The job takes its own copy of the city, since the reference passed in may be gone by the time
  // the lookup runs.
  auto job = services().jobs().submit([city](JobContext&) { return fetch_weather(city); });
  weather_poller_->watch<WeatherReport>(job, [this, generation](Outcome<WeatherReport> outcome) {
    if (generation != weather_generation_) return;
    weather_->set_full_text(qstr(outcome.ok() ? home::weather_line(outcome.value())
                                              : home::weather_failure_line(outcome.failure().message)));
  });
}

// Cancelling returns nothing and changes nothing. Confirming an empty text is a real answer: it
// clears the city, and refresh_weather() then shows the invitation to set one.
void HomePage::open_city_dialog() {
  const std::string current = services().config().read([](const AppConfig& c) { return c.weather_city(); });
  const std::optional<QString> typed = ask_text_(QStringLiteral("Set location"), qstr(home::city_prompt(current)));
  if (!typed) return;
  const std::string city = text::trim(to_std(*typed));
  services().config().update([&city](AppConfig& c) { c.set_weather_city(city); });
  // The result is not needed: the settings in memory already hold the new city, so the weather
  // follows it even if saving failed.
  write([this] { services().save_config(); });
  refresh_weather();
}

// ---------------------------------------------------------------- timetable ---

void HomePage::refresh_timetable() {
  // Gives home::timetable_day() both today's weekday and the day in the menu, and it decides which
  // of them to show.
  shown_day_ = home::timetable_day(clock::to_local(clock::now()).weekday, to_std(day_menu_->currentText()));
  {
    // Without the block, a changed day would draw the table through the signal and then again
    // below. The explicit draw is still needed, because an unchanged day emits no signal although
    // the stored periods may have changed.
    const QSignalBlocker block(day_menu_);
    day_menu_->setCurrentText(qstr(*shown_day_));
  }
  draw_timetable_day();
}

// Clears and redraws the periods of the day selected in the menu. The timetable is read from the
// store on every call, so a changed day, a new showing and a save in the dialog can all use this
// same method.
void HomePage::draw_timetable_day() {
  ThemeManager& t = theme();
  discards_.clear_layout(timetable_holder_);
  QWidget* holder = timetable_holder_->parentWidget();
  const Timetable timetable = load_timetable();
  // A reference into the local timetable, valid only during this call; handlers made below must
  // copy what they need. The menu was filled from WEEKDAYS, so its text names a real day.
  const std::vector<Period>& periods = timetable[home::weekday_index(to_std(day_menu_->currentText()))];
  if (periods.empty()) {
    timetable_holder_->addWidget(
        muted_wrapped(t, holder, QString::fromUtf8(NO_PERIODS).arg(QString::fromUtf8(icons::EDIT))));
    return;
  }
  // The list from the last on_show(), not a fresh read: a class created elsewhere turns into a
  // link the next time Home is shown.
  const std::vector<ClassSummary>& classes = classes_;
  auto* table = new QFrame(holder);
  table->setObjectName(QStringLiteral("timetable_table"));
  t.style_frame(table, level_1_inset());
  auto* grid = new QGridLayout(table);
  t.bind(table, [&t, grid] {
    grid->setContentsMargins(t.px(SPACE_4), t.px(SPACE_3), t.px(SPACE_4), t.px(SPACE_3));
    grid->setHorizontalSpacing(t.px(SPACE_4));
    grid->setVerticalSpacing(t.px(SPACE_2));
    grid->setColumnMinimumWidth(0, t.px(140));
    grid->setColumnMinimumWidth(1, t.px(200));
    grid->setColumnMinimumWidth(2, t.px(100));
  });
  int col = 0;
  for (const char* heading : {"Time", "Class", "Room"})
    grid->addWidget(make_label(t, table, QString::fromLatin1(heading), SLATE, font_body_bold()), 0, col++);
  // Row 0 holds the headings, so the first period goes to row 1.
  int row = 1;
  for (const Period& p : periods) {
    grid->addWidget(make_label(t, table, qstr(p.time), INK, font_body()), row, 0);
    // A period stores only the class name as typed. If it matches a known class the name becomes a
    // link to its gradebook, otherwise it stays plain text.
    if (const std::optional<ClassSummary> match = home::match_class(p.class_name, classes)) {
      QPushButton* link =
          make_button(t, table, qstr(p.class_name), "period_link",
                      ButtonRecipe{TRANSPARENT, TERTIARY_HOVER, PRIMARY_TEXT, 22, 0, 4, font_body(), 0, BORDER});
      link->setCursor(Qt::PointingHandCursor);
      // After the recipe's restyle (bound first): the link's text starts where plain text does.
      t.bind(link, [link] {
        link->setStyleSheet(link->styleSheet() + QStringLiteral("QPushButton#period_link { padding: 0px; }"));
      });
      // The id is copied into the handler, as `match` ends with this turn of the loop.
      connect(link, &QPushButton::clicked, this, [this, id = match->id] {
        try {
          // Only asks whether the class can still be loaded, and the result is dropped. A
          // StoreError ends the click here, before the navigation is told to open a class that is
          // gone.
          load_class(id);
        } catch (const StoreError&) {
          return;  // the class went away since the timetable was drawn
        }
        if (context().navigation.open_class) context().navigation.open_class(id);
      });
      grid->addWidget(link, row, 1, Qt::AlignLeft);
    } else {
      QLabel* plain = make_label(t, table, qstr(p.class_name), INK, font_body());
      plain->setObjectName(QStringLiteral("period_class"));
      grid->addWidget(plain, row, 1);
    }
    grid->addWidget(make_label(t, table, qstr(p.room), INK, font_body()), row, 2);
    // Rows with and without a link stand equally tall.
    t.bind(table, [&t, grid, row] { grid->setRowMinimumHeight(row, t.px(22)); });
    ++row;
  }
  // Column 3 holds nothing and takes all the spare width, which keeps time, class and room
  // together at the left instead of spreading over the card.
  grid->setColumnStretch(3, 1);
  timetable_holder_->addWidget(table);
}

// Opens an editor with one section per weekday. The entries themselves hold the edits: adding or
// removing a period changes only widgets, and the store is written once, as a whole timetable,
// when Save is pressed. Cancel just closes the dialog.
void HomePage::open_timetable_dialog() {
  ThemeManager& t = theme();
  QDialog* dialog = make_page_dialog(t, this, "timetable_dialog", QStringLiteral("Edit Timetable"), 560, 600);
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(make_label(t, dialog, QStringLiteral("Edit Timetable"), INK, font_section()));
  column->addWidget(muted_wrapped(t, dialog, QString::fromUtf8(TIMETABLE_CAPTION)));
  QWidget* body = nullptr;
  QVBoxLayout* days = clear_scroll(dialog, column, QStringLiteral("timetable_scroll"), &body);

  const Timetable stored = load_timetable();
  // One layout per weekday in the order of WEEKDAYS; Save uses the position in this list as the
  // day's index, so nothing may be skipped or reordered.
  std::vector<QVBoxLayout*> day_rows;
  for (std::size_t d = 0; d < WEEKDAYS.size(); ++d) {
    QVBoxLayout* section = inset_card(t, body, "timetable_day_section", days);
    QWidget* section_widget = section->parentWidget();
    section_widget->setProperty("weekday", QString::fromLatin1(WEEKDAYS[d]));
    section->addWidget(make_label(t, section_widget, QString::fromLatin1(WEEKDAYS[d]), INK, font_body_bold()));
    auto* rows_widget = new QWidget(section_widget);
    rows_widget->setObjectName(QStringLiteral("period_rows"));
    auto* rows = new QVBoxLayout(rows_widget);
    rows->setContentsMargins(0, 0, 0, 0);
    section->addWidget(rows_widget);
    day_rows.push_back(rows);
    // Adds one line of entries, for the stored periods below as well as for blank ones from the
    // Add button. The button's handler keeps a copy of this lambda beyond this turn of the loop,
    // so the day's widget and layout are captured by value; by reference they would dangle.
    auto add_row = [this, &t, rows_widget, rows](const Period& p) {
      auto* line = new QWidget(rows_widget);
      line->setObjectName(QStringLiteral("period_row"));
      auto* h = new QHBoxLayout(line);
      h->setContentsMargins(0, 0, 0, 0);
      QLineEdit* time =
          make_entry(t, line, "period_time", QStringLiteral("Time"), QStringLiteral("Time, e.g. 8:00-8:45"), 150);
      QLineEdit* cls = make_entry(t, line, "period_class", QStringLiteral("Class"), QStringLiteral("Class"), 140);
      QLineEdit* room = make_entry(t, line, "period_room", QStringLiteral("Room"), QStringLiteral("Room"), 80);
      time->setText(qstr(p.time));
      cls->setText(qstr(p.class_name));
      room->setText(qstr(p.room));
      QPushButton* remove =
          make_button(t, line, QString::fromUtf8(icons::CLOSE), "period_remove", sized(btn_destructive_quiet(), 30));
      remove->setAccessibleName(QStringLiteral("Remove period"));
      // Save collects the direct children of rows_widget, so a discarded line must no longer be
      // one of them or the removed period would be stored again. The button being clicked sits
      // inside that line, so the line must also outlast its own click.
      QObject::connect(remove, &QPushButton::clicked, line, [this, line] { discards_.discard(line); });
      h->addWidget(time);
      h->addWidget(cls);
      h->addWidget(room);
      h->addWidget(remove);
      h->addStretch(1);
      rows->addWidget(line);
    };
    for (const Period& p : stored[d]) add_row(p);
    QPushButton* add = make_button(t, section_widget, icons::with_label(icons::ADD, QStringLiteral("Add Period")),
                                   "period_add", sized(btn_secondary(CONTROL_SM), 120));
    connect(add, &QPushButton::clicked, dialog, [add_row] { add_row(Period{}); });
    section->addWidget(add, 0, Qt::AlignLeft);
  }
  days->addStretch(1);

  auto* buttons = row_layout(t, dialog);
  QPushButton* save = make_button(t, dialog, icons::with_label(icons::SAVE, QStringLiteral("Save")), "timetable_save",
                                  btn_primary(CONTROL_SM));
  QPushButton* cancel = make_button(t, dialog, QStringLiteral("Cancel"), "timetable_cancel", btn_secondary(CONTROL_SM));
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  column->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
  // Runs after this function has returned, so the list of layouts is copied. The layouts belong to
  // the dialog, which is also the connection's context, so the handler can't run once they are
  // gone.
  connect(save, &QPushButton::clicked, dialog, [this, dialog, day_rows] {
    Timetable timetable;
    for (std::size_t d = 0; d < day_rows.size(); ++d) {
      std::vector<Period> rows;
      QWidget* rows_widget = day_rows[d]->parentWidget();
      // Rows are found by object name among the direct children, in the order they were added. As
      // new lines are only appended, that is also the order on screen.
      for (QWidget* line :
           rows_widget->findChildren<QWidget*>(QStringLiteral("period_row"), Qt::FindDirectChildrenOnly)) {
        // The search result is used without a null check, so each line must contain entries with
        // exactly these three names; add_row gives them, and renaming one there means renaming it
        // here.
        auto value = [line](const char* name) {
          return to_std(line->findChild<QLineEdit*>(QString::fromLatin1(name))->text());
        };
        rows.push_back({value("period_time"), value("period_class"), value("period_room")});
      }
      // What gets stored is the list kept_periods() returns, not the rows as typed.
      timetable[d] = home::kept_periods(rows);
    }
    // If saving fails the dialog stays open with everything typed still in it, so the teacher can
    // try again.
    if (!write([&] { save_timetable(timetable); })) return;
    dialog->close();
    draw_timetable_day();
  });
  // open() returns at once instead of waiting for the dialog to close, which is why the work after
  // Save sits in the handler and not below this line.
  dialog->open();
}

// ------------------------------------------------------------ announcements ---

void HomePage::refresh_announcements() {
  // Rebuilds the whole list from the store, one box per announcement in the order
  // list_announcements() gives. The class names for the targets come from classes_, read in
  // on_show().
  ThemeManager& t = theme();
  discards_.clear_layout(announcements_holder_);
  QWidget* holder = announcements_holder_->parentWidget();
  const std::vector<Announcement> all = list_announcements();
  if (all.empty()) {
    announcements_holder_->addWidget(
        muted_wrapped(t, holder, QString::fromUtf8(NO_ANNOUNCEMENTS).arg(QString::fromUtf8(icons::ADD))));
    return;
  }
  const std::vector<ClassSummary>& classes = classes_;
  for (const Announcement& a : all) {
    auto* box = new QFrame(holder);
    box->setObjectName(QStringLiteral("announcement"));
    t.style_frame(box, level_1_inset());
    auto* rows = new QVBoxLayout(box);
    auto* head = new QHBoxLayout();
    auto* byline = new ElidingLabel(qstr(home::announcement_byline(a)), box);
    t.style_label(byline, INK, font_body_bold());
    byline->setObjectName(QStringLiteral("announcement_byline"));
    // The byline takes the spare width and is cut when it is too long, so target and date keep
    // their place at the right.
    head->addWidget(byline, 1);
    QLabel* target = make_label(t, box, qstr(home::announcement_target(a, classes)), PRIMARY_TEXT, font_label());
    target->setObjectName(QStringLiteral("announcement_target"));
    head->addWidget(target);
    head->addWidget(make_label(t, box, qstr(format_date(a.date())), MUTED, font_label()));
    rows->addLayout(head);
    QLabel* text = make_label(t, box, qstr(a.text()), INK, font_body());
    text->setWordWrap(true);
    t.bind(text, [&t, text] { text->setMaximumWidth(t.px(560)); });
    rows->addWidget(text);
    announcements_holder_->addWidget(box);
  }
}

void HomePage::open_announcement_dialog() {
  // Opens the form for a new announcement. The Post handler checks the text, builds the record,
  // saves it and only then closes the form and redraws the list.
  ThemeManager& t = theme();
  QDialog* dialog = make_page_dialog(t, this, "announcement_dialog", QStringLiteral("New Announcement"), 420, 460);
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(make_label(t, dialog, QStringLiteral("From (name)"), SLATE, font_label()));
  QLineEdit* author = make_entry(t, dialog, "announcement_author", QStringLiteral("From (name)"),
                                 QStringLiteral("e.g. Principal Johnson"), 380);
  column->addWidget(author);
  column->addWidget(make_label(t, dialog, QStringLiteral("Role"), SLATE, font_label()));
  auto* role = new QComboBox(dialog);
  role->setObjectName(QStringLiteral("announcement_role"));
  role->setAccessibleName(QStringLiteral("Role"));
  for (const char* r : ANNOUNCEMENT_ROLES) role->addItem(QString::fromLatin1(r));
  t.style_menu(role);
  t.bind(role, [&t, role] { role->setFixedWidth(t.px(200)); });
  column->addWidget(role);
  column->addWidget(make_label(t, dialog, QStringLiteral("Send to"), SLATE, font_label()));
  auto* target = new QComboBox(dialog);
  target->setObjectName(QStringLiteral("announcement_target_menu"));
  target->setAccessibleName(QStringLiteral("Send to"));
  // Must stay the first entry: Post recognises it by index 0, not by its text. A class that
  // happens to be called "Everyone" has a higher index and is still treated as a class.
  target->addItem(QStringLiteral("Everyone"));
  // Read afresh for the menu and copied into the Post handler, so the name picked is looked up in
  // the same list the menu was filled from, even if classes change while the form is open.
  const std::vector<ClassSummary> classes = list_classes();
  for (const ClassSummary& c : classes) target->addItem(qstr(c.name));
  t.style_menu(target);
  t.bind(target, [&t, target] { target->setFixedWidth(t.px(200)); });
  column->addWidget(target);
  column->addWidget(make_label(t, dialog, QStringLiteral("Announcement"), SLATE, font_label()));
  auto* box = new QPlainTextEdit(dialog);
  box->setObjectName(QStringLiteral("announcement_text"));
  box->setAccessibleName(QStringLiteral("Announcement"));
  t.style_textbox(box);
  t.bind(box, [&t, box] { box->setFixedSize(t.px(380), t.px(150)); });
  column->addWidget(box);
  column->addStretch(1);
  auto* buttons = row_layout(t, dialog);
  QPushButton* post = make_button(t, dialog, QStringLiteral("Post"), "announcement_post", btn_primary(CONTROL_SM));
  QPushButton* cancel =
      make_button(t, dialog, QStringLiteral("Cancel"), "announcement_cancel", btn_secondary(CONTROL_SM));
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(post);
  column->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
  connect(post, &QPushButton::clicked, dialog, [this, dialog, author, role, target, box, classes] {
    // Trimmed before the check, so a text of only spaces or line breaks counts as empty. The
    // warning leaves the form open with its entries.
    const std::string text = text::trim(to_std(box->toPlainText()));
    if (text.empty()) {
      prompts_.warning(QString::fromUtf8(home::EMPTY_ANNOUNCEMENT_TITLE),
                       QString::fromUtf8(home::EMPTY_ANNOUNCEMENT_TEXT));
      return;
    }
    // An empty class id stands for everyone; otherwise the name chosen in the menu is turned back
    // into the id of its class.
    const std::string class_id = target->currentIndex() == 0
                                     ? std::string()
                                     : home::announcement_class_id(to_std(target->currentText()), classes);
    // The time is taken when Post is pressed, not when the form was opened. An empty author is
    // accepted here, as only the text is checked above.
    Announcement a(text::trim(to_std(author->text())), to_std(role->currentText()), text, class_id, clock::iso_now());
    if (!write([&] { save_announcement(a); })) return;
    dialog->close();
    refresh_announcements();
  });
  dialog->open();
}

// ------------------------------------------------------------------- events ---

void HomePage::refresh_events() {
  ThemeManager& t = theme();
  discards_.clear_layout(events_holder_);
  QWidget* holder = events_holder_->parentWidget();
  // The local date is taken at each refresh, so the choice of upcoming events follows the day on
  // which the list is drawn.
  const std::vector<SchoolEvent> shown = home::upcoming_events(list_events(), clock::iso_local_date(clock::now()));
  if (shown.empty()) {
    events_holder_->addWidget(muted_wrapped(t, holder, QString::fromUtf8(NO_EVENTS)));
    return;
  }
  for (const SchoolEvent& e : shown) {
    QFrame* row = filled_frame(t, holder, "event_row", SURFACE_2, 8);
    auto* line = new QHBoxLayout(row);
    t.bind(row, [&t, line] { line->setContentsMargins(t.px(SPACE_4), t.px(SPACE_2), t.px(SPACE_3), t.px(SPACE_2)); });
    QLabel* date = make_label(t, row, qstr(format_date(e.date())), HARBOR, font_body_bold());
    date->setObjectName(QStringLiteral("event_date"));
    t.bind(date, [&t, date] { date->setFixedWidth(t.px(90)); });
    line->addWidget(date);
    QLabel* title = make_label(t, row, qstr(e.title()), INK, font_body());
    title->setObjectName(QStringLiteral("event_title"));
    line->addWidget(title, 1);
    QPushButton* remove = make_button(
        t, row, QString::fromUtf8(icons::DELETE), "event_delete",
        ButtonRecipe{TRANSPARENT, DANGER_TINT, DANGER, 22, 26, RADIUS_XS, FontSpec{Face::icon, 15, false}, 0, BORDER});
    remove->setAccessibleName(QStringLiteral("Delete event"));
    // The handler keeps its own copy of the id, because the list the event came from is local to
    // this refresh.
    connect(remove, &QPushButton::clicked, this, [this, id = e.id()] {
      // Any answer but Yes leaves the event in place.
      if (prompts_.ask(QStringLiteral("Delete event"), QStringLiteral("Delete this event?"), false) != QMessageBox::Yes)
        return;
      // The list is redrawn only if the deletion went through. The redraw clears the row that
      // holds the clicked button while its click is still being handled, so discards_ must not
      // destroy the row on the spot.
      if (write([&] { delete_event(id); })) refresh_events();
    });
    line->addWidget(remove);
    events_holder_->addWidget(row);
  }
}

// Opens the form for a new event, with a title and a date typed as text. The Add handler works
// like Post in the announcement form: check, save, close, redraw.
void HomePage::open_event_dialog() {
  ThemeManager& t = theme();
  QDialog* dialog = make_page_dialog(t, this, "event_dialog", QStringLiteral("New Event"), 360, 260);
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(make_label(t, dialog, QStringLiteral("What"), SLATE, font_label()));
  QLineEdit* title = make_entry(t, dialog, "event_title_entry", QStringLiteral("What"),
                                QStringLiteral("e.g. Parent-teacher conferences"), 320);
  column->addWidget(title);
  column->addWidget(make_label(t, dialog, QStringLiteral("Date (YYYY-MM-DD)"), SLATE, font_label()));
  QLineEdit* date = make_entry(t, dialog, "event_date_entry", QStringLiteral("Date (YYYY-MM-DD)"),
                               qstr(clock::iso_local_date(clock::now())), 160);
  column->addWidget(date);
  column->addStretch(1);
  auto* buttons = row_layout(t, dialog);
  QPushButton* add =
      make_button(t, dialog, QStringLiteral("Add"), "event_add",
                  ButtonRecipe{HARBOR, HARBOR_HOVER, ON_HARBOR, CONTROL_SM, 0, RADIUS_SM, font_button(), 0, BORDER});
  QPushButton* cancel =
      make_button(t, dialog, QStringLiteral("Cancel"), "event_cancel",
                  ButtonRecipe{SECONDARY, SECONDARY_HOVER, INK, CONTROL_SM, 0, RADIUS_SM, font_button(), 1, BORDER});
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(add);
  column->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
  connect(add, &QPushButton::clicked, dialog, [this, dialog, title, date] {
    const std::string what = text::trim(to_std(title->text()));
    const std::string when = text::trim(to_std(date->text()));
    // The check gets the same trimmed values that are stored below, so spaces around a date don't
    // matter to either. A problem comes back as a pair, heading first and message second, and
    // keeps the form open for a correction.
    if (const auto problem = home::event_problem(what, when)) {
      prompts_.warning(qstr(problem->first), qstr(problem->second));
      return;
    }
    SchoolEvent event(what, when);
    // A failed save returns before the dialog is closed, so title and date needn't be typed again.
    if (!write([&] { save_event(event); })) return;
    dialog->close();
    refresh_events();
  });
  dialog->open();
}

// ------------------------------------------------------------------- shared ---

bool HomePage::write(const std::function<void()>& save) {
  // The way to the disk for what this page saves or deletes. Callers go on only if it returns
  // true, except the city dialog, which ignores the result. They pass lambdas that capture locals
  // by reference, so `save` has to run before this returns and must not be kept for later.
  return save_or_tell(prompts_, save, [this] { report_set_aside(); });
}

// Called from on_show(), through write() and from the delayed call in showEvent(). While the
// window is hidden it only sets a flag, so several calls in that time lead to one report when the
// page appears.
void HomePage::report_set_aside() {
  // At start-up Home is shown before the window is: the box waits for it.
  if (!window()->isVisible()) {
    notices_waiting_ = true;
    return;
  }
  show_set_aside_notices(prompts_);
}

}  // namespace penrova::ui
