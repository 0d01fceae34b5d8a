#include "penrova/gui/design/scroll_area_accessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>
#include <QWidget>

namespace penrova::ui {

namespace {

class ScrollAreaAccessible : public QAccessibleWidget {
 public:
  explicit ScrollAreaAccessible(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

  int childCount() const override { return static_cast<int>(parts().size()); }

  QAccessibleInterface* child(int index) const override {
    const QWidgetList now = parts();
    if (index < 0 || index >= now.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(now.at(index));
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr || child->object() == nullptr || !child->object()->isWidgetType()) return -1;
    return static_cast<int>(parts().indexOf(static_cast<QWidget*>(child->object())));
  }

 private:
  // As Qt's own: the viewport, the containers of the scroll bars showing, the corner widget showing.
  QWidgetList parts() const {
    QWidgetList out;
    auto* area = qobject_cast<QAbstractScrollArea*>(object());
    if (area == nullptr) return out;
    if (QWidget* viewport = area->viewport()) out.push_back(viewport);
    for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
      if (bar != nullptr && bar->isVisible() && bar->parentWidget() != nullptr) out.push_back(bar->parentWidget());
    }
    if (QWidget* corner = area->cornerWidget(); corner != nullptr && corner->isVisible()) out.push_back(corner);
    return out;
  }
};

// Asked once for each class name up an object's chain, the most derived first:
// QScrollArea itself and subclasses with no interface of their own (text
// edits and item views keep theirs, matched before this name is reached).
QAccessibleInterface* scroll_area_factory(const QString& class_name, QObject* object) {
  if (class_name != QLatin1String("QScrollArea")) return nullptr;
  // A widget being destroyed is a plain QWidget by now, so gets no interface here.
  auto* area = qobject_cast<QAbstractScrollArea*>(object);
  return area != nullptr ? new ScrollAreaAccessible(area) : nullptr;
}

}  // namespace

void install_scroll_area_accessibility() {
  static const bool installed = (QAccessible::installFactory(scroll_area_factory), true);
  static_cast<void>(installed);
}

}  // namespace penrova::ui
