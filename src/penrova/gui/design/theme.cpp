/*
 * Turns recipes of colours, sizes and fonts into Qt style sheets and fonts, and keeps styled
 * widgets in step with the appearance and scale. Recipe functions return plain data; a
 * ThemeManager resolves it through hex, color, px and font. The style functions wrap that work in
 * a closure and pass it to bind, which runs it at once and keeps it while its owner lives.
 * set_appearance and set_scale replay the kept closures through restyle_all, in binding order. The
 * bundled fonts must be registered before the first text font is made, because family_for
 * remembers its first answer.
 */
#include "penrova/gui/design/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>

#include "penrova/foundation/numbers.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/style_sheet.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/wheel_guard.h"

namespace penrova::ui {

namespace theme {

// ------------------------------------------------------------------ fonts ---

void load_bundled_fonts() {
  // Makes later calls do nothing. The font database needs a QGuiApplication, so the first call has
  // to come after the application object is built.
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  // Read the installed fonts first: a font registered afterwards takes the
  // place of an installed copy of the same face, so the bundled files are the
  // ones drawn. Registered before, they would lose to whatever the system has
  // (on some systems a compressed web font that is slow to open).
  (void)QFontDatabase::families();
  for (const char* file : {":/fonts/Inter-Regular.otf", ":/fonts/Inter-Bold.otf", ":/fonts/JetBrainsMono-Regular.ttf",
                           ":/fonts/JetBrainsMono-Bold.ttf", ":/fonts/MaterialIcons-Regular.ttf"}) {
    QFontDatabase::addApplicationFont(QString::fromLatin1(file));
  }
}

static bool installed(const QString& family) {
  if (!QGuiApplication::instance()) return false;
  return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

// The text families are looked up once and kept for the life of the process. Asked before the
// application exists or before load_bundled_fonts has run, a family that comes only with the
// bundled files counts as not installed, and the literal fallback name stays chosen.
QString family_for(Face face) {
  switch (face) {
    case Face::icon: return icons::family();
    case Face::mono: {
      static const QString mono = installed(FONT_MONO) ? QString(FONT_MONO) : QStringLiteral("JetBrains Mono");
      return mono;
    }
    case Face::ui:
    default: {
      static const QString ui = installed(FONT_FAMILY) ? QString(FONT_FAMILY) : QStringLiteral("Inter");
      return ui;
    }
  }
}

QFont make_font(const FontSpec& spec, double scale) {
  QFont font;
  if (spec.face == Face::icon) {
    font.setFamilies({family_for(Face::icon)});
  } else {
    // The icon family comes second, so a character the text face lacks can be drawn from the icon
    // font within the same string.
    font.setFamilies({family_for(spec.face), icons::family()});
  }
  // Text never shrinks below MIN_TEXT_PX, whatever the scale. Icons may go down to 1 px, which
  // keeps the pixel size above zero as Qt requires: size 9 at scale 0.05 rounds to 0 and is raised
  // to 1.
  const int floor = spec.face == Face::icon ? 1 : MIN_TEXT_PX;
  font.setPixelSize(std::max(floor, static_cast<int>(std::lround(spec.size * scale))));
  font.setBold(spec.bold);
  return font;
}

// ---------------------------------------------------------------- recipes ---

ButtonRecipe btn_primary(int height) {
  // The values are matched to the recipe's fields by position, so a field added or moved in
  // ButtonRecipe shifts every recipe below. A width of 0 means the button keeps its natural width
  // and gets side padding in button_qss. The border colour is still given at border width 0, but
  // then it is not drawn.
  return {PRIMARY,
          PRIMARY_HOVER,
          ON_PRIMARY,
          height,
          0,
          RADIUS_SM,
          height >= CONTROL_LG ? font_button_large() : font_button(),
          0,
          BORDER};
}
ButtonRecipe btn_secondary(int height) {
  return {SECONDARY, SECONDARY_HOVER, INK, height, 0, RADIUS_SM, font_button(), 1, BORDER};
}
ButtonRecipe btn_tertiary(int height) {
  return {TRANSPARENT, TERTIARY_HOVER, SLATE, height, 0, RADIUS_SM, font_button(), 0, BORDER};
}
ButtonRecipe btn_accent(int height) { return btn_primary(height); }
ButtonRecipe btn_destructive(int height) {
  return {SECONDARY, DANGER_TINT, DANGER, height, 0, RADIUS_SM, font_button(), 1, DANGER_BORDER};
}
ButtonRecipe btn_destructive_solid(int height) {
  return {DANGER_SOLID, DANGER_HOVER, {"#FFFFFF", "#2A0F08"}, height, 0, RADIUS_SM, font_button(), 0, BORDER};
}
ButtonRecipe btn_destructive_quiet(int height) {
  return {TRANSPARENT, DANGER_TINT, DANGER, height, 0, RADIUS_SM, font_button(), 0, BORDER};
}
ButtonRecipe btn_icon(int size) {
  // Width and height are both the given size, which makes the button square. A width above 0 also
  // makes button_qss drop the side padding, leaving the whole square for the icon.
  return {TRANSPARENT, TERTIARY_HOVER, SLATE, size, size, RADIUS_SM, font_body(), 0, BORDER};
}
ButtonRecipe btn_icon_bordered(int size) {
  return {SECONDARY, SECONDARY_HOVER, SLATE, size, size, RADIUS_SM, font_body(), 1, BORDER};
}

EntryRecipe entry_style() { return {}; }
MenuRecipe menu_style() { return {}; }
// Starts from the same defaults that menu_style returns and changes only the edge and the arrow.
// The ThemeManager constructor registers this recipe, menu_style and nav_menu_style up front; a
// further menu recipe belongs in that list too, or its rule arrives late and repolishes the
// widgets already built.
MenuRecipe combo_style() {
  MenuRecipe r;
  r.border_width = 1;
  r.border = BORDER;
  r.arrow = BORDER;
  r.arrow_hover = BORDER_STRONG;
  return r;
}
MenuRecipe nav_menu_style() {
  MenuRecipe r;
  r.height = CONTROL_SM;
  r.fill = NAV_ITEM_HOVER;
  r.arrow = NAV_ITEM_HOVER;
  r.arrow_hover = NAV_ITEM_ACTIVE;
  r.text = NAV_TEXT_ACTIVE;
  return r;
}
CheckboxRecipe checkbox_style() { return {}; }
SegmentedRecipe segmented_style() { return {}; }
ProgressRecipe progress_style() { return {}; }

// ------------------------------------------------------ status and grades ---

const std::vector<NamedPill> STATUS_STYLES = {
    {"neutral", {SURFACE_2, SLATE, BORDER, MUTED}},
    {"info", {INFO_TINT, INFO, INFO_BORDER, PRIMARY}},
    {"progress", {PRIMARY_TINT, INFO, PRIMARY_BORDER, PRIMARY}},
    {"success", {SUCCESS_TINT, SUCCESS, SUCCESS_BORDER, {"#16A34A", "#4ADE80"}}},
    {"warning", {WARNING_TINT, WARNING, WARNING_BORDER, {"#B45309", "#FBBF24"}}},
    {"danger", {DANGER_TINT, DANGER, DANGER_BORDER, DANGER_SOLID}},
};

// Row order matters: grade_tier_colors falls back to index 1, the "mid" row, just as status_style
// falls back to index 0, "neutral". A row inserted ahead of them changes what unknown names get.
const std::vector<NamedPill> GRADE_TIERS = {
    {"high", {{"#DCFCE7", "#0F2C1D"}, {"#166534", "#4ADE80"}, {"#86EFAC", "#1C5334"}, {"#4ADE80", "#4ADE80"}}},
    {"mid", {{"#FEF3C7", "#33240B"}, {"#92400E", "#FBBF24"}, {"#FCD34D", "#5C3F12"}, {"#F59E0B", "#F59E0B"}}},
    {"low", {{"#FDEEE9", "#331812"}, {"#9A3412", "#E07856"}, {"#F3C4B4", "#5E2A1B"}, {"#E07856", "#E07856"}}},
};

// Compares names exactly, case included, and takes the first match. An unknown name gives the
// fallback row instead of an error, so "Success" is shown as neutral. The fallback must be a valid
// index, since it is not checked. The result refers into the table and is not a copy.
static const PillColors& find_pill(const std::vector<NamedPill>& table, std::string_view name, std::size_t fallback) {
  for (const auto& row : table) {
    if (name == row.name) return row.colors;
  }
  return table[fallback].colors;
}

const PillColors& status_style(std::string_view tone) { return find_pill(STATUS_STYLES, tone, 0); }
const PillColors& grade_tier_colors(std::string_view tier) { return find_pill(GRADE_TIERS, tier, 1); }

// Looks the tier up by name, so the strings from tier_name have to equal the names in GRADE_TIERS;
// one that differs would quietly get the "mid" colours.
const PillColors& grade_tier_colors(ScoreTier tier) { return grade_tier_colors(tier_name(tier)); }

// Without a percent the label stands alone, with no separator. With one, "B" and 84.0 give "B ·
// 84%".
QString grade_badge_text(const QString& label, std::optional<double> percent) {
  if (!percent) return label;
  return label + QStringLiteral(" \u00B7 ") + QString::number(round_half_even(*percent)) + QStringLiteral("%");
}

}  // namespace theme

// ----------------------------------------------------------- ThemeManager ---

namespace {

// The desktop's own preference, read once before this process repaints the
// application palette with its own colours.
bool system_prefers_dark() {
  // A window colour with lightness under 128 of 255 counts as dark: #202020 has 32 and is dark,
  // white has 255 and is light. The answer is kept for the whole run, so a later change of the
  // desktop's theme is not noticed, and a first call without an application settles on light.
  static const bool dark = [] {
    if (!QGuiApplication::instance()) return false;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
  }();
  return dark;
}

// Ids start at 1 and are not reused within the process, so two widgets cannot share a selector.
// The counter is a plain static, meant for the GUI thread alone.
int next_style_id() {
  static int id = 0;
  return ++id;
}

// Every live manager, for the application's style sheet: a window's manager,
// the fallback one, and those tests build.
std::vector<ThemeManager*>& live_managers() {
  // A static inside the function is built on first use, so the list is ready however early the
  // first manager is constructed.
  static std::vector<ThemeManager*> managers;
  return managers;
}

}  // namespace

namespace style_sheet {

// Gives the widget a numbered property on first use and returns a selector that matches it alone,
// for example *[pv_style="3"]. Rules written with it do not spill onto child widgets, as bare
// declarations in a widget's sheet would. Later restyles find the stored id and get the same
// selector back.
QString own_selector(QWidget* widget) {
  QVariant id = widget->property("pv_style");
  if (!id.isValid()) {
    id = next_style_id();
    widget->setProperty("pv_style", id);
  }
  return QStringLiteral("*[pv_style=\"%1\"]").arg(id.toInt());
}

// The width is in device pixels and is not scaled by callers. Zero or less gives an explicit
// "border: none;", which also removes a border the widget would otherwise draw; 1 and "#E5E7EB"
// give "border: 1px solid #E5E7EB;".
QString border_decl(int width_px, const QString& colour) {
  if (width_px <= 0) return QStringLiteral("border: none;");
  return QStringLiteral("border: %1px solid %2;").arg(width_px).arg(colour);
}

}  // namespace style_sheet

using style_sheet::border_decl;
using style_sheet::own_selector;

ThemeManager::ThemeManager(QObject* parent) : QObject(parent) {
  static int serials = 0;
  serial_ = ++serials;
  setObjectName(QStringLiteral("penrova_theme"));
  // Settles dark_ before any rule is built, because hex and color choose between a pair's two
  // colours by it.
  resolve_dark();
  decorate_list_window_ = [this](QWidget* list_window) { add_list_shadow(list_window); };
  // Every drop-down and spin box of every page takes the wheel only with focus.
  WheelGuard::install();
  // Has to come before refresh_application_sheet, which gathers rules only from the managers in
  // this list.
  live_managers().push_back(this);
  // The boxes' rules go in before any widget: a rule added later changes the
  // application's sheet, which repolishes every widget there is and makes
  // every drop-down built so far build its list.
  for (const theme::MenuRecipe& r : {theme::menu_style(), theme::combo_style(), theme::nav_menu_style()})
    add_menu_class(r);
  refresh_application_sheet();
}

ThemeManager::~ThemeManager() {
  // Its rules stay in the application's sheet until the next change: no
  // widget carries its class names any more, and a change repolishes all.
  std::erase(live_managers(), this);
}

// Joins the rules of the live managers in the order they were built and replaces the application's
// whole sheet, so a sheet set there by other code would be lost. Does nothing without a
// QApplication.
void ThemeManager::refresh_application_sheet() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  QString sheet;
  for (const ThemeManager* m : live_managers()) sheet += m->application_rules();
  // Setting a sheet repolishes every widget, even when the text is the same, so an unchanged sheet
  // is left alone.
  if (sheet != app->styleSheet()) app->setStyleSheet(sheet);
}

// Climbs from the widget through its parents and returns the first manager that is a direct child
// of one of them, so the nearest wins. A manager must therefore have the window as its parent, and
// a widget must be parented before it asks. Null, or a chain with no manager, gives the shared
// fallback, which is created on first need and kept until the process ends.
ThemeManager& ThemeManager::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    // Searching direct children only keeps the lookup cheap and avoids picking up a manager that
    // belongs to some widget deeper in the tree.
    if (auto* found = w->findChild<ThemeManager*>(QString(), Qt::FindDirectChildrenOnly)) return *found;
  }
  static ThemeManager* fallback = new ThemeManager();
  return *fallback;
}

