// Small pieces pages build their layouts from: a recipe-styled button and a
// frameless scroller that shows the card under it.
#pragma once

#include <QString>
#include <Qt>

#include "penrova/ui/theme.h"

class QPushButton;
class QScrollArea;
class QWidget;

namespace penrova::ui {

/// A button styled by `recipe`, named `name`; its text (an "&" shown as it
/// is) is also its accessible name.
QPushButton* make_button(ThemeManager& t, QWidget* parent, const QString& text, const char* name,
                         const theme::ButtonRecipe& recipe);

/// A frameless scroller showing the card's surface through it; `name`
/// prefixes the object names of it, its viewport and its content.
QScrollArea* transparent_scroll(QWidget* parent, const QString& name, Qt::ScrollBarPolicy sideways);

}  // namespace penrova::ui
