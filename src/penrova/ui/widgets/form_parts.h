// The small parts the editor pages build their forms from: buttons, labels
// and entries styled from the theme's recipes, inset cards, spaced rows and
// see-through scrollers. Sizes follow the theme's scale.
#pragma once

#include <QString>

#include "penrova/ui/theme.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace penrova::ui {

/// `recipe` at a fixed width.
theme::ButtonRecipe sized(theme::ButtonRecipe recipe, int width);

/// A button showing `text` as it is ("&" is no shortcut mark), named `name`.
QPushButton* make_button(ThemeManager& t, QWidget* parent, const QString& text, const char* name,
                         const theme::ButtonRecipe& recipe);
QLabel* make_label(ThemeManager& t, QWidget* parent, const QString& text, const ColorPair& color = theme::INK,
                   const theme::FontSpec& font = theme::font_body());
/// An entry; `width` 0 leaves its width to the layout.
QLineEdit* make_entry(ThemeManager& t, QWidget* parent, const char* name, const QString& accessible,
                      const QString& placeholder, int width = 0);

/// A level_1_inset card added to `column`; returns its inner column.
QVBoxLayout* inset_card(ThemeManager& t, QWidget* parent, const char* name, QVBoxLayout* column);
/// A row without margins whose spacing follows the scale while `owner` lives.
QHBoxLayout* row_layout(ThemeManager& t, QWidget* owner);

/// A frameless scroller showing the card's surface through it; `name`
/// prefixes the object names of it, its viewport and its content.
QScrollArea* transparent_scroll(QWidget* parent, const QString& name, Qt::ScrollBarPolicy sideways);

}  // namespace penrova::ui
