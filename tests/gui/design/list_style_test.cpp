// Every drop-down list, opened and read back from the screen: text that can
// be read on its background in both modes, one row height, the hover fill on
// the current row and a visible edge.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "gui/support/pixels.h"
#include "penrova/app/application.h"
#include "penrova/gui/design/theme.h"
#include "support/test_support.h"

namespace penrova::ui {
namespace {

using testing::contrast;
using testing::hex;
using testing::text_contrast;

// The result of one opening, kept after the popup is hidden so that the checks work on pixels and
// numbers and not on a live widget.
struct OpenList {
  QImage image;
  std::vector<QRect> rows;  // in image coordinates
  // Stays -1 when the box has no selection; no row then counts as the current one.
  int current = -1;
};

// Opens the popup, photographs its whole window and notes where each row lies in that picture. It
// uses EXPECT and not ASSERT because a function that returns a value cannot contain a fatal gtest
// check.
OpenList open_and_grab(QComboBox* box) {
  OpenList out;
  box->showPopup();
  QAbstractItemView* view = box->view();
  // The view sits inside a popup window of its own; grabbing that window and not the view brings
  // the border into the picture.
  QWidget* window = view->window();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
  QApplication::processEvents();
  out.image = window->grab().toImage();
  // Rows as far as the list shows them (a row may run on under the edge).
  const QRect shown(view->viewport()->mapTo(window, QPoint(0, 0)), view->viewport()->size());
  for (int row = 0; row < box->count(); ++row) {
    const QRect r = view->visualRect(box->model()->index(row, 0));
    // visualRect answers in viewport coordinates, so the corner is moved to window coordinates,
    // which are those of the image. The clip cuts a row at the list's edge: a 30 px row with 10 px
    // showing becomes 10 px high and fails the height check in check_list. A row wholly out of
    // sight still adds an empty rectangle, so indices match the box's rows.
    out.rows.push_back(QRect(view->viewport()->mapTo(window, r.topLeft()), r.size()).intersected(shown));
  }
  out.current = box->currentIndex();
  box->hidePopup();
  return out;
}

// Every row's text against its background, the current row on the hover
// fill, no focus rectangle on it, and an edge around the list.
void check_list(QComboBox* box, const ThemeManager& theme, const theme::MenuRecipe& recipe, const char* name) {
  SCOPED_TRACE(std::string(name) + (theme.is_dark() ? " dark" : " light"));
  const OpenList list = open_and_grab(box);
  // A fatal failure here leaves check_list only; the test that called it goes on with its next
  // list or mode.
  ASSERT_FALSE(list.image.isNull());
  ASSERT_EQ(list.rows.size(), static_cast<std::size_t>(box->count()));
  for (std::size_t row = 0; row < list.rows.size(); ++row) {
    const QRect& r = list.rows[row];
    const auto measured = text_contrast(list.image, r);
    // The box's selected row is the one drawn on the hover fill when the list opens, so it is
    // expected on a different colour from the rest.
    const bool current = static_cast<int>(row) == list.current;
    EXPECT_EQ(hex(measured.background), hex(theme.color(current ? recipe.list_hover : recipe.list_fill)))
        << "row " << row;
    EXPECT_GE(measured.ratio, 4.5) << "row " << row << ": " << hex(measured.ink) << " on " << hex(measured.background);
    EXPECT_EQ(r.height(), theme.px(recipe.list_row_height)) << "row " << row;
    if (current) {
      // A focus rectangle would run along the row's edge.
      for (int x = r.left(); x <= r.right(); ++x) {
        // QRect's right() and bottom() are inclusive: a row 30 px high starting at y 10 has
        // bottom() 39, so both lines read are pixels of the row itself.
        for (int y : {r.top(), r.bottom()}) {
          ASSERT_EQ(hex(list.image.pixel(x, y)), hex(theme.color(recipe.list_hover)))
              << "focus mark at " << x << "," << y;
        }
      }
    }
  }
  // If both fills were the same colour, the background checks above would pass without the current
  // row standing out.
  EXPECT_NE(theme.color(recipe.list_hover), theme.color(recipe.list_fill)) << "the current row would not show";
  // Halfway down the left side, away from the corners. The left is used because the shadow's free
  // strip lies on the right and at the bottom, so column 0 is the list's own border.
  const QColor edge = list.image.pixel(0, list.image.height() / 2);
  EXPECT_EQ(hex(edge), hex(theme.color(recipe.list_border)));
  EXPECT_GT(contrast(edge, theme.color(recipe.list_fill)), 1.15) << "the edge does not show";
}

class ListStyleTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. With the opening animation on, a grab could
  // catch the list partly unrolled.
  static void SetUpTestSuite() { QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false); }
};

