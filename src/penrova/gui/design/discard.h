// Taking a redrawn widget away while a screen reader may be reading it.
#pragma once

class QWidget;

namespace penrova::ui {

/// Hides `widget`, takes it out of its parent's layout and deletes it once
/// the events under way are done (a click on one of its buttons may be one),
/// innermost widgets first, each while its parent is still whole. A widget
/// destroyed inside its parent's destructor reports to the accessibility
/// layer about a half-destroyed parent, which then keeps an interface for an
/// object that is gone: the next request for a widget at that address is
/// handed the dead one.
void discard_later(QWidget* widget);

}  // namespace penrova::ui
