// A screen reader counts a scroll area's children, then asks for each by
// index; between the two the list may get shorter and its scroll bar hide.
// Qt 6.4's own interface then reads a child from past the end of its list
// (the SIGSEGV in QAccessibleCache::idForObject the screen reader test
// caught); the program's answers nothing for an index no longer there.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "penrova/gui/design/scroll_area_accessible.h"

namespace penrova::ui {
namespace {

TEST(ScrollAreaAccessible, AChildAskedForAfterItsScrollBarHidIsNothing) {
  install_scroll_area_accessibility();  // the application's start-up has, too
  QAccessible::setActive(true);
  QScrollArea area;
  area.setWidgetResizable(true);
  auto* body = new QWidget;
  body->setMinimumHeight(2000);
  area.setWidget(body);
  area.resize(300, 300);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  QTRY_VERIFY(area.verticalScrollBar()->isVisible());

  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&area);
  ASSERT_NE(iface, nullptr);
  ASSERT_EQ(iface->childCount(), 2) << "the viewport and the scroll bar's container";
  ASSERT_NE(iface->child(1), nullptr);
  EXPECT_EQ(iface->child(1)->object(), area.verticalScrollBar()->parentWidget());

  body->setMinimumHeight(10);  // the rows left: nothing to scroll
  QTRY_VERIFY(!area.verticalScrollBar()->isVisible());
  EXPECT_EQ(iface->childCount(), 1);
  EXPECT_EQ(iface->child(1), nullptr) << "the index the reader counted is gone";
  EXPECT_EQ(iface->child(-1), nullptr);
  QAccessibleInterface* viewport = iface->child(0);
  ASSERT_NE(viewport, nullptr);
  EXPECT_EQ(viewport->object(), area.viewport());
  EXPECT_EQ(iface->indexOfChild(viewport), 0);
  EXPECT_EQ(viewport->parent(), iface);
  EXPECT_EQ(iface->role(), QAccessible::Client);
}

}  // namespace
}  // namespace penrova::ui
