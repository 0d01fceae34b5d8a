// Design tokens and control recipes: every colour, size, font and control
// style of the application comes from here, so all pages look like one product.
//
// Colours are (light, dark) pairs. Recipes are plain data; ThemeManager turns
// them into Qt style sheets for the current appearance mode and interface
// scale, and restyles every widget bound to it when either changes.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penrova/foundation/json_io.h"
#include "penrova/storage/grade_scale.h"

class QAbstractButton;
class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QEvent;
class QFont;
class QColor;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QTextEdit;
class QWidget;

namespace penrova::ui {

// ---------------------------------------------------------------- colours ---

/// A colour for each appearance mode, as "#RRGGBB" or "transparent".
struct ColorPair {
  const char* light;
  const char* dark;
  constexpr bool operator==(const ColorPair& o) const {
    return std::string_view(light) == o.light && std::string_view(dark) == o.dark;
  }
};

namespace theme {

inline constexpr const char* TRANSPARENT_VALUE = "transparent";
inline constexpr ColorPair TRANSPARENT{TRANSPARENT_VALUE, TRANSPARENT_VALUE};

// Primitive ramps.
inline constexpr const char* INDIGO_50 = "#EEF2FF";
inline constexpr const char* INDIGO_100 = "#E0E7FF";
inline constexpr const char* INDIGO_200 = "#C7D2FE";
inline constexpr const char* INDIGO_300 = "#A5B4FC";
inline constexpr const char* INDIGO_400 = "#818CF8";
inline constexpr const char* INDIGO_500 = "#6366F1";
inline constexpr const char* INDIGO_600 = "#4F46E5";
inline constexpr const char* INDIGO_700 = "#4338CA";
inline constexpr const char* INDIGO_800 = "#3730A3";
inline constexpr const char* N_0 = "#FFFFFF";
inline constexpr const char* N_50 = "#F9FAFB";
inline constexpr const char* N_100 = "#F3F4F6";
inline constexpr const char* N_200 = "#E5E7EB";
inline constexpr const char* N_300 = "#D1D5DB";
inline constexpr const char* N_400 = "#9CA3AF";
inline constexpr const char* N_500 = "#6B7280";
inline constexpr const char* N_600 = "#4B5563";
inline constexpr const char* N_700 = "#374151";
inline constexpr const char* N_800 = "#1F2937";
inline constexpr const char* N_900 = "#111827";
inline constexpr const char* N_950 = "#0B1120";
inline constexpr const char* SUCCESS_50 = "#DCFCE7";
inline constexpr const char* SUCCESS_200 = "#86EFAC";
inline constexpr const char* SUCCESS_600 = "#16A34A";
inline constexpr const char* SUCCESS_700 = "#166534";
inline constexpr const char* WARNING_50 = "#FEF3C7";
inline constexpr const char* WARNING_200 = "#FCD34D";
inline constexpr const char* WARNING_600 = "#B45309";
inline constexpr const char* WARNING_700 = "#92400E";
inline constexpr const char* DANGER_50 = "#FDEEE9";
inline constexpr const char* DANGER_200 = "#F3C4B4";
inline constexpr const char* DANGER_500 = "#E07856";
inline constexpr const char* DANGER_600 = "#C2410C";
inline constexpr const char* DANGER_700 = "#9A3412";

/// A tier or tone as (fill, text/ink, edge, dot).
struct PillColors {
  ColorPair fill, text, edge, dot;
};

/// A primitive tier ramp (single colours).
struct TierRamp {
  const char* fill;
  const char* edge;
  const char* ink;
  const char* dot;
};
inline constexpr TierRamp TIER_HIGH{"#DCFCE7", "#86EFAC", "#166534", "#4ADE80"};
inline constexpr TierRamp TIER_MID{"#FEF3C7", "#FCD34D", "#92400E", "#F59E0B"};
inline constexpr TierRamp TIER_LOW{"#FDEEE9", "#F3C4B4", "#9A3412", "#E07856"};

// Colour tokens (light, dark).
inline constexpr ColorPair CANVAS{"#F9FAFB", "#111827"};
inline constexpr ColorPair SURFACE{"#FFFFFF", "#1F2937"};
inline constexpr ColorPair SURFACE_2{"#F9FAFB", "#182130"};
inline constexpr ColorPair SURFACE_RAISED{"#FFFFFF", "#232F3F"};
inline constexpr ColorPair BORDER{"#E5E7EB", "#374151"};
inline constexpr ColorPair BORDER_STRONG{"#D1D5DB", "#4B5563"};
inline constexpr ColorPair BORDER_SUBTLE{"#F3F4F6", "#2A3546"};
/// The edge an open drop-down list casts on the surface under it.
inline constexpr ColorPair LIST_SHADOW{"#CBD0D8", "#070B14"};
inline constexpr ColorPair INK{"#1F2937", "#F3F4F6"};
// Secondary and hint text (captions, placeholders, disabled controls): both
// read at 4.5:1 or more on every surface and tint, in both modes.
inline constexpr ColorPair SLATE{"#4B5563", "#B4BAC4"};
inline constexpr ColorPair MUTED{"#646D7B", "#949BA8"};
inline constexpr ColorPair ON_DARK{"#FFFFFF", "#FFFFFF"};
inline constexpr ColorPair HARBOR_DEEP{"#111827", "#0B1120"};
inline constexpr ColorPair NAV_ITEM_HOVER{"#1A2334", "#161F2E"};
inline constexpr ColorPair NAV_ITEM_ACTIVE{"#1F2937", "#1F2937"};
inline constexpr ColorPair NAV_TEXT{"#9CA3AF", "#9CA3AF"};
inline constexpr ColorPair NAV_TEXT_ACTIVE{"#F3F4F6", "#F3F4F6"};
inline constexpr ColorPair NAV_SECTION{"#6B7280", "#6B7280"};
inline constexpr ColorPair NAV_BORDER{"#1F2937", "#1F2937"};
inline constexpr ColorPair NAV_MARKER{"#4F46E5", "#818CF8"};
inline constexpr ColorPair PRIMARY{"#4F46E5", "#4F46E5"};
inline constexpr ColorPair PRIMARY_HOVER{"#4338CA", "#6366F1"};
inline constexpr ColorPair PRIMARY_TINT{"#EEF2FF", "#1E2547"};
inline constexpr ColorPair PRIMARY_BORDER{"#C7D2FE", "#3A4374"};
inline constexpr ColorPair PRIMARY_TEXT{"#4338CA", "#818CF8"};
inline constexpr ColorPair ON_PRIMARY{"#FFFFFF", "#FFFFFF"};
inline constexpr ColorPair FOCUS_RING{"#4F46E5", "#818CF8"};
inline constexpr ColorPair SECONDARY{"#FFFFFF", "#232F3F"};
inline constexpr ColorPair SECONDARY_HOVER{"#F9FAFB", "#2B3849"};
inline constexpr ColorPair TERTIARY_HOVER{"#F3F4F6", "#232F3F"};
inline constexpr ColorPair SUCCESS{"#166534", "#4ADE80"};
inline constexpr ColorPair SUCCESS_TINT{"#DCFCE7", "#0F2C1D"};
inline constexpr ColorPair SUCCESS_BORDER{"#86EFAC", "#1C5334"};
inline constexpr ColorPair WARNING{"#92400E", "#FBBF24"};
inline constexpr ColorPair WARNING_TINT{"#FEF3C7", "#33240B"};
inline constexpr ColorPair WARNING_BORDER{"#FCD34D", "#5C3F12"};
inline constexpr ColorPair DANGER{"#9A3412", "#E07856"};
inline constexpr ColorPair DANGER_HOVER{"#C2410C", "#EC9075"};
inline constexpr ColorPair DANGER_SOLID{"#E07856", "#E07856"};
inline constexpr ColorPair DANGER_TINT{"#FDEEE9", "#331812"};
inline constexpr ColorPair DANGER_BORDER{"#F3C4B4", "#5E2A1B"};
inline constexpr ColorPair INFO{"#4338CA", "#818CF8"};
inline constexpr ColorPair INFO_TINT{"#EEF2FF", "#1E2547"};
inline constexpr ColorPair INFO_BORDER{"#C7D2FE", "#3A4374"};

// The hover and current row of a drop-down list: TERTIARY_HOVER in light
// mode; in dark mode TERTIARY_HOVER equals the list's own fill, so the next
// step up the surface ramp.
inline constexpr ColorPair LIST_HOVER{"#F3F4F6", "#2B3849"};

// Older names of the accent, used by some pages; equal to it exactly.
inline constexpr ColorPair AMBER = PRIMARY;
inline constexpr ColorPair HARBOR = PRIMARY;
inline constexpr ColorPair AMBER_HOVER = PRIMARY_HOVER;
inline constexpr ColorPair HARBOR_HOVER = PRIMARY_HOVER;
inline constexpr ColorPair AMBER_TINT = PRIMARY_TINT;
inline constexpr ColorPair HARBOR_TINT = PRIMARY_TINT;
inline constexpr ColorPair ON_AMBER = ON_PRIMARY;
inline constexpr ColorPair ON_HARBOR = ON_PRIMARY;

// ------------------------------------------------------------------ sizes ---
// All in interface units; ThemeManager::px multiplies by the scale.

inline constexpr int SPACE_0 = 0, SPACE_1 = 2, SPACE_2 = 4, SPACE_3 = 8, SPACE_4 = 12, SPACE_5 = 16, SPACE_6 = 20,
                     SPACE_7 = 24, SPACE_8 = 32, SPACE_9 = 40, SPACE_10 = 48;
inline constexpr int SPACE_PAGE = 32, SPACE_CARD = 20, SPACE_CARD_GAP = 20, SPACE_GROUP = 12, SPACE_TIGHT = 8,
                     SPACE_HAIR = 4;
inline constexpr int RADIUS_XS = 6, RADIUS_SM = 8, RADIUS_MD = 10, RADIUS_LG = 12, RADIUS_XL = 16, RADIUS_FULL = 999;
inline constexpr int CONTROL_SM = 32, CONTROL_MD = 40, CONTROL_LG = 44, ICON_BUTTON = 36;

// ------------------------------------------------------------------ fonts ---

/// The nominal faces. On a machine without them the bundled Inter and
/// JetBrains Mono stand in (see ui_font_family / mono_font_family).
inline constexpr const char* FONT_FAMILY = "Segoe UI";
inline constexpr const char* FONT_MONO = "Consolas";

enum class Face { ui, mono, icon };

/// A font in interface units; ThemeManager::font scales it to pixels.
struct FontSpec {
  Face face = Face::ui;
  int size = 14;
  bool bold = false;
  constexpr bool operator==(const FontSpec&) const = default;
};

constexpr FontSpec font_display() { return {Face::ui, 30, true}; }
constexpr FontSpec font_page_title() { return {Face::ui, 22, true}; }
constexpr FontSpec font_section() { return {Face::ui, 16, true}; }
constexpr FontSpec font_subsection() { return {Face::ui, 14, true}; }
constexpr FontSpec font_body() { return {Face::ui, 14, false}; }
constexpr FontSpec font_body_bold() { return {Face::ui, 14, true}; }
constexpr FontSpec font_caption() { return {Face::ui, 12, false}; }
constexpr FontSpec font_label() { return font_caption(); }
constexpr FontSpec font_eyebrow() { return {Face::ui, 11, true}; }
constexpr FontSpec font_button() { return {Face::ui, 14, true}; }
constexpr FontSpec font_button_large() { return {Face::ui, 14, true}; }
constexpr FontSpec font_metric() { return {Face::mono, 27, true}; }
constexpr FontSpec font_mono() { return {Face::mono, 13, false}; }
constexpr FontSpec font_mono_bold() { return {Face::mono, 13, true}; }

/// Registers the bundled fonts (Qt resources :/fonts/...) once per process.
/// Needs a running QGuiApplication.
void load_bundled_fonts();

/// The family really used for each face: "Segoe UI" / "Consolas" when
/// installed, otherwise the bundled "Inter" / "JetBrains Mono"; the icon face
/// is icons::family().
QString family_for(Face face);

/// The font at `scale`; its pixel size is the recipe's size times the scale.
/// Text faces fall back to the icon font, so a glyph written into a label's
/// text renders in the label's own font and colour.
/// Text is never drawn below MIN_TEXT_PX, however small the scale.
inline constexpr int MIN_TEXT_PX = 9;
QFont make_font(const FontSpec& spec, double scale = 1.0);

// -------------------------------------------------------------- elevation ---

struct FrameRecipe {
  ColorPair fill = CANVAS;
  int radius = 0;
  int border_width = 0;
  ColorPair border = BORDER;
};

constexpr FrameRecipe level_0(int radius = 0) { return {CANVAS, radius, 0, BORDER}; }
constexpr FrameRecipe level_1(int radius = RADIUS_LG) { return {SURFACE, radius, 1, BORDER}; }
constexpr FrameRecipe level_1_inset(int radius = RADIUS_MD) { return {SURFACE_2, radius, 1, BORDER}; }
constexpr FrameRecipe level_2(int radius = RADIUS_XL) { return {SURFACE_RAISED, radius, 1, BORDER_STRONG}; }

// ---------------------------------------------------------------- buttons ---

struct ButtonRecipe {
  ColorPair fill;
  ColorPair hover;
  ColorPair text;
  int height = CONTROL_MD;
  int width = 0;  // 0: as wide as its text
  int radius = RADIUS_SM;
  FontSpec font = font_button();
  int border_width = 0;
  ColorPair border = BORDER;
};

ButtonRecipe btn_primary(int height = CONTROL_MD);
ButtonRecipe btn_secondary(int height = CONTROL_MD);
ButtonRecipe btn_tertiary(int height = CONTROL_SM);
ButtonRecipe btn_accent(int height = CONTROL_MD);
ButtonRecipe btn_destructive(int height = CONTROL_MD);
ButtonRecipe btn_destructive_solid(int height = CONTROL_MD);
ButtonRecipe btn_destructive_quiet(int height = CONTROL_SM);
ButtonRecipe btn_icon(int size = ICON_BUTTON);
ButtonRecipe btn_icon_bordered(int size = ICON_BUTTON);

// --------------------------------------------------------- other controls ---

struct EntryRecipe {
  int height = CONTROL_MD;
  int radius = RADIUS_SM;
  int border_width = 1;
  ColorPair border = BORDER;
  ColorPair fill = SURFACE;
  ColorPair text = INK;
  ColorPair placeholder = MUTED;
  FontSpec font = font_body();
};
EntryRecipe entry_style();

struct MenuRecipe {
  int height = CONTROL_MD;
  int radius = RADIUS_SM;
  int border_width = 0;
  ColorPair border = BORDER;
  ColorPair fill = SURFACE;
  ColorPair arrow = SURFACE;
  ColorPair arrow_hover = SECONDARY_HOVER;
  ColorPair text = INK;
  FontSpec font = font_body();
  ColorPair list_fill = SURFACE_RAISED;
  ColorPair list_text = INK;
  ColorPair list_hover = LIST_HOVER;
  FontSpec list_font = font_body();
  // Every drop-down list, whatever its box looks like, shares these.
  ColorPair list_border = BORDER_STRONG;
  int list_row_height = CONTROL_SM;
  bool operator==(const MenuRecipe&) const = default;
};
MenuRecipe menu_style();
MenuRecipe combo_style();
/// The sidebar's drop-down: light text on the dark navigation column.
MenuRecipe nav_menu_style();

struct CheckboxRecipe {
  ColorPair checked = PRIMARY;
  ColorPair hover = PRIMARY_HOVER;
  ColorPair text = INK;
  FontSpec font = font_body();
  ColorPair edge = BORDER_STRONG;
  int edge_width = 2;
  int radius = RADIUS_XS;
  int box = 18;
};
CheckboxRecipe checkbox_style();

struct SegmentedRecipe {
  int height = CONTROL_MD;
  int radius = RADIUS_SM;
  ColorPair track = SURFACE_2;
  ColorPair selected = SURFACE;
  ColorPair selected_hover = SURFACE;
  ColorPair unselected = SURFACE_2;
  ColorPair unselected_hover = TERTIARY_HOVER;
  ColorPair text = INK;
  ColorPair disabled_text = MUTED;
  int border_width = 2;
  FontSpec font = font_body();
  // The chosen segment must read as chosen at a glance, not only by its
  // slightly lighter fill: bold accent text over an accent underline.
  ColorPair selected_text = PRIMARY_TEXT;
  ColorPair selected_underline = PRIMARY;
  int underline_width = 2;
};
SegmentedRecipe segmented_style();

struct ProgressRecipe {
  int height = 4;
  int radius = RADIUS_FULL;
  ColorPair track = BORDER;
  ColorPair bar = PRIMARY;
};
ProgressRecipe progress_style();

// ------------------------------------------------------ status and grades ---

struct NamedPill {
  const char* name;
  PillColors colors;
};

/// Queue and job status tones: neutral, info, progress, success, warning, danger.
extern const std::vector<NamedPill> STATUS_STYLES;
/// Grade tiers: high, mid, low.
extern const std::vector<NamedPill> GRADE_TIERS;

/// The colours of a tone; an unknown tone gives neutral.
const PillColors& status_style(std::string_view tone);
/// The colours of a tier (named as tier_name gives it); an unknown tier gives mid.
const PillColors& grade_tier_colors(std::string_view tier);
const PillColors& grade_tier_colors(ScoreTier tier);

/// "{label} · {percent}%" with the percentage rounded half to even, or the
/// label alone without a percentage.
QString grade_badge_text(const QString& label, std::optional<double> percent);

/// "#RRGGBB" / "transparent" of a pair in one mode.
inline const char* pick(const ColorPair& pair, bool dark) { return dark ? pair.dark : pair.light; }

}  // namespace theme

// ----------------------------------------------------------- ThemeManager ---

enum class Appearance { system, light, dark };

/// The one place styles are applied. Holds the appearance mode and the
/// interface scale; every widget styled through it (directly or with bind)
/// is restyled when either changes. Owned by the main window; widgets find
/// it with ThemeManager::of().
class ThemeManager : public QObject {
  Q_OBJECT

