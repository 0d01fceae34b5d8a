// Drop-downs and their lists: the box from its recipe, every list alike.
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>

#include "penrova/gui/design/style_sheet.h"
#include "penrova/gui/design/theme.h"

namespace penrova::ui {

using style_sheet::border_decl;
using style_sheet::own_selector;

QString ThemeManager::menu_qss(const theme::MenuRecipe& r, const QString& sel) const {
  // The arrow is a chevron image in the text's tone: light text gets the
  // light chevron, dark text the dark one. "combobox-popup: 0" drops the list
  // below the box instead of laying it over the box and the fields around it.
  const QColor text = color(r.text);
  const QString chevron = text.lightness() > 128 ? QStringLiteral(":/images/chevron_down_light.png")
                                                 : QStringLiteral(":/images/chevron_down_ink.png");
  return QStringLiteral(
             "%1 { background: %2; color: %3; %4 border-radius: %5px; padding: 0px %6px; combobox-popup: 0; }"
             "%1::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: %7px;"
             " background: %8; border: none; border-top-right-radius: %5px; border-bottom-right-radius: %5px; }"
             "%1::drop-down:hover { background: %9; }"
             "%1::down-arrow { image: url(%10); width: %11px; height: %11px; }")
      .arg(sel, hex(r.fill), hex(r.text), border_decl(r.border_width, hex(r.border)))
      .arg(px(r.radius))
      .arg(px(theme::SPACE_4))
      .arg(px(28))
      .arg(hex(r.arrow), hex(r.arrow_hover), chevron)
      .arg(px(16));
}

QString ThemeManager::list_qss(const theme::MenuRecipe& r, const QString& sel) const {
  // Rows name their own colours: a list drawn with the box's text colour
  // (light text of the dark sidebar box) vanished on the light list fill.
  // "outline: 0" drops the focus rectangle; the current row shows the hover
  // fill instead.
  return QStringLiteral(
             "%1 { background: %2; color: %3; border: 1px solid %4; outline: 0; padding: %5px 0px; }"
             "%1::item { min-height: %6px; padding: 0px %7px; border: none; background: transparent; color: %3; }"
             "%1::item:hover, %1::item:selected { background: %8; color: %3; }"
             "%1::item:disabled { color: %9; }")
      .arg(sel, hex(r.list_fill), hex(r.list_text), hex(r.list_border))
      .arg(px(theme::SPACE_2))
      .arg(px(r.list_row_height))
      .arg(px(theme::SPACE_4))
      .arg(hex(r.list_hover), hex(theme::MUTED));
}

void ThemeManager::style_menu(QComboBox* menu, const theme::MenuRecipe& recipe) {
  // The default delegate draws rows as menu entries in the box's own style
  // and ignores the list's row rules; a plain item delegate honours them.
  if (!qobject_cast<QStyledItemDelegate*>(menu->itemDelegate())) menu->setItemDelegate(new QStyledItemDelegate(menu));
  QPointer<QComboBox> guard(menu);
  bind(menu, [this, guard, recipe] {
    if (!guard) return;
    guard->setStyleSheet(menu_qss(recipe, own_selector(guard)));
    guard->setFont(font(recipe.font));
    // An editable box's text field keeps the font it was created with.
    if (QLineEdit* edit = guard->lineEdit()) edit->setFont(font(recipe.font));
    guard->setFixedHeight(px(recipe.height));
    guard->setCursor(Qt::PointingHandCursor);
  });
  style_list(menu->view(), recipe);
  if (decorate_list_window_) decorate_list_window_(menu->view()->window());
  // A typed-into box may suggest names in a popup list of its own.
  if (QLineEdit* edit = menu->lineEdit()) {
    QCompleter* completer = edit->completer();
    if (completer && completer->completionMode() != QCompleter::InlineCompletion) {
      style_list(completer->popup(), recipe);
      if (decorate_list_window_) decorate_list_window_(completer->popup());
    }
  }
}

void ThemeManager::style_list(QAbstractItemView* list, const theme::MenuRecipe& recipe) {
  QPointer<QAbstractItemView> guard(list);
  bind(list, [this, guard, recipe] {
    if (!guard) return;
    guard->setStyleSheet(list_qss(recipe, own_selector(guard)));
    guard->setFont(font(recipe.list_font));
  });
}

void ThemeManager::add_list_shadow(QWidget* list_window) {
  // A suggestion popup is the list itself, with no window around it to hold
  // the edge; it keeps the list's own border.
  if (qobject_cast<QAbstractItemView*>(list_window)) return;
  QPointer<QWidget> guard(list_window);
  bind(list_window, [this, guard] {
    if (!guard) return;
    // Deeper below than beside, like the cards' shadows, which fall downwards.
    guard->setStyleSheet(QStringLiteral("%1 { border: none; border-right: %3px solid %2;"
                                        " border-bottom: %4px solid %2; padding: 0px; }")
                             .arg(own_selector(guard), hex(theme::LIST_SHADOW))
                             .arg(px(2))
                             .arg(px(3)));
  });
}

void ThemeManager::set_list_window_decorator(std::function<void(QWidget*)> decorate) {
  decorate_list_window_ = std::move(decorate);
}

}  // namespace penrova::ui
