// Home: the first page a teacher sees. A top bar with the greeting, the date,
// a live clock and the local weather; below it what a new teacher does first,
// quick actions, today's statistics, the timetable, announcements and events.
// Everything is read in on_show; the weather is looked up once per run on the
// job runner after the window shows.
#pragma once

#include <QLabel>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "penrova/gui/design/page.h"
#include "penrova/gui/design/page_parts.h"
#include "penrova/home/home_texts.h"
#include "penrova/queue/queue_manager.h"

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace penrova::ui {

class Card;
class ElidingLabel;
class JobPoller;

class HomePage : public Page {
  Q_OBJECT

 public:
  static constexpr int CLOCK_MS = 1000;
  static constexpr int WEATHER_POLL_MS = 150;

  HomePage(QWidget* parent, PageContext& context);
  ~HomePage() override;

  void on_show() override;
  void shutdown() override;

  /// The city dialog's text input (tests answer it); empty optional: cancelled.
  using TextAsker = std::function<std::optional<QString>(const QString& title, const QString& prompt)>;
  void set_text_asker(TextAsker ask) { ask_text_ = std::move(ask); }

  /// Shows the clock for the current time (the timer calls this every second).
  void tick();
  /// Re-reads the history and the queue counts into the statistics cards.
  /// `after_queue`: a paper finished, so the entries the queue stored are all that is new.
  void refresh_statistics(bool after_queue = false);
  /// Looks the weather up for the configured city (or shows the set-location prompt).
  void refresh_weather();
  void open_city_dialog();
  void open_announcement_dialog();
  void open_event_dialog();
  void open_timetable_dialog();

  /// True while a statistics read or weather lookup is under way.
  bool busy() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build_top_bar(QVBoxLayout* column);
  void build_body(QVBoxLayout* column);
  Card* section_card(QVBoxLayout* column, const char* name, const QString& title, const QString& button_text,
                     const char* button_name, int button_width, QVBoxLayout** inner, QPushButton** button);
  void refresh_greeting();
  void refresh_setup_steps();
  void refresh_timetable();
  void draw_timetable_day();
  void refresh_announcements();
  void refresh_events();
  void show_statistics(const home::HomeStatistics& stats);
  void start_weather(const std::string& city);
  void report_set_aside();
  bool write(const std::function<void()>& save);

  PagePrompts prompts_;
  Discards discards_;
  TextAsker ask_text_;
  JobPoller* weather_poller_ = nullptr;
  JobPoller* stats_poller_ = nullptr;
  QTimer* clock_timer_ = nullptr;
  GradeQueueManager::ListenerId listener_{};
  bool shut_down_ = false;

  QHBoxLayout* top_bar_row_ = nullptr;
  QLabel* greeting_ = nullptr;
  QLabel* date_ = nullptr;
  QLabel* clock_ = nullptr;
  ElidingLabel* weather_ = nullptr;
  QVBoxLayout* setup_lines_ = nullptr;
  QWidget* setup_card_ = nullptr;
  QLabel* stat_graded_ = nullptr;
  QLabel* stat_flagged_ = nullptr;
  QLabel* stat_waiting_ = nullptr;
  QComboBox* day_menu_ = nullptr;
  QVBoxLayout* timetable_holder_ = nullptr;
  QVBoxLayout* announcements_holder_ = nullptr;
  QVBoxLayout* events_holder_ = nullptr;

  bool weather_fetched_ = false;
  bool weather_waiting_for_window_ = false;
  bool notices_waiting_ = false;
  std::uint64_t weather_generation_ = 0;
  bool stats_reading_ = false;
  bool stats_again_ = false;
  std::optional<std::string> shown_day_;
  /// The classes as this showing read them, shared by its parts (one read, not three).
  std::vector<ClassSummary> classes_;
};

}  // namespace penrova::ui
