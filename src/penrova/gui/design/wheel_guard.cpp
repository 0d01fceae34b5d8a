#include "penrova/gui/design/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QWheelEvent>

namespace penrova::ui {

namespace {

bool is_guarded_kind(const QObject* object) {
  return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
}

QAbstractScrollArea* scroll_area_around(QWidget* widget) {
  for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area;
    if (w->isWindow()) break;
  }
  return nullptr;
}

// Hands the wheel to the scroll area's viewport, as if the control were not
// there, so the page scrolls under the pointer.
void scroll_page_instead(QWidget* control, const QWheelEvent& event) {
  QAbstractScrollArea* area = scroll_area_around(control);
  if (!area) return;
  QWidget* viewport = area->viewport();
  const QPointF local = viewport->mapFromGlobal(event.globalPosition());
  QWheelEvent forwarded(local, event.globalPosition(), event.pixelDelta(), event.angleDelta(), event.buttons(),
                        event.modifiers(), event.phase(), event.inverted(), event.source());
  QCoreApplication::sendEvent(viewport, &forwarded);
}

}  // namespace

void WheelGuard::install() {
  static QPointer<WheelGuard> guard;
  if (guard || !QApplication::instance()) return;
  guard = new WheelGuard(QApplication::instance());
  QApplication::instance()->installEventFilter(guard);
}

QWidget* WheelGuard::guarded_control(QObject* widget) {
  if (is_guarded_kind(widget)) return static_cast<QWidget*>(widget);
  // The wheel first reaches the text field inside an editable drop-down or a
  // spin box.
  if (qobject_cast<QLineEdit*>(widget) && widget->parent() && is_guarded_kind(widget->parent())) {
    return static_cast<QWidget*>(widget->parent());
  }
  return nullptr;
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Polish && is_guarded_kind(watched)) {
    // The default policy hands focus to a control the wheel merely passes
    // over; a click or Tab still gives it focus. Explicit policies stay.
    auto* control = static_cast<QWidget*>(watched);
    if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
    return false;
  }
  if (event->type() != QEvent::Wheel) return false;
  QWidget* control = guarded_control(watched);
  if (!control || control->hasFocus()) return false;
  scroll_page_instead(control, *static_cast<QWheelEvent*>(event));
  return true;
}

}  // namespace penrova::ui
