// Theme recipes, pills, fonts and icon glyphs.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGlyphRun>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <cmath>
#include <limits>
#include <set>

#include "gui/support/pixels.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/theme.h"

namespace penrova::ui {
namespace {

using namespace theme;

// Checks the theme's building blocks by creating them and reading back text, style sheets, sizes,
// fonts and drawn pixels. Most expected colours come from the same recipes and tokens the theme
// uses, so a palette change needs no edit here. Widgets are styled once and the ThemeManager is
// then changed, which shows that the styling follows mode and scale without another call. The icon
// test goes down to text layout to see which font really supplies a glyph.
TEST(Theme, GradeBadgeRoundsHalfToEvenAndAbsentDrawsLow) {
  // A tie goes to the even neighbour: 92.5 gives 92 and 93.5 gives 94, where ordinary rounding up
  // would give 93 and 94. 88.49 is no tie and gives 88.
  EXPECT_EQ(grade_badge_text("A", 92.5), QString::fromUtf8("A \u00B7 92%"));
  EXPECT_EQ(grade_badge_text("A", 93.5), QString::fromUtf8("A \u00B7 94%"));
  EXPECT_EQ(grade_badge_text("B+", 88.49), QString::fromUtf8("B+ \u00B7 88%"));
  // With no percentage the separator goes as well, leaving the bare letter.
  EXPECT_EQ(grade_badge_text("A", std::nullopt), "A");

  ThemeManager theme;
  QWidget parent;
  // Called with just a letter, the pill takes the "low" tier for both its fill and its text.
  QFrame* pill = grade_badge(theme, &parent, "C");
  auto* text = pill->findChild<QLabel*>("grade_badge_text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "C");
  EXPECT_TRUE(pill->styleSheet().contains(grade_tier_colors("low").fill.light)) << pill->styleSheet().toStdString();
  EXPECT_TRUE(text->styleSheet().contains(grade_tier_colors("low").text.light));
}

TEST(Theme, BadgeUpperCasesAndUnknownToneIsNeutral) {
  ThemeManager theme;
  QWidget parent;
  QFrame* pill = badge(theme, &parent, "grading", "no-such-tone");
  EXPECT_EQ(pill->findChild<QLabel*>("badge_text")->text(), "GRADING");
  ASSERT_NE(pill->findChild<QLabel*>("badge_dot"), nullptr);
  EXPECT_TRUE(pill->styleSheet().contains(status_style("neutral").fill.light));
  // The last argument turns the dot off; the pill above has one by default.
  QFrame* plain = badge(theme, &parent, "Done", "success", false);
  EXPECT_EQ(plain->findChild<QLabel*>("badge_dot"), nullptr);
}

TEST(Theme, RecipesFollowModeAndScale) {
  EXPECT_EQ(btn_primary(CONTROL_LG).font, font_button_large());
  EXPECT_EQ(btn_primary(CONTROL_MD).font, font_button());
  EXPECT_EQ(btn_secondary().border_width, 1);
  EXPECT_EQ(btn_tertiary().height, CONTROL_SM);
  EXPECT_TRUE(btn_accent().fill == btn_primary().fill);
  EXPECT_TRUE(AMBER == PRIMARY);

  ThemeManager theme;
  theme.set_appearance(Appearance::light);
  QPushButton button("Save");
  theme.style_button(&button, btn_primary());
  EXPECT_EQ(button.height(), CONTROL_MD);
  EXPECT_TRUE(button.styleSheet().contains(PRIMARY_HOVER.light));
  theme.set_appearance(Appearance::dark);
  // style_button is not called again: the manager restyles the button when the appearance changes.
  EXPECT_TRUE(button.styleSheet().contains(PRIMARY_HOVER.dark));
  theme.set_scale(1.5);
  // At scale 1 the button is 40 high with 14-pixel text, so 1.5 gives 60 and 21.
  EXPECT_EQ(button.height(), 60);
  EXPECT_EQ(button.font().pixelSize(), 21);

  int runs = 0;
  {
    QObject owner;
    // The callback runs once on binding and once for the change to 1.0, which makes the two runs
    // expected below.
    theme.bind(&owner, [&] { ++runs; });
    theme.set_scale(1.0);
  }
  theme.set_scale(2.0);  // owner gone: its binding is gone too
  EXPECT_EQ(runs, 2);
}

TEST(Theme, TheChosenSegmentIsBoldAccentTextOverAnAccentUnderline) {
  ThemeManager theme;
  QWidget track;
  auto* row = new QHBoxLayout(&track);
  QPushButton rubric("Rubric", &track), key("Answer Key", &track);
  QButtonGroup group;
  for (QPushButton* b : {&rubric, &key}) {
    // setChecked does nothing on a button that isn't checkable, and no line here makes these
    // checkable, so style_segment has to do it.
    theme.style_segment(b);
    // The group is exclusive by default, so checking one segment unchecks the other.
    group.addButton(b);
    row->addWidget(b);
  }
  rubric.setChecked(true);
  track.resize(320, 60);
  track.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&track));
  const SegmentedRecipe r = segmented_style();
  for (const Appearance mode : {Appearance::light, Appearance::dark}) {
    theme.set_appearance(mode);
    // Both segments take a turn as the chosen one in each mode, so bold text and underline must
    // also be taken away again.
    for (int flip = 0; flip < 2; ++flip) {
      QPushButton* chosen = flip ? &key : &rubric;
      QPushButton* other = flip ? &rubric : &key;
      chosen->setChecked(true);
      SCOPED_TRACE(chosen->text().toStdString() + (theme.is_dark() ? " dark" : " light"));
      EXPECT_TRUE(chosen->font().bold());
      EXPECT_FALSE(other->font().bold());
      const QImage on = chosen->grab().toImage();
      const QImage off = other->grab().toImage();
      const int mid = on.width() / 2;
      // The underline fills the bottom underline_width rows, read at the middle column to keep
      // clear of the side edges.
      for (int y = on.height() - r.underline_width; y < on.height(); ++y) {
        EXPECT_EQ(testing::hex(on.pixel(mid, y)), testing::hex(theme.color(r.selected_underline))) << "row " << y;
      }
      // The unchosen segment shows its plain fill down to the last row, so it has no underline.
      EXPECT_EQ(testing::hex(off.pixel(off.width() / 2, off.height() - 1)), testing::hex(theme.color(r.unselected)));
      EXPECT_EQ(testing::hex(on.pixel(mid, on.height() / 4)), testing::hex(theme.color(r.selected))) << "fill kept";
      // The label is drawn in the accent text colour.
      bool accent_text = false;
      // Smoothed glyph edges blend with the fill, so one pixel of the exact accent colour is
      // enough and the scan stops there.
      for (int y = 0; y < on.height() && !accent_text; ++y) {
        for (int x = 0; x < on.width() && !accent_text; ++x) {
          accent_text = testing::hex(on.pixel(x, y)) == testing::hex(theme.color(r.selected_text));
        }
      }
      EXPECT_TRUE(accent_text);
    }
  }
}

TEST(Theme, FontsResolveToInstalledOrBundledFaces) {
  // QFontInfo reports the font the system really matched, while QFont would just repeat the family
  // asked for.
  const QFontInfo body(make_font(font_body()));
  EXPECT_TRUE(body.family() == "Segoe UI" || body.family() == "Inter") << body.family().toStdString();
  const QFontInfo mono(make_font(font_mono()));
  EXPECT_TRUE(mono.family() == "Consolas" || mono.family() == "JetBrains Mono") << mono.family().toStdString();
  EXPECT_EQ(make_font(font_metric(), 1.0).pixelSize(), 27);
  EXPECT_TRUE(make_font(font_eyebrow()).bold());
}

// The family that really draws `text` in `font`, after font fallback.
QString drawing_family(const QFont& font, const QString& text) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  // Several runs mean that fallback split the text between fonts. The odd results come back as
  // words, so a failed comparison says what happened.
  if (runs.size() != 1) return QStringLiteral("%1 runs").arg(runs.size());
  // Glyph index 0 is a font's missing-character glyph; an empty run also yields 0 here.
  const quint32 glyph = runs[0].glyphIndexes().value(0, 0);
  if (glyph == 0) return QStringLiteral("missing glyph");
  return runs[0].rawFont().familyName();
}