TEST_F(ListStyleTest, PlainAndEditableListsAreReadableInBothModes) {
  QWidget window;
  auto* theme = new ThemeManager(&window);
  auto* column = new QVBoxLayout(&window);
  auto* plain = new QComboBox(&window);
  plain->addItems({"No class (quick grade)", "Grade 8 \u2014 8.2", "Grade 8 \u2014 8.3"});
  theme->style_menu(plain);
  auto* editable = new QComboBox(&window);
  editable->setEditable(true);
  editable->addItems({"Ann Lee", "Bo Chen", "Carla Diaz"});
  // The plain box stays on row 0, which Qt selects when the first item is added, so the two boxes
  // test the current row in different places.
  editable->setCurrentIndex(1);
  // The recipe given here has to be the one passed to check_list below; the plain box, styled
  // without one, is compared with menu_style().
  theme->style_menu(editable, theme::combo_style());
  column->addWidget(plain);
  column->addWidget(editable);
  column->addStretch(1);
  window.resize(360, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  for (const Appearance mode : {Appearance::light, Appearance::dark}) {
    // The mode changes after both boxes were styled, and style_menu is not called again, so the
    // theme itself has to carry the new colours to them.
    theme->set_appearance(mode);
    check_list(plain, *theme, theme::menu_style(), "plain");
    check_list(editable, *theme, theme::combo_style(), "editable");
  }
}

TEST_F(ListStyleTest, SidebarAppearanceListIsReadableInBothModes) {
  // The box is light text on the dark sidebar; its list is a light list in
  // light mode, where the box's own text colour would vanish.
  penrova::testing::TempAppDir app_dir;
  Application application(ServiceOptions{.start_queue = false}, WindowOptions{.screen_size = QSize(1920, 1080)});
  PenrovaApp& window = application.window();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QComboBox* menu = window.appearance_menu();
  for (const int mode : {1, 2}) {
    // The mode is switched through the box, as a user would do it. This also moves the current
    // row, and check_list takes its expected colours from the window's theme after the switch.
    menu->setCurrentIndex(mode);
    check_list(menu, window.theme(), theme::menu_style(), "appearance");
  }
}

TEST_F(ListStyleTest, ListsFollowTheScale) {
  QWidget window;
  auto* theme = new ThemeManager(&window);
  auto* box = new QComboBox(&window);
  box->addItems({"Rubric A", "Rubric B"});
  theme->style_menu(box);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (const double scale : {0.71, 1.0, 1.5}) {
    // The scale changes after styling, as the mode does in the first test; check_list asks the
    // same theme for the row height, so its expectation moves along.
    theme->set_scale(scale);
    SCOPED_TRACE(scale);
    EXPECT_EQ(box->view()->font().pixelSize(), theme->font(theme::font_body()).pixelSize());
    check_list(box, *theme, theme::menu_style(), "scaled");
  }
}

TEST_F(ListStyleTest, ABoxIsDrawnByTheApplicationSheetAndItsListIsBuiltWhenFirstOpened) {
  QWidget window;
  auto* theme = new ThemeManager(&window);
  theme->set_appearance(Appearance::dark);
  auto* column = new QVBoxLayout(&window);
  auto* box = new QComboBox(&window);
  box->addItems({"Rubric A", "Rubric B", "Rubric C"});
  theme->style_menu(box);
  column->addWidget(box);
  window.resize(300, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(box->styleSheet().isEmpty());
  // The box's property value picks its rule out of the application's sheet: a value of 3 gives
  // QComboBox[pv_menu="3"].
  const QString rule = QStringLiteral("QComboBox[pv_menu=\"%1\"]").arg(box->property("pv_menu").toString());
  const QString sheet = qApp->styleSheet();
  // The added " {" finds the rule for the box itself and passes over selectors that go on after
  // the bracket, such as one for a state or a sub-control.
  const int at = sheet.indexOf(rule + " {");
  ASSERT_GE(at, 0) << sheet.toStdString();
  EXPECT_TRUE(sheet.mid(at, 200).contains(theme->hex(theme::menu_style().fill))) << sheet.mid(at, 200).toStdString();
  // Has to come before anything calls view(), since Qt builds the list on that call; findChild
  // only looks. check_list below opens the box and so ends the unbuilt state.
  EXPECT_EQ(box->findChild<QAbstractItemView*>(), nullptr) << "the list is built before anyone opens it";
  EXPECT_EQ(box->font().pixelSize(), theme->font(theme::font_body()).pixelSize());
  check_list(box, *theme, theme::menu_style(), "first opened");
  EXPECT_EQ(box->view()->font().pixelSize(), theme->font(theme::font_body()).pixelSize());
}

TEST_F(ListStyleTest, ASuggestionPopupOfATypedBoxLooksLikeTheOtherLists) {
  ThemeManager theme;
  theme.set_appearance(Appearance::dark);
  QComboBox box;
  box.setEditable(true);
  box.addItems({"Ann Lee", "Bo Chen"});
  // Set before styling: a completer in inline mode has no popup in use, so there would be no
  // suggestion list to compare.
  box.lineEdit()->completer()->setCompletionMode(QCompleter::PopupCompletion);
  theme.style_menu(&box, theme::combo_style());
  const QString popup = box.lineEdit()->completer()->popup()->styleSheet();
  // Both sheets address their widget by a pv_style="N" number that may differ, so the comparison
  // at the end strips it from each. The colours are looked for first, because two empty sheets
  // would also be equal.
  const QString list = box.view()->styleSheet();
  const theme::MenuRecipe r = theme::combo_style();
  for (const ColorPair* c : {&r.list_fill, &r.list_text, &r.list_hover, &r.list_border}) {
    EXPECT_TRUE(popup.contains(theme.hex(*c))) << popup.toStdString();
  }
  // The same rules as the box's own list, only for another widget.
  EXPECT_EQ(QString(popup).remove(QRegularExpression("pv_style=\"\\d+\"")),
            QString(list).remove(QRegularExpression("pv_style=\"\\d+\"")));
}

TEST_F(ListStyleTest, ADecoratorSeesEveryListWindowStyledAfterIt) {
  ThemeManager theme;
  std::vector<QWidget*> seen;
  // Set before either box is styled; the lambda keeps a reference to `seen`, which the boxes'
  // styling fills in order.
  theme.set_list_window_decorator([&](QWidget* w) { seen.push_back(w); });
  QComboBox a, b;
  theme.style_menu(&a);
  theme.style_menu(&b);
  // Neither box has been opened or asked for its view at this point, so the windows were handed
  // over by style_menu itself. The check is fatal because the next lines index the vector.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], a.view()->window());
  EXPECT_EQ(seen[1], b.view()->window());
}

TEST_F(ListStyleTest, AnOpenListCastsItsShadowBelowAndBesideItInBothModes) {
  for (const bool dark : {false, true}) {
    ThemeManager theme;
    theme.set_appearance(dark ? Appearance::dark : Appearance::light);
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* box = new QComboBox(&host);
    box->addItems({"Ann Lee", "Bo Chen", "Chen Mei"});
    layout->addWidget(box);
    theme.style_menu(box);
    host.resize(300, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    box->showPopup();
    QWidget* list_window = box->view()->window();
    QTRY_VERIFY(list_window->isVisible());
    EXPECT_TRUE(list_window->styleSheet().contains(theme.hex(theme::LIST_SHADOW)));
    // The list leaves the shadow's edge free on the right and at the bottom, none on the left.
    const QRect list(box->view()->mapTo(list_window, QPoint(0, 0)), box->view()->size());
    EXPECT_EQ(list.left(), 0);
    // right() is inclusive: in a window 200 px wide with px(2) equal to 2, the list may reach
    // column 197 at most, which leaves columns 198 and 199 for the shadow.
    EXPECT_LE(list.right(), list_window->width() - 1 - theme.px(2));
    EXPECT_LE(list.bottom(), list_window->height() - 1 - theme.px(3));
    box->hidePopup();
  }
}

}  // namespace
}  // namespace penrova::ui