void ThemeManager::resolve_dark() {
  switch (appearance_) {
    case Appearance::light: dark_ = false; break;
    case Appearance::dark: dark_ = true; break;
    case Appearance::system:
    default: dark_ = system_prefers_dark(); break;
  }
}

void ThemeManager::set_appearance(Appearance mode) {
  appearance_ = mode;
  resolve_dark();
  restyle_all();
}

void ThemeManager::set_scale(double scale) {
  // Zero, negative and NaN scales all fail the test and become 1.0.
  scale_ = scale > 0 ? scale : 1.0;
  restyle_all();
}

// Halves round away from zero: 22 units at scale 1.25 are 27.5 and become 28. Small values can
// reach 0, as 1 unit does at 0.4, so callers that need a visible size apply their own minimum.
int ThemeManager::px(double units) const { return static_cast<int>(std::lround(units * scale_)); }

QString ThemeManager::hex(const ColorPair& pair) const { return QString::fromLatin1(theme::pick(pair, dark_)); }

QColor ThemeManager::color(const ColorPair& pair) const {
  const char* value = theme::pick(pair, dark_);
  // The string_view makes this a comparison of text; comparing the two char pointers directly
  // would depend on where the literals are stored.
  if (std::string_view(value) == theme::TRANSPARENT_VALUE) return QColor(Qt::transparent);
  return QColor(QString::fromLatin1(value));
}

