/*
 * Marks widgets with a dynamic property and gives the marked ones a reduced accessibility
 * interface through a factory registered with Qt. The factory reads the mark when an interface is
 * requested, and Qt keeps the interface it gets, so mark a widget before anything asks for one.
 */
#include "penrova/gui/design/decoration.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace penrova::ui {

namespace {

constexpr const char* kDecoration = "penrova_decoration";

class DecorationAccessible : public QAccessibleWidget {
 public:
  explicit DecorationAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = true;
    s.focusable = false;
    return s;
  }
  QString text(QAccessible::Text) const override { return {}; }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
};

QAccessibleInterface* decoration_factory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  // Null hands the object on to Qt's other factories, so unmarked widgets keep their usual
  // interface.
  if (widget != nullptr && widget->property(kDecoration).toBool()) return new DecorationAccessible(widget);
  return nullptr;
}

}  // namespace

void mark_decoration(QWidget* widget) {
  // The static's initialiser registers the factory once, on the first call; the comma expression
  // only supplies a value to store.
  static const bool installed = (QAccessible::installFactory(decoration_factory), true);
  static_cast<void>(installed);
  widget->setProperty(kDecoration, true);
  widget->setFocusPolicy(Qt::NoFocus);
}

bool is_decoration(const QWidget* widget) { return widget->property(kDecoration).toBool(); }

}  // namespace penrova::ui
