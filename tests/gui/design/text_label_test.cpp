// A text label's size hints and heights are QLabel's, for every kind of label
// and after every change that moves them, though it measures its text less
// often.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"

namespace penrova::ui {
namespace {

// Builds a TextLabel and a plain QLabel from the same text, applies the same calls to both and
// compares their size hints and heights, with QLabel as the reference. The table supplies a text
// and a setup function for each kind of label. One test walks every entry through creation, a
// repeated query, new text, a new font and new margins, comparing after each step, and compares
// all pairs once more when the window is shown. A second test checks that the subclass still
// passes for a QLabel in Qt's meta-object system.
struct Case {
  const char* what;
  QString text;
  std::function<void(QLabel&)> setup;
};

// The scale is fixed at 1.0, so the pixel size asked for is the one handed to the recipe, whatever
// scale a theme uses.
QFont ui_font(int pixels, bool bold = false) { return theme::make_font({theme::Face::ui, pixels, bold}, 1.0); }

// Setup functions run after the common 14-pixel font is set, so a case that sets its own font
// replaces it. To cover another kind of label, add a row here; the test needs no other change.
std::vector<Case> cases() {
  const QString sentence =
      QStringLiteral("Connect an AI service so papers can be graded, then add your first class and its roster.");
  return {
      {"plain", QStringLiteral("Flagged for review"), [](QLabel&) {}},
      {"bold font", QStringLiteral("Today's classes"), [](QLabel& l) { l.setFont(ui_font(18, true)); }},
      {"margin and indent", QStringLiteral("Waiting"),
       [](QLabel& l) {
         l.setMargin(5);
         l.setIndent(7);
       }},
      {"right aligned", QStringLiteral("12:56:37 PM"),
       [](QLabel& l) { l.setAlignment(Qt::AlignRight | Qt::AlignTop); }},
      {"centred", QStringLiteral("0"), [](QLabel& l) { l.setAlignment(Qt::AlignCenter); }},
      {"framed, default indent", QStringLiteral("Roster"),
       [](QLabel& l) {
         l.setFrameStyle(QFrame::Box | QFrame::Plain);
         l.setLineWidth(2);
       }},
      {"contents margins", QStringLiteral("Set location"), [](QLabel& l) { l.setContentsMargins(3, 4, 9, 2); }},
      {"minimum width", QStringLiteral("A long line that is wider than the minimum"),
       [](QLabel& l) { l.setMinimumWidth(40); }},
      {"minimum size above the text", QStringLiteral("OK"), [](QLabel& l) { l.setMinimumSize(120, 50); }},
      {"two lines", QStringLiteral("First line\nSecond, longer line"), [](QLabel&) {}},
      {"right to left", QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d"),
       [](QLabel& l) { l.setIndent(4); }},
      {"word wrap", sentence, [](QLabel& l) { l.setWordWrap(true); }},
      {"word wrap, maximum width", sentence,
       [](QLabel& l) {
         l.setWordWrap(true);
         l.setMaximumWidth(260);
       }},
      {"word wrap, right aligned, indent", sentence,
       [](QLabel& l) {
         l.setWordWrap(true);
         l.setAlignment(Qt::AlignRight | Qt::AlignBottom);
         l.setIndent(6);
       }},
      {"word wrap, minimum width and margin", sentence,
       [](QLabel& l) {
         l.setWordWrap(true);
         l.setMinimumWidth(150);
         l.setMargin(4);
       }},
      {"word wrap, line breaks", QStringLiteral("Line one is here.\nAnd a second, longer line that wraps on."),
       [](QLabel& l) { l.setWordWrap(true); }},
      {"word wrap, short text", QStringLiteral("Short"), [](QLabel& l) { l.setWordWrap(true); }},
      {"word wrap, justified", sentence,
       [](QLabel& l) {
         l.setWordWrap(true);
         l.setAlignment(Qt::AlignJustify);
       }},
      {"tab", QStringLiteral("Name\tScore"), [](QLabel&) {}},
      {"style sheet font and padding", QStringLiteral("Take attendance"),
       [](QLabel& l) { l.setStyleSheet(QStringLiteral("QLabel { font-size: 17px; padding: 3px 6px; }")); }},
      {"rich text", QStringLiteral("<b>Bold</b> and plain"), [](QLabel&) {}},
      {"selectable", QStringLiteral("Select me"),
       [](QLabel& l) { l.setTextInteractionFlags(Qt::TextSelectableByMouse); }},
      {"empty", QString(), [](QLabel&) {}},
  };
}

// The two strings only label a failure: which case it was and which step had just been taken.
void expect_same(const QLabel& ours, const QLabel& theirs, const char* what, const char* when) {
  EXPECT_EQ(ours.sizeHint(), theirs.sizeHint()) << what << ", " << when;
  EXPECT_EQ(ours.minimumSizeHint(), theirs.minimumSizeHint()) << what << ", " << when;
  EXPECT_EQ(ours.hasHeightForWidth(), theirs.hasHeightForWidth()) << what << ", " << when;
  // The widths fall on both sides of the limits set in the table: the 40-pixel minimum lies
  // between 37 and 60, the 150 one between 121 and 180, and the 260 maximum between 180 and 263.
  for (int width : {0, 37, 60, 121, 180, 263, 400, 2000}) {
    EXPECT_EQ(ours.heightForWidth(width), theirs.heightForWidth(width)) << what << ", " << when << ", width " << width;
  }
}

TEST(TextLabel, HintsAndHeightsMatchQLabelThroughChanges) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  std::vector<std::pair<QLabel*, QLabel*>> pairs;
  // The table stays alive to the end because the last loop reads its names again by index.
  const std::vector<Case> table = cases();
  for (const Case& c : table) {
    auto* ours = new TextLabel(c.text, &window);
    auto* theirs = new QLabel(c.text, &window);
    // The cast gives both list elements the type QLabel*, without which the braced list has no
    // single element type. Both labels then go through identical calls.
    for (QLabel* label : {static_cast<QLabel*>(ours), theirs}) {
      label->setFont(ui_font(14));
      c.setup(*label);
      column->addWidget(label);
    }
    expect_same(*ours, *theirs, c.what, "as built");

    // Asked twice, answered from what was measured, still the same.
    expect_same(*ours, *theirs, c.what, "asked again");

    for (QLabel* label : {static_cast<QLabel*>(ours), theirs}) label->setText(c.text + QStringLiteral(" and more"));
    expect_same(*ours, *theirs, c.what, "after new text");

    // Font and text change in separate steps, so a measurement left over from either one shows up
    // under its own name.
    for (QLabel* label : {static_cast<QLabel*>(ours), theirs}) label->setFont(ui_font(20, true));
    expect_same(*ours, *theirs, c.what, "after a new font");

    for (QLabel* label : {static_cast<QLabel*>(ours), theirs}) {
      // Margin and minimum width are raised from their present values, so they change even where
      // the setup had set them: a margin of 5 becomes 7 and a minimum of 40 becomes 50.
      label->setMargin(label->margin() + 2);
      label->setContentsMargins(1, 2, 3, 4);
      label->setMinimumWidth(label->minimumWidth() + 10);
    }
    expect_same(*ours, *theirs, c.what, "after new margins and a minimum width");
    // One pair is added per case in table order, so pairs[i] belongs to table[i]. The window owns
    // the labels.
    pairs.emplace_back(ours, theirs);
  }
  // Shown, laid out and polished in a window, as on a page.
  window.show();
  QApplication::processEvents();
  for (std::size_t i = 0; i < pairs.size(); ++i) expect_same(*pairs[i].first, *pairs[i].second, table[i].what, "shown");
}

TEST(TextLabel, ReadsAsAQLabel) {
  QWidget window;
  auto* label = new TextLabel(QStringLiteral("Flagged for review"), &window);
  // TextLabel reports its base class's name, so anything that goes by the exact class name sees a
  // QLabel.
  EXPECT_STREQ(label->metaObject()->className(), "QLabel");
  EXPECT_EQ(qobject_cast<QLabel*>(static_cast<QWidget*>(label)), label);
}

}  // namespace
}  // namespace penrova::ui