TEST(Icons, EveryGlyphIsInTheIconFontAndRendersInsideALabel) {
#if !defined(_WIN32)
  EXPECT_EQ(icons::family(), "Material Icons");
  EXPECT_EQ(QFontInfo(icons::font()).family(), "Material Icons") << "bundled font not loaded";
#endif
  const QFontMetrics metrics(icons::font(16));
  std::set<QString> seen;
  for (const auto& [name, glyph] : icons::all_glyphs()) {
    const QString text = QString::fromUtf8(glyph);
    // The next check reads the first character, so the test stops here if a glyph is empty or
    // needs more than one UTF-16 unit.
    ASSERT_EQ(text.size(), 1) << name;
    EXPECT_TRUE(metrics.inFontUcs4(text.at(0).unicode())) << name;
    // DETECT shares its glyph with SEARCH on purpose, as checked after the loop, so it stays out
    // of the duplicate check.
    if (std::string(name) != "DETECT") {
      EXPECT_TRUE(seen.insert(text).second) << name << " duplicates a glyph";
    }
    // A glyph leading a label's text is drawn in the label's own font, which
    // falls back to the icon font for it (not to an empty box).
    EXPECT_EQ(drawing_family(make_font(font_button()), text).toStdString(), icons::family().toStdString()) << name;
  }
  EXPECT_EQ(QString::fromUtf8(icons::DETECT), QString::fromUtf8(icons::SEARCH));
  EXPECT_EQ(icons::with_label(icons::SAVE, "Save"), QString::fromUtf8(icons::SAVE) + "  Save");
}

}  // namespace
}  // namespace penrova::ui
