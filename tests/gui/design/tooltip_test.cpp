// Hover tooltips: delay, single visible tooltip, watchdog and page switches.
#include "penrova/gui/design/tooltip.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace penrova::ui {
namespace {

// Drives hover tooltips without a real mouse or real waiting. The fixture shows two buttons and
// feeds the tooltip code a made-up pointer position, and the tests fire the show timer and the
// watchdog by hand. Position and events are separate, so a test can move the pointer away without
// a leave event.
class Tooltips : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(host_.get());
    first_ = new QPushButton("First", host_.get());
    second_ = new QPushButton("Second", host_.get());
    row->addWidget(first_);
    row->addWidget(second_);
    host_->resize(400, 80);
    host_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    // The function reads pointer_ through this fixture, so TearDown has to take it out again
    // before the fixture is destroyed.
    Tooltip::set_pointer_source_for_tests([this] { return pointer_; });
  }
  void TearDown() override {
    tooltip::hide_all();
    Tooltip::set_pointer_source_for_tests(nullptr);
  }

  void point_at(QWidget* w) { pointer_ = w->mapToGlobal(QPoint(w->width() / 2, w->height() / 2)); }
  void enter(QWidget* w) {
    // The position is set before the event because the tooltip checks the pointer again when its
    // show timer fires.
    point_at(w);
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(pointer_));
    QApplication::sendEvent(w, &event);
  }

  std::unique_ptr<QWidget> host_;
  QPushButton* first_ = nullptr;
  QPushButton* second_ = nullptr;
  // Starts outside both buttons, so no control counts as hovered until a test calls enter.
  QPoint pointer_{-100, -100};
};

TEST_F(Tooltips, ShowsBelowTheControlAfterTheDelayOnlyWhileThePointerStays) {
  Tooltip* tip = tooltip::attach(first_, "Explains the first button");
  enter(first_);
  EXPECT_TRUE(tip->is_scheduled());
  EXPECT_FALSE(tip->is_shown());

  pointer_ = QPoint(-100, -100);  // passed over in under 350 ms
  tip->fire_show_timer_for_tests();
  EXPECT_FALSE(tip->is_shown());

  enter(first_);
  tip->fire_show_timer_for_tests();
  ASSERT_TRUE(tip->is_shown());
  EXPECT_EQ(tooltip::visible(), tip);
  // The tooltip sits 20 pixels right of the button's lower left corner and 6 below it.
  EXPECT_EQ(tip->window()->pos(), first_->mapToGlobal(QPoint(0, first_->height())) + QPoint(20, 6));
  EXPECT_EQ(tip->counted_ms(), Tooltip::WATCH_MS);  // the first check runs at once

  QTest::mousePress(first_, Qt::LeftButton);  // clicking closes it
  EXPECT_FALSE(tip->is_shown());
  EXPECT_EQ(tooltip::visible(), nullptr);
}

TEST_F(Tooltips, StillPointerSeesItForAtMostTwelveSeconds) {
  Tooltip* tip = tooltip::attach(first_, "Long rest");
  enter(first_);
  tip->fire_show_timer_for_tests();
  // Showing ran check 1 and this loop runs checks 2 to 99. At 120 ms each that is 11.88 s; one
  // more makes 12 s.
  for (int check = 2; check < 100; ++check) tip->fire_watchdog_for_tests();
  EXPECT_TRUE(tip->is_shown()) << "99 checks: 11.88 s";
  tip->fire_watchdog_for_tests();
  EXPECT_FALSE(tip->is_shown()) << "the hundredth check closes it";
}

TEST_F(Tooltips, OnlyOneVisibleAndEmptyTextNeverShows) {
  Tooltip* a = tooltip::attach(first_, "A");
  Tooltip* b = tooltip::attach(second_, "B");
  enter(first_);
  a->fire_show_timer_for_tests();
  enter(second_);
  b->fire_show_timer_for_tests();
  EXPECT_FALSE(a->is_shown());
  EXPECT_TRUE(b->is_shown());
  EXPECT_EQ(tooltip::visible(), b);

  tooltip::hide_all();
  EXPECT_FALSE(b->is_shown());

  // The tooltip was shown with its text a moment ago, so emptying the text is what keeps it hidden
  // now.
  b->update_text("");
  enter(second_);
  b->fire_show_timer_for_tests();
  EXPECT_FALSE(b->is_shown());
}

TEST_F(Tooltips, VanishedControlIsCaughtByTheWatchdog) {
  Tooltip* tip = tooltip::attach(first_, "Going away");
  enter(first_);
  tip->fire_show_timer_for_tests();
  ASSERT_TRUE(tip->is_shown());
  pointer_ = QPoint(-100, -100);  // e.g. a page switch moved the control away, no leave event
  tip->fire_watchdog_for_tests();
  EXPECT_FALSE(tip->is_shown());

  enter(first_);
  tip->fire_show_timer_for_tests();
  ASSERT_TRUE(tip->is_shown());
  // Deleting the button also takes it out of its parent, so the host won't delete it a second
  // time.
  delete first_;  // destroying the control closes its tooltip
  first_ = nullptr;
  EXPECT_EQ(tooltip::visible(), nullptr);
}

}  // namespace
}  // namespace penrova::ui