 public:
  explicit ThemeManager(QObject* parent = nullptr);
  ~ThemeManager() override;

  /// The manager of the window `widget` lives in (walking up the parents), or
  /// a process-wide light manager at scale 1.0 when there is none.
  static ThemeManager& of(const QWidget* widget);

  Appearance appearance() const { return appearance_; }
  void set_appearance(Appearance mode);
  bool is_dark() const { return dark_; }

  double scale() const { return scale_; }
  void set_scale(double scale);

  /// Interface units to device-independent pixels at the current scale.
  int px(double units) const;

  /// The current mode's value of a pair.
  QString hex(const ColorPair& pair) const;
  QColor color(const ColorPair& pair) const;
  QFont font(const theme::FontSpec& spec) const;

  /// Runs `restyle` now and after every change of mode or scale, for as long
  /// as `owner` lives. The hook for anything recipes do not cover (layout
  /// margins, fixed sizes, custom painting).
  void bind(QObject* owner, std::function<void()> restyle);

  // Recipe appliers: style the widget now and on every change.
  void style_button(QAbstractButton* button, const theme::ButtonRecipe& recipe);
  void style_frame(QFrame* frame, const theme::FrameRecipe& recipe);
  void style_label(QLabel* label, const ColorPair& text, const theme::FontSpec& font,
                   const ColorPair& fill = theme::TRANSPARENT);
  void style_entry(QLineEdit* entry, const theme::EntryRecipe& recipe = theme::entry_style());
  void style_textbox(QWidget* text_edit, const theme::EntryRecipe& recipe = theme::entry_style());
  /// A drop-down: its box from the recipe, its list as every other list. The
  /// box is drawn by a rule of the application's style sheet (one per recipe);
  /// its list and the list's window are built and styled when first needed
  /// (opened, or reached through view()), not here.
  void style_menu(QComboBox* menu, const theme::MenuRecipe& recipe = theme::menu_style());
  /// The one look of a drop-down list (also a completer's popup list): list
  /// fill and text, a 1-pixel edge, equal rows, the hover fill on the current
  /// row and no focus rectangle.
  void style_list(QAbstractItemView* list, const theme::MenuRecipe& recipe = theme::menu_style());
  /// Called with the window of every drop-down list styled from now on; the
  /// place a drop shadow gets added to the lists. By default
  /// add_list_shadow, when the list is first needed; a decorator set here sees
  /// each list window as its drop-down is styled (which builds the window
  /// then). Empty: none.
  void set_list_window_decorator(std::function<void(QWidget* list_window)> decorate);
  /// The open list's shadow: a list window cannot be see-through on every
  /// desktop, so the shadow is drawn inside it, an edge in LIST_SHADOW below
  /// and to the right of the list's 1-pixel border.
  void add_list_shadow(QWidget* list_window);
  void style_checkbox(QCheckBox* box, const theme::CheckboxRecipe& recipe = theme::checkbox_style());
  void style_progress(QProgressBar* bar, const theme::ProgressRecipe& recipe = theme::progress_style());
  /// A group of checkable buttons drawn as one segmented control.
  void style_segment(QAbstractButton* segment, const theme::SegmentedRecipe& recipe = theme::segmented_style());

