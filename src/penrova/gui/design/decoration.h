// Widgets that only decorate (a card's shadow, a divider): a screen reader
// skips them, so they get no name, no role and read as invisible.
#pragma once

class QWidget;

namespace penrova::ui {

void mark_decoration(QWidget* widget);
bool is_decoration(const QWidget* widget);

}  // namespace penrova::ui