QFont ThemeManager::font(const theme::FontSpec& spec) const { return theme::make_font(spec, scale_); }

// Runs the closure before storing it, so the widget is styled as soon as bind returns. Binding an
// owner again adds to its earlier bindings and replaces none; they run in the order they were
// added, and the last one to set a property wins. The owner must not be null, or the marker object
// would have no parent to delete it.
void ThemeManager::bind(QObject* owner, std::function<void()> restyle) {
  restyle();
  // Each binding gets a marker object of its own, so several bindings on one owner can be told
  // apart and dropped separately.
  auto* binding = new QObject(owner);  // dies with the owner, taking the binding along
  bindings_.push_back({binding, std::move(restyle)});
  connect(binding, &QObject::destroyed, this,
          [this, binding] { std::erase_if(bindings_, [binding](const Binding& b) { return b.owner == binding; }); });
}

// The order is application sheet, palette, bindings, then the changed signal, so listeners to the
// signal find the bound widgets already restyled.
void ThemeManager::restyle_all() {
  refresh_application_sheet();
  // Colours of controls no recipe styles (scroll bars, message boxes, menus).
  if (QApplication::instance() && this == &of(nullptr)) {
    // The fallback manager never repaints the application.
  } else if (QApplication::instance()) {
    // Begins with the current palette so that roles not set below keep their colours. setColor
    // without a group sets the active, inactive and disabled groups alike. The palette belongs to
    // the whole application, so with several windows the manager restyled last decides it.
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Window, color(theme::CANVAS));
    pal.setColor(QPalette::Base, color(theme::SURFACE));
    pal.setColor(QPalette::AlternateBase, color(theme::SURFACE_2));
    pal.setColor(QPalette::Text, color(theme::INK));
    pal.setColor(QPalette::WindowText, color(theme::INK));
    pal.setColor(QPalette::Button, color(theme::SECONDARY));
    pal.setColor(QPalette::ButtonText, color(theme::INK));
    pal.setColor(QPalette::Highlight, color(theme::PRIMARY));
    pal.setColor(QPalette::HighlightedText, color(theme::ON_PRIMARY));
    pal.setColor(QPalette::PlaceholderText, color(theme::MUTED));
    pal.setColor(QPalette::ToolTipBase, color(theme::HARBOR_DEEP));
    pal.setColor(QPalette::ToolTipText, color(theme::ON_DARK));
    QApplication::setPalette(pal);
  }
  // Bindings may add or drop bindings while they run; walk a snapshot and
  // skip any whose owner went away meanwhile.
  std::vector<QPointer<QObject>> owners;
  owners.reserve(bindings_.size());
  // A binding added during the walk is not in this snapshot and need not be, since bind has
  // already run it once with the new values.
  for (const auto& b : bindings_) owners.emplace_back(b.owner);
  for (const auto& owner : owners) {
    if (!owner) continue;
    // Looked up afresh on each turn because a closure that ran earlier may have added or erased
    // entries, which makes iterators into the vector invalid.
    auto it = std::find_if(bindings_.begin(), bindings_.end(), [&](const Binding& b) { return b.owner == owner; });
    if (it == bindings_.end()) continue;
    // Runs a copy: if the closure binds or unbinds something, the vector may move or destroy the
    // stored function while it is still executing.
    auto fn = it->restyle;
    fn();
  }
  emit changed();
}

