// Hover tooltips: a short explanation in a small floating window below a
// control while the pointer rests on it. A control can vanish under a still
// pointer (page switch, list rebuild) without any leave event, so a watchdog
// also closes the tooltip; at most one tooltip is visible at a time.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>

class QTimer;
class QWidget;
class QLabel;

namespace penrova::ui {

class Tooltip : public QObject {
  Q_OBJECT

 public:
  static constexpr int SHOW_DELAY_MS = 350;
  static constexpr int MAX_WIDTH = 320;
  static constexpr int WATCH_MS = 120;
  static constexpr int MAX_VISIBLE_MS = 12000;

  /// Use tooltip::attach; the tooltip is owned by (and dies with) the widget.
  Tooltip(QWidget* widget, const QString& text);
  ~Tooltip() override;

  /// Cancels the timers and closes the window.
  void hide();
  /// The text used the next time the tooltip shows.
  void update_text(const QString& text) { text_ = text; }

  const QString& text() const { return text_; }
  bool is_shown() const { return window_ != nullptr; }
  bool is_scheduled() const;
  int counted_ms() const { return counted_ms_; }
  QWidget* window() const { return window_; }

  /// Test hooks: drive the timers by hand instead of waiting.
  void fire_show_timer_for_tests();
  void fire_watchdog_for_tests();

  /// Test hook: replaces the pointer position source (nullptr: QCursor::pos).
  static void set_pointer_source_for_tests(std::function<QPoint()> source);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void schedule();
  void show_now();
  void watchdog();
  bool pointer_over_widget() const;

  QPointer<QWidget> widget_;
  QString text_;
  QWidget* window_ = nullptr;
  QTimer* show_timer_;
  QTimer* watch_timer_;
  int counted_ms_ = 0;
};

namespace tooltip {

/// Creates the tooltip for `widget` (and the inner widgets it has).
Tooltip* attach(QWidget* widget, const QString& text);

/// Hides the visible tooltip, if any (called on every page switch).
void hide_all();

/// The one visible tooltip, or nullptr.
Tooltip* visible();

}  // namespace tooltip

}  // namespace penrova::ui