  /// The rules this manager puts into the application's style sheet (the
  /// drop-down boxes of every recipe used so far), in the current mode and scale.
  QString application_rules() const;

  /// Style sheets of the recipes in the current mode and scale (the selector
  /// is the given one, so several widgets can share a sheet).
  QString button_qss(const theme::ButtonRecipe& r, const QString& selector) const;
  QString frame_qss(const theme::FrameRecipe& r, const QString& selector) const;
  QString menu_qss(const theme::MenuRecipe& r, const QString& selector) const;
  QString list_qss(const theme::MenuRecipe& r, const QString& selector) const;

 signals:
  /// Emitted after every change of mode or scale, once all bound widgets
  /// have been restyled.
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void restyle_all();
  void resolve_dark();
  /// The class name (the value of the "pv_menu" property) of a box recipe,
  /// adding its rule to the application's style sheet the first time.
  QString menu_class(const theme::MenuRecipe& recipe);
  /// Names a new box recipe, without touching the style sheet.
  QString add_menu_class(const theme::MenuRecipe& recipe);
  /// Sets the application's style sheet to the rules of every live manager.
  static void refresh_application_sheet();
  /// Styles a drop-down's list and the list's window once Qt has built them.
  void style_open_list(QComboBox* menu, QAbstractItemView* list);