QString ThemeManager::button_qss(const theme::ButtonRecipe& r, const QString& sel) const {
  const int pad = r.width > 0 ? 0 : px(theme::SPACE_4);
  // Solid means borderless with a visible fill. Such a button falls back to SURFACE_2 when
  // disabled, while transparent and bordered ones keep their own fill.
  const bool solid = r.border_width == 0 && hex(r.fill) != hex(theme::TRANSPARENT);
  // Each arg call fills the lowest-numbered markers still left, so the calls must follow the
  // numbers, not the places in the text. A marker may have two digits: %10 is the tenth value, not
  // %1 followed by a zero.
  return QStringLiteral(
             "%1 { background: %2; color: %3; %4 border-radius: %5px; padding: 0px %6px; text-align: center; }"
             "%1:hover { background: %7; }"
             "%1:pressed { background: %7; }"
             "%1:disabled { color: %8; background: %9; %10 }")
      .arg(sel, hex(r.fill), hex(r.text), border_decl(r.border_width, hex(r.border)))
      .arg(px(r.radius))
      .arg(pad)
      // A disabled solid button drops its fill too: a primary button with only
      // its text greyed still reads as the thing to press. A coloured edge
      // (a red Stop) goes grey for the same reason.
      .arg(hex(r.hover), hex(theme::MUTED), hex(solid ? theme::SURFACE_2 : r.fill),
           r.border_width > 0 ? QStringLiteral("border-color: %1;").arg(hex(theme::BORDER)) : QString());
}

