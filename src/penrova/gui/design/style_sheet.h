// Helpers the theme's style-sheet builders share (theme.cpp, theme_menus.cpp).
#pragma once

#include <QString>

class QWidget;

namespace penrova::ui::style_sheet {

/// A selector that matches one widget only: a style sheet without one would
/// cascade into the widget's children.
QString own_selector(QWidget* widget);

/// "border: {width}px solid {colour};", or "border: none;" for no width.
QString border_decl(int width_px, const QString& colour);

}  // namespace penrova::ui::style_sheet
