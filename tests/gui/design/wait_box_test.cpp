// The wait box: closing it gives up its call, or it cannot be closed.
#include "penrova/gui/design/wait_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QTest>

#include "penrova/gui/design/theme.h"

namespace penrova::ui {
namespace {

// Finds the progress box among the visible top-level windows by object name and closes it as a
// user would, by window close or Escape. A counter in the give-up callback tells a user's close
// from the call simply ending. Without a callback the box has to stay open until end().
QProgressDialog* shown_box(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String(name) && w->isVisible()) return qobject_cast<QProgressDialog*>(w);
  }
  return nullptr;
}

TEST(WaitBox, ClosingTheBoxGivesUpItsCallOnceAndEndingItDoesNot) {
  QWidget owner;
  auto* theme = new ThemeManager(&owner);
  owner.show();
  // Declared after the owner, so it is destroyed before the owner and the theme the owner holds.
  WaitBox wait(&owner, "reading_wait", QStringLiteral("Reading"));
  int given_up = 0;

  wait.begin(*theme, QStringLiteral("Reading the exam document…"), [&] { ++given_up; });
  QProgressDialog* box = shown_box("reading_wait");
  ASSERT_NE(box, nullptr);
  box->close();  // the window's close button
  EXPECT_EQ(given_up, 1);
  EXPECT_FALSE(wait.shown());
  // The box may leave the screen a little after the close, so this polls instead of checking once.
  QTRY_VERIFY(shown_box("reading_wait") == nullptr);

  wait.begin(*theme, QStringLiteral("Reading the exam document…"), [&] { ++given_up; });
  ASSERT_NE(shown_box("reading_wait"), nullptr);
  QTest::keyClick(shown_box("reading_wait"), Qt::Key_Escape);
  EXPECT_EQ(given_up, 2);
  EXPECT_FALSE(wait.shown());

  // The call ending closes the box without giving anything up.
  wait.begin(*theme, QStringLiteral("Reading the exam document…"), [&] { ++given_up; });
  wait.end();
  // The count stays at 2, from the close and the Escape above.
  EXPECT_EQ(given_up, 2);
  QTRY_VERIFY(shown_box("reading_wait") == nullptr);
}

TEST(WaitBox, ABoxWithNothingToGiveUpCannotBeClosed) {
  QWidget owner;
  auto* theme = new ThemeManager(&owner);
  owner.show();
  WaitBox wait(&owner, "writing_wait", QStringLiteral("Writing"));
  wait.begin(*theme, QStringLiteral("Writing the answered test…"));
  QProgressDialog* box = shown_box("writing_wait");
  ASSERT_NE(box, nullptr);
  box->close();
  QTest::keyClick(box, Qt::Key_Escape);
  // Lets any close still queued take effect, so that the box being visible below means something.
  QApplication::processEvents();
  EXPECT_TRUE(wait.shown());
  EXPECT_TRUE(box->isVisible());
  wait.end();
  QTRY_VERIFY(shown_box("writing_wait") == nullptr);
}

}  // namespace
}  // namespace penrova::ui