QString ThemeManager::frame_qss(const theme::FrameRecipe& r, const QString& sel) const {
  return QStringLiteral("%1 { background: %2; %3 border-radius: %4px; }")
      .arg(sel, hex(r.fill), border_decl(r.border_width, hex(r.border)))
      .arg(px(r.radius));
}

// The recipe is captured by value, so a temporary may be passed in. The other style functions do
// the same, and hold the widget through a QPointer that turns null when it is deleted.
void ThemeManager::style_button(QAbstractButton* button, const theme::ButtonRecipe& recipe) {
  QPointer<QAbstractButton> guard(button);
  bind(button, [this, guard, recipe] {
    if (!guard) return;
    guard->setStyleSheet(button_qss(recipe, own_selector(guard)));
    guard->setFont(font(recipe.font));
    guard->setFixedHeight(px(recipe.height));
    if (recipe.width > 0) guard->setFixedWidth(px(recipe.width));
    guard->setCursor(Qt::PointingHandCursor);
  });
}

void ThemeManager::style_frame(QFrame* frame, const theme::FrameRecipe& recipe) {
  QPointer<QFrame> guard(frame);
  bind(frame, [this, guard, recipe] {
    if (guard) guard->setStyleSheet(frame_qss(recipe, own_selector(guard)));
  });
}