  struct MenuClass {
    theme::MenuRecipe recipe;  // only its box's colours and corners tell classes apart
    QString name;
  };

  struct Binding {
    QObject* owner;
    std::function<void()> restyle;
  };
  Appearance appearance_ = Appearance::system;
  bool dark_ = false;
  double scale_ = 1.0;
  std::vector<Binding> bindings_;
  std::function<void(QWidget*)> decorate_list_window_;
  bool custom_decorator_ = false;
  int serial_ = 0;  // tells this manager's menu classes from another's
  std::vector<MenuClass> menu_classes_;
  std::vector<theme::MenuRecipe> list_recipes_;  // a drop-down's "pv_list" property indexes this
  QObject* quiet_font_ = nullptr;                // the box whose FontChange is kept from Qt
};

// ---------------------------------------------------------- small widgets ---

/// A pill: fill, full radius and a 1-pixel edge in the tone's colours, with an
/// optional "●" and the text in upper case.
QFrame* badge(ThemeManager& theme, QWidget* parent, const QString& text, std::string_view tone = "neutral",
              bool dot = true);
/// A grade pill in the tier's colours (an absent percentage draws the low tier).
QFrame* grade_badge(ThemeManager& theme, QWidget* parent, const QString& label,
                    std::optional<double> percent = std::nullopt);
/// A 1-pixel horizontal line in BORDER_SUBTLE with `pad` above and below.
QWidget* divider(ThemeManager& theme, QWidget* parent, int pad = theme::SPACE_4);
/// A 1 x 22 vertical line in BORDER with `pad` on both sides.
QWidget* vdivider(ThemeManager& theme, QWidget* parent, int pad = theme::SPACE_5);

}  // namespace penrova::ui
