// Drop-downs and their lists: the box from its recipe, every list alike.
#include <QAbstractItemView>
#include <QChildEvent>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>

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

namespace {

// Two recipes whose boxes draw alike share one rule of the application's sheet.
bool same_box(const theme::MenuRecipe& a, const theme::MenuRecipe& b) {
  return a.fill == b.fill && a.text == b.text && a.border_width == b.border_width && a.border == b.border &&
         a.radius == b.radius && a.arrow == b.arrow && a.arrow_hover == b.arrow_hover;
}

const char* const MENU_CLASS = "pv_menu";
const char* const LIST_RECIPE = "pv_list";
const char* const LIST_STYLED = "pv_list_styled";

}  // namespace

QString ThemeManager::menu_class(const theme::MenuRecipe& recipe) {
  for (const MenuClass& c : menu_classes_) {
    if (same_box(c.recipe, recipe)) return c.name;
  }
  const QString name = add_menu_class(recipe);
  refresh_application_sheet();
  return name;
}

QString ThemeManager::add_menu_class(const theme::MenuRecipe& recipe) {
  menu_classes_.push_back({recipe, QStringLiteral("t%1m%2").arg(serial_).arg(menu_classes_.size())});
  return menu_classes_.back().name;
}

QString ThemeManager::application_rules() const {
  QString rules;
  for (const MenuClass& c : menu_classes_) {
    rules += menu_qss(c.recipe, QStringLiteral("QComboBox[%1=\"%2\"]").arg(QLatin1String(MENU_CLASS), c.name));
  }
  return rules;
}

void ThemeManager::style_menu(QComboBox* menu, const theme::MenuRecipe& recipe) {
  // The box takes its rule from the application's sheet: a sheet of its own
  // would make Qt build the list's window at once, for every drop-down of
  // every page, most of which are never opened.
  menu->setProperty(MENU_CLASS, menu_class(recipe));
  auto known = std::find(list_recipes_.begin(), list_recipes_.end(), recipe);
  if (known == list_recipes_.end()) known = list_recipes_.insert(list_recipes_.end(), recipe);
  menu->setProperty(LIST_RECIPE, static_cast<int>(known - list_recipes_.begin()));
  // Rules are looked up once per widget and kept: a box asked about its style
  // before it had its class (made editable, say) would keep the rules it
  // matched then.
  menu->style()->unpolish(menu);
  if (menu->testAttribute(Qt::WA_WState_Polished)) menu->style()->polish(menu);
  QAbstractItemView* built = menu->findChild<QAbstractItemView*>();
  if (built) {
    // Built before the box had its rule, the list may draw its rows as menu
    // entries in the box's own style, which ignores the list's row rules; a
    // plain item delegate honours them. (A list Qt builds later gets the
    // right one by itself.)
    if (!qobject_cast<QStyledItemDelegate*>(menu->itemDelegate())) menu->setItemDelegate(new QStyledItemDelegate(menu));
    style_open_list(menu, built);
  } else {
    // Qt builds the list when it is first needed; the filter styles it then.
    menu->installEventFilter(this);
  }
  QPointer<QComboBox> guard(menu);
  bool first = true;
  bind(menu, [this, guard, recipe, first]() mutable {
    if (!guard) return;
    // A box hears of its first font by building its list to pass the font
    // on; a list built later takes the box's font when it is made.
    if (first && !guard->property(LIST_STYLED).toBool()) quiet_font_ = guard;
    first = false;
    guard->setFont(font(recipe.font));
    if (quiet_font_) guard->updateGeometry();
    quiet_font_ = nullptr;
    // An editable box's text field keeps the font it was created with.
    if (QLineEdit* edit = guard->lineEdit()) edit->setFont(font(recipe.font));
    guard->setFixedHeight(px(recipe.height));
    guard->setCursor(Qt::PointingHandCursor);
  });
  // A typed-into box may suggest names in a popup list of its own, which
  // exists already: it is styled now.
  if (QLineEdit* edit = menu->lineEdit()) {
    QCompleter* completer = edit->completer();
    if (completer && completer->completionMode() != QCompleter::InlineCompletion) {
      (void)menu->view();  // the box's own list, so both look alike from the start
      style_list(completer->popup(), recipe);
      if (decorate_list_window_) decorate_list_window_(completer->popup());
    }
  }
  // A decorator of one's own is promised every list window as it is styled.
  if (custom_decorator_) (void)menu->view();
}

void ThemeManager::style_open_list(QComboBox* menu, QAbstractItemView* list) {
  if (menu->property(LIST_STYLED).toBool()) return;
  menu->setProperty(LIST_STYLED, true);
  menu->removeEventFilter(this);
  const int index = menu->property(LIST_RECIPE).toInt();
  const theme::MenuRecipe recipe =
      index >= 0 && index < static_cast<int>(list_recipes_.size()) ? list_recipes_[index] : theme::menu_style();
  style_list(list, recipe);
  if (decorate_list_window_) decorate_list_window_(list->window());
}

bool ThemeManager::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FontChange:
      // The box's first font, set before its list exists (see style_menu).
      return watched == quiet_font_;
    case QEvent::ChildAdded: {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (!child->isWidgetType()) break;
      if (qobject_cast<QComboBox*>(watched)) {
        // Maybe the list's window, still being built: it takes the list next.
        child->installEventFilter(this);
      } else if (qobject_cast<QAbstractItemView*>(child) && qobject_cast<QComboBox*>(watched->parent())) {
        watched->removeEventFilter(this);
        child->installEventFilter(this);
      }
      break;
    }
    case QEvent::ParentChange: {
      // The list has moved into its window; the box's popup is not shown
      // yet and its size not yet worked out, so the styles count for both.
      auto* list = qobject_cast<QAbstractItemView*>(watched);
      if (!list) break;
      list->removeEventFilter(this);
      QWidget* window = list->parentWidget();
      if (auto* menu = window ? qobject_cast<QComboBox*>(window->parentWidget()) : nullptr) style_open_list(menu, list);
      break;
    }
    default: break;
  }
  return QObject::eventFilter(watched, event);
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
  custom_decorator_ = true;
}

}  // namespace penrova::ui