// Colour goes through the sheet and the size through setFont. For a TextLabel that matters: its
// kept measure depends on the font and not on the colour, so a new scale makes it measure again.
void ThemeManager::style_label(QLabel* label, const ColorPair& text, const theme::FontSpec& spec,
                               const ColorPair& fill) {
  QPointer<QLabel> guard(label);
  bind(label, [this, guard, text, spec, fill] {
    if (!guard) return;
    guard->setStyleSheet(QStringLiteral("%1 { color: %2; background: %3; border: none; }")
                             .arg(own_selector(guard), hex(text), hex(fill)));
    guard->setFont(font(spec));
  });
}

// The border width is taken off the side padding because the border adds its own inset. With 16 px
// of padding and a 2 px border the sheet says 14, and the text still starts 16 px from the outer
// edge. Focus changes only the border's colour, so the text does not move.
static QString entry_qss(const ThemeManager& t, const theme::EntryRecipe& r, const QString& sel) {
  return QStringLiteral(
             "%1 { background: %2; color: %3; %4 border-radius: %5px; padding: 0px %6px;"
             " selection-background-color: %7; selection-color: %8; }"
             "%1:focus { border-color: %9; }"
             "%1:disabled { color: %10; }")
      .arg(sel, t.hex(r.fill), t.hex(r.text), border_decl(r.border_width, t.hex(r.border)))
      .arg(t.px(r.radius))
      .arg(t.px(theme::SPACE_4) - r.border_width)
      .arg(t.hex(theme::PRIMARY), t.hex(theme::ON_PRIMARY), t.hex(theme::FOCUS_RING), t.hex(theme::MUTED));
}

void ThemeManager::style_entry(QLineEdit* entry, const theme::EntryRecipe& recipe) {
  QPointer<QLineEdit> guard(entry);
  bind(entry, [this, guard, recipe] {
    if (!guard) return;
    guard->setStyleSheet(entry_qss(*this, recipe, own_selector(guard)));
    guard->setFont(font(recipe.font));
    guard->setFixedHeight(px(recipe.height));
    // Polishing puts the sheet's own hint colour (the text's, half seen) in
    // the palette: polished first, the recipe's colour stays.
    guard->ensurePolished();
    QPalette pal = guard->palette();
    pal.setColor(QPalette::PlaceholderText, color(recipe.placeholder));
    guard->setPalette(pal);
  });
}

// Takes a QWidget because QTextEdit and QPlainTextEdit share no text-editing base class. Unlike
// style_entry it sets no height, which leaves the layout free to size the box.
void ThemeManager::style_textbox(QWidget* text_edit, const theme::EntryRecipe& recipe) {
  QPointer<QWidget> guard(text_edit);
  bind(text_edit, [this, guard, recipe] {
    if (!guard) return;
    guard->setStyleSheet(QStringLiteral("%1 { background: %2; color: %3; %4 border-radius: %5px; padding: %6px; }")
                             .arg(own_selector(guard), hex(recipe.fill), hex(recipe.text),
                                  border_decl(recipe.border_width, hex(recipe.border)))
                             .arg(px(recipe.radius))
                             .arg(px(theme::SPACE_2)));
    guard->setFont(font(recipe.font));
    guard->ensurePolished();  // as style_entry
    QPalette pal = guard->palette();
    pal.setColor(QPalette::PlaceholderText, color(recipe.placeholder));
    guard->setPalette(pal);
  });
}

// A style sheet's width and height exclude the border, so the edge is subtracted twice to keep the
// outer size at px(box): an 18 px box with a 1 px edge gets a 16 px indicator.
void ThemeManager::style_checkbox(QCheckBox* box, const theme::CheckboxRecipe& r) {
  QPointer<QCheckBox> guard(box);
  bind(box, [this, guard, r] {
    if (!guard) return;
    const QString sel = own_selector(guard);
    guard->setStyleSheet(
        QStringLiteral("%1 { color: %2; spacing: %3px; background: transparent; }"
                       "%1::indicator { width: %4px; height: %4px; border: %5px solid %6; border-radius: %7px;"
                       " background: %8; }"
                       "%1::indicator:hover { border-color: %9; }"
                       "%1::indicator:checked { background: %10; border-color: %10; image: url(%11); }"
                       "%1::indicator:checked:hover { background: %9; border-color: %9; }"
                       "%1:disabled { color: %12; }")
            .arg(sel, hex(r.text))
            .arg(px(theme::SPACE_3))
            .arg(px(r.box) - 2 * r.edge_width)
            .arg(r.edge_width)
            .arg(hex(r.edge))
            .arg(px(r.radius))
            .arg(hex(theme::SURFACE), hex(r.hover), hex(r.checked), QStringLiteral(":/images/check.png"),
                 hex(theme::MUTED)));
    guard->setFont(font(r.font));
    guard->setCursor(Qt::PointingHandCursor);
  });
}

