// The small parts the editor pages build their forms from: buttons, labels
// and entries styled from the theme's recipes, inset cards, spaced rows and
// see-through scrollers. Sizes follow the theme's scale.
#pragma once

#include <QString>
#include <functional>

#include "penrova/gui/design/theme.h"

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

/// The page's two panels side by side, the right one twice as wide.
void two_panel_layout(ThemeManager& t, QWidget* page, QWidget* left, QWidget* right);

class Card;

/// A card with its title over a scrolling list of records; the page adds its
/// buttons to `column` under the list.
struct ListPanel {
  Card* card;
  QVBoxLayout* column;
  QWidget* list_content;
  QVBoxLayout* list_column;
};
/// `name` gives the object names "{name}_list_card" and "{name}_list_scroll".
ListPanel list_panel(ThemeManager& t, QWidget* page, const char* name, const QString& title);

/// The editor side of an editor page: a card holding one scroller for the
/// whole editor, whose column opens with "←  Back to Capture" and the title.
struct EditorPanel {
  Card* card;
  QScrollArea* scroll;
  QWidget* content;
  QVBoxLayout* column;
};
/// `name` gives the object names "{name}_editor_card" and "{name}_editor_scroll".
EditorPanel editor_panel(ThemeManager& t, QWidget* page, const char* name, const QString& title,
                         const std::function<void()>& back);
/// The editor's last row: a primary Save and a destructive Delete, two equal halves.
void save_delete_row(ThemeManager& t, QWidget* page, const EditorPanel& panel, const QString& save_text,
                     const std::function<void()>& save, const std::function<void()>& remove);

/// Removes every item of a list's column; widgets go later, since a clicked
/// button may still be inside its signal.
void clear_list(QVBoxLayout* column);
/// The muted line a list shows when it holds nothing, wrapped at 200.
QLabel* empty_list_label(ThemeManager& t, QWidget* parent, const QString& text, const char* name);
/// One record of a list: a full-width, left-aligned button with the record's name.
QPushButton* record_button(ThemeManager& t, QWidget* parent, const QString& name, const char* object_name,
                           const theme::ButtonRecipe& recipe);

/// A frameless scroller showing the card's surface through it; `name`
/// prefixes the object names of it, its viewport and its content.
QScrollArea* transparent_scroll(QWidget* parent, const QString& name, Qt::ScrollBarPolicy sideways);

}  // namespace penrova::ui
