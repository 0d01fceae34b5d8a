// What a screen reader is told about a scroll area. Qt 6.4's own interface
// for QScrollArea hands out its children by index without checking the
// index: a reader that counted a scroll bar just before it hid (a list
// getting shorter as its rows leave) asks for a child past the end, and Qt
// reads a pointer from beyond the list. This one answers the same children,
// counted afresh on every request, and nothing for an index out of range.
#pragma once

namespace penrova::ui {

/// Puts the interface above in place of Qt's for every QScrollArea. Called
/// once, before the first window; later calls do nothing.
void install_scroll_area_accessibility();

}  // namespace penrova::ui
