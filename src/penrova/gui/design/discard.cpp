/*
 * Hides and unhooks a widget at once, then leaves its destruction to the event loop, where a
 * filter empties it depth first.
 */
#include "penrova/gui/design/discard.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>

namespace penrova::ui {

namespace {

void delete_children_innermost_first(QWidget* widget) {
  // findChildren returns its own list, so deleting children does not disturb the loop.
  for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    delete_children_innermost_first(child);
    delete child;
  }
}

// Runs on the widget's deferred delete, just before Qt's own.
class InnermostFirst : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::DeferredDelete) {
      if (auto* widget = qobject_cast<QWidget*>(watched)) delete_children_innermost_first(widget);
    }
    // The event must go on, since Qt's handling of it deletes the widget itself.
    return false;
  }
};

}  // namespace

void discard_later(QWidget* widget) {
  if (widget == nullptr) return;
  widget->hide();
  if (QWidget* parent = widget->parentWidget(); parent != nullptr && parent->layout() != nullptr)
    parent->layout()->removeWidget(widget);
  // Parented to the widget, the filter dies with it; being no QWidget, it is not deleted by its
  // own sweep.
  widget->installEventFilter(new InnermostFirst(widget));
  widget->deleteLater();
}

}  // namespace penrova::ui
