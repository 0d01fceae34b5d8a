/*
 * Shows a small text window under a widget once the pointer has rested on it for a delay. Enter
 * events start the show timer, which leads to show_now; that builds the window and hands over to
 * the watchdog, which re-arms its own timer until the pointer is gone or the time is used up.
 * Every way out goes through hide. A file-wide pointer to the visible tip keeps at most one on
 * screen.
 */
#include "penrova/gui/design/tooltip.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"

namespace penrova::ui {

namespace {

Tooltip* g_visible = nullptr;
std::function<QPoint()> g_pointer_source;

// Both pointer checks read the position here, so a substituted source steers showing and closing
// alike.
QPoint pointer_pos() { return g_pointer_source ? g_pointer_source() : QCursor::pos(); }

}  // namespace

Tooltip::Tooltip(QWidget* widget, const QString& text)
    : QObject(widget), widget_(widget), text_(text), show_timer_(new QTimer(this)), watch_timer_(new QTimer(this)) {
  show_timer_->setSingleShot(true);
  show_timer_->setInterval(SHOW_DELAY_MS);
  watch_timer_->setSingleShot(true);
  watch_timer_->setInterval(WATCH_MS);
  connect(show_timer_, &QTimer::timeout, this, &Tooltip::show_now);
  connect(watch_timer_, &QTimer::timeout, this, &Tooltip::watchdog);
  // The pointer may enter an inner widget of a compound control rather than
  // the control itself, so both are watched.
  widget->installEventFilter(this);
  // Only direct children present at construction are watched; ones added later or nested deeper
  // are not.
  for (QWidget* inner : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    inner->installEventFilter(this);
  }
}

// The tip window has no parent to delete it, so it must go here, along with the shared pointer to
// this object.
Tooltip::~Tooltip() { hide(); }

bool Tooltip::is_scheduled() const { return show_timer_->isActive(); }

bool Tooltip::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter: schedule(); break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Hide: hide(); break;
    default: break;
  }
  // The events are only observed; the base class result lets the widget still handle its own
  // clicks.
  return QObject::eventFilter(watched, event);
}

void Tooltip::schedule() {
  show_timer_->stop();
  watch_timer_->stop();
  show_timer_->start();
}

void Tooltip::fire_show_timer_for_tests() {
  show_timer_->stop();
  show_now();
}

void Tooltip::fire_watchdog_for_tests() {
  watch_timer_->stop();
  watchdog();
}

void Tooltip::set_pointer_source_for_tests(std::function<QPoint()> source) { g_pointer_source = std::move(source); }

bool Tooltip::pointer_over_widget() const {
  if (!widget_ || !widget_->isVisible()) return false;
  const QRect rect(widget_->mapToGlobal(QPoint(0, 0)), widget_->size());
  // A widget 100 wide at x = 50 covers 50 to 149.
  return rect.contains(pointer_pos());  // left/top inclusive, right/bottom exclusive
}

void Tooltip::show_now() {
  if (window_ || text_.isEmpty()) return;
  // The pointer may have moved off during the delay, so its position is checked again.
  if (!pointer_over_widget()) return;
  if (g_visible && g_visible != this) g_visible->hide();

  ThemeManager& theme = ThemeManager::of(widget_);
  auto* window = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  window->setAttribute(Qt::WA_TranslucentBackground);
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  window->setObjectName(QStringLiteral("penrova_tooltip"));
  auto* layout = new QHBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new TextLabel(text_, window);
  label->setObjectName(QStringLiteral("penrova_tooltip_text"));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setFont(theme.font(theme::font_caption()));
  label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; padding: %4px %5px; }")
                           .arg(theme.hex(theme::HARBOR_DEEP), theme.hex(theme::ON_DARK))
                           .arg(theme.px(theme::RADIUS_XS))
                           .arg(theme.px(6))
                           .arg(theme.px(10)));
  // Wrap at MAX_WIDTH units of text, but stay as narrow as short texts need.
  const int max_text = theme.px(MAX_WIDTH);
  const int natural = label->fontMetrics().horizontalAdvance(text_);
  // The padding of 10 units on each side comes on top of the text, plus 2 spare pixels: at scale
  // 1.0, text 80 wide gives 80 + 20 + 2 = 102.
  label->setFixedWidth(std::min(natural, max_text) + 2 * theme.px(10) + 2);
  layout->addWidget(label);
  window->adjustSize();
  window->move(widget_->mapToGlobal(QPoint(0, widget_->height())) + QPoint(20, 6));
  window->show();

  window_ = window;
  counted_ms_ = 0;
  g_visible = this;
  watchdog();
}

// Polling closes the tip even when no Leave event arrives. The first call comes straight from
// show_now and already counts one interval.
void Tooltip::watchdog() {
  if (!window_) return;
  counted_ms_ += WATCH_MS;
  if (!pointer_over_widget() || counted_ms_ >= MAX_VISIBLE_MS) {
    hide();
    return;
  }
  watch_timer_->start();
}

// Can be called with nothing shown: it then just cancels a pending show.
void Tooltip::hide() {
  show_timer_->stop();
  watch_timer_->stop();
  if (window_) {
    delete window_;
    window_ = nullptr;
  }
  if (g_visible == this) g_visible = nullptr;
}

namespace tooltip {

Tooltip* attach(QWidget* widget, const QString& text) { return new Tooltip(widget, text); }

void hide_all() {
  if (g_visible) g_visible->hide();
}

Tooltip* visible() { return g_visible; }

}  // namespace tooltip

}  // namespace penrova::ui