void ThemeManager::style_progress(QProgressBar* bar, const theme::ProgressRecipe& r) {
  QPointer<QProgressBar> guard(bar);
  bind(bar, [this, guard, r] {
    if (!guard) return;
    // The bar stays at least 1 px high at small scales. The radius is held to half the height,
    // because Qt's style sheets do not round a corner whose radius exceeds that: a height of 6
    // allows 3 at most, and a height of 1 gives square ends.
    const int h = std::max(1, px(r.height));
    const int radius = std::min(px(r.radius), h / 2);
    guard->setTextVisible(false);
    guard->setFixedHeight(h);
    guard->setStyleSheet(QStringLiteral("%1 { background: %2; border: none; border-radius: %3px; }"
                                        "%1::chunk { background: %4; border-radius: %3px; }")
                             .arg(own_selector(guard), hex(r.track))
                             .arg(radius)
                             .arg(hex(r.bar)));
  });
}

void ThemeManager::style_segment(QAbstractButton* segment, const theme::SegmentedRecipe& r) {
  QPointer<QAbstractButton> guard(segment);
  segment->setCheckable(true);
  // Every segment keeps an underline's room, so the labels stay level when
  // the choice moves.
  const auto apply_font = [this, guard, r] {
    if (!guard) return;
    theme::FontSpec spec = r.font;
    // Starts from the recipe's font on every call, so bold goes away again when the segment is
    // unchecked. A recipe that is already bold stays bold in both states.
    spec.bold = spec.bold || guard->isChecked();
    guard->setFont(font(spec));
  };
  // The sheet restyles a checked segment by itself, but the weight is set through setFont and has
  // to follow the toggle. The binding below applies it again whenever the theme or the scale
  // changes.
  connect(segment, &QAbstractButton::toggled, segment, apply_font);
  bind(segment, [this, guard, r, apply_font] {
    if (!guard) return;
    guard->setStyleSheet(
        QStringLiteral("%1 { background: %2; color: %3; border: none; border-bottom: %10px solid transparent;"
                       " border-radius: %4px; padding: 0px %5px; }"
                       "%1:hover { background: %6; }"
                       "%1:checked { background: %7; color: %11; border-bottom-color: %12; }"
                       "%1:checked:hover { background: %8; }"
                       "%1:disabled { color: %9; }")
            .arg(own_selector(guard), hex(r.unselected), hex(r.text))
            .arg(std::max(0, px(r.radius) - r.border_width))
            .arg(px(theme::SPACE_4))
            .arg(hex(r.unselected_hover), hex(r.selected), hex(r.selected_hover), hex(r.disabled_text))
            .arg(r.underline_width)
            .arg(hex(r.selected_text), hex(r.selected_underline)));
    apply_font();
    // Leaves the recipe's border width free above and below: 36 px with a 1 px border gives a
    // segment of 34. The radius in the sheet is reduced by the same width.
    guard->setFixedHeight(std::max(1, px(r.height) - 2 * r.border_width));
  });
}

// ---------------------------------------------------------- small widgets ---

namespace {

// A pill frame: fill, edge and a radius of half its height, so it reads as
// RADIUS_FULL without overshooting what the style engine can draw.
void style_pill(ThemeManager& t, QFrame* frame, const theme::PillColors& colors) {
  // Must be bound after the frame's labels and margins. Bindings replay in order, and the height
  // measured here is right only once the fonts and margins have their new scale. A size hint 22 px
  // high gives a radius of 11.
  QPointer<QFrame> guard(frame);
  t.bind(frame, [&t, guard, colors] {
    if (!guard) return;
    guard->adjustSize();
    const int radius = std::max(1, guard->sizeHint().height() / 2);
    guard->setStyleSheet(QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                             .arg(own_selector(guard), t.hex(colors.fill), t.hex(colors.edge))
                             .arg(radius));
  });
}

}  // namespace

