// Every text style drawn on the surfaces it sits on, read back from the
// screen in both modes: at least 4.5:1 (captions, hints and disabled buttons
// included), and text never drawn smaller than 9 px at any scale the window
// picks for itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "gui/support/pixels.h"
#include "penrova/gui/design/theme.h"
#include "penrova/shell/ui_scale.h"

namespace penrova::ui {
namespace {

using testing::hex;
using testing::text_contrast;

struct Surface {
  const char* name;
  ColorPair color;
};

struct TextStyle {
  const char* name;
  ColorPair color;
};

// A window filled with `fill`, themed in `mode` at the 1366 x 768 default scale.
ThemeManager& themed_window(QWidget& window, Appearance mode, const ColorPair& fill) {
  ThemeManager& theme = *new ThemeManager(&window);  // owned by the window
  // Has to come before the palette is filled: theme.color(fill) is resolved once for the current
  // mode, and a later switch would leave the window in the old colour.
  theme.set_appearance(mode);
  theme.set_scale(0.71);
  window.setAutoFillBackground(true);
  QPalette pal = window.palette();
  pal.setColor(QPalette::Window, theme.color(fill));
  window.setPalette(pal);
  return theme;
}

// Shows the widget and waits before grabbing, so the layout has run and the geometry the callers
// read fits the picture. The wait is an EXPECT because a function with a return value cannot hold
// an ASSERT.
QImage grab(QWidget* w) {
  w->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
  QApplication::processEvents();
  return w->grab().toImage();
}

// Goes through 4 surfaces, 3 text colours and 2 modes, 24 windows in all, each with a fresh theme
// so that nothing carries over from the one before.
TEST(TextContrast, EveryTextStyleReadsOnEverySurfaceInBothModes) {
  const std::vector<Surface> surfaces = {{"surface", theme::SURFACE},
                                         {"canvas", theme::CANVAS},
                                         {"surface_2", theme::SURFACE_2},
                                         {"tint", theme::PRIMARY_TINT}};
  const std::vector<TextStyle> styles = {{"ink", theme::INK}, {"slate", theme::SLATE}, {"muted", theme::MUTED}};
  for (const Appearance mode : {Appearance::light, Appearance::dark}) {
    for (const Surface& surface : surfaces) {
      for (const TextStyle& style : styles) {
        SCOPED_TRACE(std::string(style.name) + " on " + surface.name + (mode == Appearance::dark ? " dark" : " light"));
        QWidget window;
        ThemeManager& theme = themed_window(window, mode, surface.color);
        auto* column = new QVBoxLayout(&window);
        auto* label = new QLabel(QStringLiteral("Hint: Wg 0123 caption text"), &window);
        theme.style_label(label, style.color, theme::font_caption());
        column->addWidget(label);
        const QImage image = grab(&window);
        // The label is a direct child of the grabbed window, so its geometry is already in image
        // coordinates and needs no mapping.
        const auto measured = text_contrast(image, label->geometry());
        // Shows that the text really stood on the surface under test; a good ratio against some
        // other background would prove nothing.
        EXPECT_EQ(hex(measured.background), hex(theme.color(surface.color)));
        EXPECT_GE(measured.ratio, 4.5) << hex(measured.ink) << " on " << hex(measured.background);
      }
    }
  }
}

TEST(TextContrast, DisabledButtonsAndHintsInFieldsRead) {
  // The order matters: the check of the Stop button's edge below picks its button by index.
  const std::vector<std::pair<const char*, theme::ButtonRecipe>> buttons = {
      {"primary", theme::btn_primary()},         {"secondary", theme::btn_secondary()},
      {"tertiary", theme::btn_tertiary()},       {"accent", theme::btn_accent()},
      {"destructive", theme::btn_destructive()}, {"destructive solid", theme::btn_destructive_solid()}};
  for (const Appearance mode : {Appearance::light, Appearance::dark}) {
    QWidget window;
    ThemeManager& theme = themed_window(window, mode, theme::SURFACE);
    auto* column = new QVBoxLayout(&window);
    std::vector<QPushButton*> made;
    for (const auto& [name, recipe] : buttons) {
      auto* b = new QPushButton(QStringLiteral("Start grading"), &window);
      theme.style_button(b, recipe);
      b->setEnabled(false);
      column->addWidget(b);
      made.push_back(b);
    }
    auto* field = new QLineEdit(&window);
    theme.style_entry(field);
    // The field is left empty, since Qt draws the placeholder only while there is no text.
    field->setPlaceholderText(QStringLiteral("e.g. Unit 3 essay"));
    column->addWidget(field);
    const QImage image = grab(&window);
    for (std::size_t i = 0; i < made.size(); ++i) {
      SCOPED_TRACE(std::string(buttons[i].first) + (mode == Appearance::dark ? " dark" : " light"));
      // Cuts the border off, so that only fill and text are measured: a 100 x 30 button at (0, 0)
      // becomes the 92 x 24 area starting at (4, 3).
      const QRect inner = made[i]->geometry().adjusted(4, 3, -4, -3);
      const auto measured = text_contrast(image, inner);
      EXPECT_GE(measured.ratio, 4.5) << hex(measured.ink) << " on " << hex(measured.background);
    }
    // A disabled Stop (a bordered destructive button) loses its red edge.
    const QRect stop = made[4]->geometry();
    // Index 4 is the fifth recipe, "destructive". The pixel is taken at the left edge halfway
    // down, away from the corners, where it belongs to the border.
    const QColor edge = QColor::fromRgb(image.pixel(stop.left(), stop.center().y()));
    EXPECT_EQ(hex(edge), hex(theme.color(theme::BORDER))) << (mode == Appearance::dark ? "dark" : "light");
    SCOPED_TRACE(mode == Appearance::dark ? "placeholder dark" : "placeholder light");
    const auto hint = text_contrast(image, field->geometry().adjusted(4, 3, -4, -3));
    EXPECT_GE(hint.ratio, 4.5) << hex(hint.ink) << " on " << hex(hint.background);
  }
}

TEST(TextContrast, TextStaysAtLeastNinePixelsAtEveryScaleTheWindowPicks) {
  // Every font is tried at every step of the scale. Body text is 14 px at 1.0, and plain
  // multiplication by 0.71 would give 9.94, so little room is left above the limit of 9.
  const std::vector<std::pair<const char*, theme::FontSpec>> fonts = {
      {"caption", theme::font_caption()}, {"label", theme::font_label()},
      {"eyebrow", theme::font_eyebrow()}, {"body", theme::font_body()},
      {"mono", theme::font_mono()},       {"section", theme::font_section()},
      {"button", theme::font_button()},   {"subsection", theme::font_subsection()}};
  // From the smallest screen the window accepts up to the reference one.
  for (double scale = MIN_UI_SCALE; scale <= 1.0001; scale += 0.01) {
    // The scale grows by repeated adding of 0.01, which is inexact and may end slightly above 1.0;
    // the bound of 1.0001 still lets that last step in.
    for (const auto& [name, spec] : fonts) {
      EXPECT_GE(theme::make_font(spec, scale).pixelSize(), 9) << name << " at " << scale;
    }
  }
  // Without this, a make_font that returned 9 for everything would pass the loop.
  EXPECT_EQ(theme::make_font(theme::font_body(), 1.0).pixelSize(), 14);  // larger text keeps its own size
}

}  // namespace
}  // namespace penrova::ui