QFrame* badge(ThemeManager& t, QWidget* parent, const QString& text, std::string_view tone, bool dot) {
  const theme::PillColors& colors = theme::status_style(tone);
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("badge"));
  // A fixed policy keeps layouts from stretching the pill beyond its text.
  frame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(frame);
  row->setSpacing(0);
  QLabel* dot_label = nullptr;
  if (dot) {
    dot_label = new TextLabel(QStringLiteral("\u25CF"), frame);
    dot_label->setObjectName(QStringLiteral("badge_dot"));
    row->addWidget(dot_label);
    t.style_label(dot_label, colors.dot, theme::FontSpec{theme::Face::ui, 9, false});
  }
  // Capitals are applied once, here; code that later changes this label's text has to convert it
  // itself.
  auto* text_label = new TextLabel(text.toUpper(), frame);
  text_label->setObjectName(QStringLiteral("badge_text"));
  row->addWidget(text_label);
  t.style_label(text_label, colors.text, theme::font_eyebrow());
  QPointer<QHBoxLayout> layout(row);
  t.bind(frame, [&t, layout, dot_label] {
    if (!layout) return;
    layout->setContentsMargins(t.px(theme::SPACE_3), t.px(theme::SPACE_1), t.px(theme::SPACE_3), t.px(theme::SPACE_1));
    // The gap between dot and text is the dot's own right margin, as the row has no spacing. A
    // badge without a dot therefore has no stray gap.
    if (dot_label) dot_label->setContentsMargins(0, 0, t.px(theme::SPACE_2), 0);
  });
  style_pill(t, frame, colors);
  return frame;
}

QFrame* grade_badge(ThemeManager& t, QWidget* parent, const QString& label, std::optional<double> percent) {
  // The tier comes from the unrounded percent. With no percent the badge takes the colours of a
  // score of 0, while its text shows just the label.
  const theme::PillColors& colors = theme::grade_tier_colors(score_tier(percent.value_or(0.0)));
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("grade_badge"));
  frame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(frame);
  auto* text_label = new TextLabel(theme::grade_badge_text(label, percent), frame);
  text_label->setObjectName(QStringLiteral("grade_badge_text"));
  row->addWidget(text_label);
  t.style_label(text_label, colors.text, theme::FontSpec{theme::Face::ui, 11, true});
  QPointer<QHBoxLayout> layout(row);
  t.bind(frame, [&t, layout] {
    if (layout)
      layout->setContentsMargins(t.px(theme::SPACE_3), t.px(theme::SPACE_1), t.px(theme::SPACE_3),
                                 t.px(theme::SPACE_1));
  });
  style_pill(t, frame, colors);
  return frame;
}

// The holder carries the padding and the line inside it carries the colour, so the space around
// the line can scale while the line stays 1 px thick at any scale.
QWidget* divider(ThemeManager& t, QWidget* parent, int pad) {
  auto* holder = new QWidget(parent);
  auto* column = new QVBoxLayout(holder);
  column->setSpacing(0);
  auto* line = new QFrame(holder);
  line->setObjectName(QStringLiteral("divider"));
  column->addWidget(line);
  t.bind(holder, [&t, column, line, pad] {
    column->setContentsMargins(0, t.px(pad), 0, t.px(pad));
    line->setFixedHeight(1);
  });
  t.style_frame(line, theme::FrameRecipe{theme::BORDER_SUBTLE, 0, 0, theme::BORDER});
  return holder;
}

QWidget* vdivider(ThemeManager& t, QWidget* parent, int pad) {
  auto* holder = new QWidget(parent);
  auto* row = new QHBoxLayout(holder);
  row->setSpacing(0);
  auto* line = new QFrame(holder);
  line->setObjectName(QStringLiteral("vdivider"));
  row->addWidget(line, 0, Qt::AlignVCenter);
  // Only the thickness is fixed at 1 px; the length follows the scale, so 22 units become 33 px at
  // 1.5. The line is centred in the row and does not fill its height.
  t.bind(holder, [&t, row, line, pad] {
    row->setContentsMargins(t.px(pad), 0, t.px(pad), 0);
    line->setFixedSize(1, t.px(22));
  });
  t.style_frame(line, theme::FrameRecipe{theme::BORDER, 0, 0, theme::BORDER});
  return holder;
}

}  // namespace penrova::ui
