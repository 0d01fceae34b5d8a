// The History page's page viewer, its fit in the default windows and
// Backspace, in the real window on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <set>
#include <vector>

#include "gui/support/history_page_fixture.h"
#include "penrova/gui/design/tooltip.h"

namespace penrova::ui {
namespace {

namespace fs = std::filesystem;

// Follows one viewer through its life: the fit on opening, both zoom limits, keys, wheel and
// stepping, then closing. The factor left by one step is the start of the next, so their order
// matters.
TEST_F(HistoryPageTest, ViewerZoomsWithinItsLimitsFitsAndWrapsThroughThePages) {
  const std::vector<std::string> pages = {page_image("p1.png", {1000, 1400}), page_image("p2.png"),
                                          page_image("p3.png")};
  const std::string id = save_entry("Ana", result(17, 20), pages);
  const std::string one = save_entry("Bo", result(9, 10), {page_image("b1.png")});
  open();
  select(id);
  ASSERT_TRUE(wait_for([&] { return page_->findChildren<QLabel*>("history_thumbnail").size() == 3; }));
  QTest::mouseClick(page_->findChildren<QLabel*>("history_thumbnail")[0], Qt::LeftButton);
  PageViewer* viewer = page_->viewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->windowTitle(), hv::VIEWER_TITLE);
  EXPECT_EQ(viewer->caption()->text(), "Ana \u2014 page 1 of 3");
  // The fit waits for the window's real size.
  ASSERT_TRUE(wait_for([&] { return viewer->zoom() != 1.0; }));
  // The expected factor comes from the same function and the same area as the viewer's own, so it
  // can be compared exactly. 1000 by 1400 is the size of the first page.
  const double fitted = hv::fit_zoom(viewer->scroll_area()->width(), viewer->scroll_area()->height(), 1000, 1400);
  EXPECT_EQ(viewer->zoom(), fitted);
  const hv::DrawnSize drawn = hv::drawn_size(1000, 1400, fitted);
  EXPECT_EQ(viewer->canvas()->size(), QSize(drawn.width, drawn.height));

  // More clicks than it takes to reach the limit; the extra ones must leave the zoom where it is.
  for (int i = 0; i < 30; ++i) QTest::mouseClick(viewer->findChild<QPushButton*>("viewer_zoom_in"), Qt::LeftButton);
  EXPECT_EQ(viewer->zoom(), hv::MAX_ZOOM);
  // The page of 1000 by 1400 is six times as large at the upper limit.
  EXPECT_EQ(viewer->canvas()->size(), QSize(6000, 8400));
  viewer->canvas()->repaint();  // only the part in view is drawn
  for (int i = 0; i < 40; ++i) QTest::keyClick(viewer, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(viewer->zoom(), hv::MIN_ZOOM);
  EXPECT_EQ(window().ui_scale(), 1.0);  // the viewer's keys don't zoom the interface
  QTest::keyClick(viewer, Qt::Key_Plus, Qt::ControlModifier);
  // A step multiplies the zoom by ZOOM_STEP, so one step up from the lower limit is a product and
  // not a sum.
  EXPECT_DOUBLE_EQ(viewer->zoom(), hv::MIN_ZOOM * hv::ZOOM_STEP);
  QTest::mouseClick(viewer->findChild<QPushButton*>("viewer_fit"), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(viewer->zoom(), fitted);
  // Ctrl with the wheel zooms in on a turn up and out on a turn down; the plain wheel scrolls.
  auto wheel = [viewer](int delta, Qt::KeyboardModifiers modifiers) {
    QWidget* area = viewer->scroll_area()->viewport();
    // A delta of 120 is one notch of a common wheel. The event goes to the viewport, where a
    // scroll area receives its wheel events.
    QWheelEvent event(QPointF(10, 10), area->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &event);
  };
  wheel(120, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(viewer->zoom(), fitted * hv::ZOOM_STEP);
  wheel(-120, Qt::ControlModifier);
  wheel(-120, Qt::ControlModifier);
  // One step up and two down leave a single step below the fit: fitted * step / step / step.
  EXPECT_DOUBLE_EQ(viewer->zoom(), fitted / hv::ZOOM_STEP);
  wheel(-120, Qt::NoModifier);
  EXPECT_DOUBLE_EQ(viewer->zoom(), fitted / hv::ZOOM_STEP);

  QPushButton* prev = viewer->findChild<QPushButton*>("viewer_prev");
  QPushButton* next = viewer->findChild<QPushButton*>("viewer_next");
  ASSERT_NE(prev, nullptr);
  QTest::mouseClick(prev, Qt::LeftButton);
  // Stepping back from page 0 of 3 wraps to index 2, and stepping forward from there wraps to 0.
  EXPECT_EQ(viewer->index(), 2u);
  EXPECT_EQ(viewer->caption()->text(), "Ana \u2014 page 3 of 3");
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(viewer->index(), 0u);

  // Escape closes it; a one-page paper has no stepping.
  QTest::keyClick(viewer, Qt::Key_Escape);
  // Closing also clears the page's own pointer. The local pointers to the viewer and its buttons
  // are not used after this.
  EXPECT_EQ(page_->viewer(), nullptr);
  select(one);
  // A start index of 5 lies beyond the only page, and the viewer opens at 0. The page comes from
  // the other paper, yet the caption names the selected student, without a page count.
  page_->open_viewer({pages[1]}, 5);
  ASSERT_NE(page_->viewer(), nullptr);
  EXPECT_EQ(page_->viewer()->index(), 0u);
  EXPECT_EQ(page_->viewer()->findChild<QPushButton*>("viewer_next"), nullptr);
  EXPECT_EQ(page_->viewer()->caption()->text(), "Bo");
}

TEST_F(HistoryPageTest, ViewerSaysWhenAPageCannotBeOpened) {
  const fs::path broken = app_dir_.path() / "broken.png";
  // The file is there but holds no image, which differs from a missing file: the entry still has a
  // page to open.
  testing::spit(broken, "not an image");
  const std::string id = save_entry("Ana", result(17, 20), {path_to_utf8(broken)});
  open();
  select(id);
  settle();
  // Not decodable: no thumbnail, but the page exists, so the caption is there.
  EXPECT_EQ(page_->findChildren<QLabel*>("history_thumbnail").size(), 0);
  // There is no thumbnail to click, so the viewer is opened directly.
  page_->open_viewer({path_to_utf8(broken)}, 0);
  PageViewer* viewer = page_->viewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_FALSE(viewer->has_image());
  EXPECT_TRUE(viewer->canvas()->message().startsWith("Couldn't open this page: "))
      << to_std(viewer->canvas()->message());
  // Without an image there is nothing to scale, so the zoom request leaves the factor at 1.0.
  viewer->zoom_by(hv::ZOOM_STEP);
  EXPECT_EQ(viewer->zoom(), 1.0);
}

// One window to try; the name goes into the failure message, so a broken layout can be told from
// the others.
struct WindowCase {
  const char* name;
  QSize screen;
  bool reset_zoom;  // Ctrl+0 after opening
};

TEST_F(HistoryPageTest, BothPanelsFitTheDefaultWindowsWithoutSidewaysScrolling) {
  const std::vector<std::string> pages = {page_image("p1.png"), page_image("p2.png", {560, 400}), page_image("p3.png")};
  // The long feedback, and the long student name below, would widen the detail if a label refused
  // to wrap or shorten.
  Json long_result = result(17, 20,
                            "A very long piece of feedback that goes on and on about the essay, its ideas, "
                            "its paragraphs and its many small slips of grammar and spelling.");
  const std::string id =
      save_entry("Maximilian Alexander Oyelaran-Whitfield the Third", long_result, pages, Json::array({result(9, 20)}));
  const WindowCase cases[] = {
      {"1366x768 at 0.71", QSize(1366, 768), false},
      {"1366x768 after Ctrl+0", QSize(1366, 768), true},
      {"1920x1080 at 1.0", QSize(1920, 1080), false},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    open(false, c.screen);
    if (c.reset_zoom) {
      // The reset puts the small window at full scale, where the same content needs more room than
      // at 0.71.
      QTest::keyClick(&window(), Qt::Key_0, Qt::ControlModifier);
      ASSERT_DOUBLE_EQ(window().ui_scale(), 1.0);
    }
    select(id);
    ASSERT_TRUE(wait_for([&] { return page_->findChildren<QLabel*>("history_thumbnail").size() == 3; }));
    QApplication::processEvents();

    auto* scroll = find<QScrollArea>("history_detail_scroll");
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    // A hidden scroll bar alone doesn't prove that the content fits, so its smallest width is also
    // compared with the room there is.
    EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
    const QRect viewport(scroll->viewport()->mapTo(&window(), QPoint(0, 0)), scroll->viewport()->size());
    EXPECT_TRUE(window().rect().contains(viewport));
    int checked = 0;
    for (QWidget* w : scroll->widget()->findChildren<QWidget*>()) {
      // Only visible direct children are measured; whatever lies deeper is drawn inside them.
      if (!w->isVisibleTo(&window()) || w->parentWidget() != scroll->widget()) continue;
      ++checked;
      const QRect r(w->mapTo(&window(), QPoint(0, 0)), w->size());
      EXPECT_LE(r.right(), viewport.right()) << to_std(w->objectName()) << " ends at " << r.right();
    }
    // Guards against a loop that passes because it found next to nothing to measure.
    EXPECT_GE(checked, 8);
    for (const char* name : {"history_back_button", "history_regrade_button", "history_export_button",
                             "history_delete_button", "history_list", "history_detail_header"}) {
      auto* w = find<QWidget>(name);
      const QRect r(w->mapTo(&window(), QPoint(0, 0)), w->size());
      EXPECT_TRUE(window().rect().contains(r)) << name << " at " << r.x() << "+" << r.width();
    }
    // Each case starts the application anew. Widgets found in this pass are gone after the reset
    // and must be looked up again.
    app_.reset();
  }
}

TEST_F(HistoryPageTest, BackspaceTypesInATextFieldAndGoesBackElsewhere) {
  const std::string id = save_entry("Ana", result(17, 20), {page_image("p1.png")});
  open();
  select(id);
  // The text field can take the keyboard focus only in an active window.
  window().activateWindow();
  auto* text = find<QPlainTextEdit>("history_transcription");
  text->setFocus();
  text->moveCursor(QTextCursor::End);
  // The cursor stands at the end, so the key removes the full stop and nothing else, and the page
  // stays open.
  QTest::keyClick(text, Qt::Key_Backspace);
  EXPECT_EQ(text->toPlainText(), "I goed to the park");
  EXPECT_EQ(window().current_page(), "history");

  // With the viewer open, Backspace closes only the viewer.
  page_->open_viewer({page_image("p1.png")}, 0);
  ASSERT_NE(page_->viewer(), nullptr);
  QTest::keyClick(page_->viewer(), Qt::Key_Backspace);
  EXPECT_EQ(page_->viewer(), nullptr);
  EXPECT_EQ(window().current_page(), "history");

  // With the focus in the list the key isn't used for typing, so it leads back to the camera page.
  page_->list_view()->setFocus();
  QTest::keyClick(page_->list_view(), Qt::Key_Backspace);
  EXPECT_EQ(window().current_page(), "camera");
  // Elsewhere Backspace is no business of this page.
  QTest::keyClick(window().page("camera"), Qt::Key_Backspace);
  EXPECT_EQ(window().current_page(), "camera");
}

}  // namespace
}  // namespace penrova::ui

namespace penrova::ui {
namespace {

// Thumbnails keep the page's shape at the smallest default scale, with an
// edge on the white card; the viewer's zoom buttons read differently and say
// what they do.
TEST_F(HistoryPageTest, ThumbnailsKeepThePagesShapeAndTheZoomButtonsSayWhatTheyDo) {
  const std::vector<std::string> pages = {page_image("p1.png", {400, 566}), page_image("p2.png", {400, 566})};
  const std::string id = save_entry("Ana", result(17, 20), pages);
  open(false, QSize(1366, 768));
  select(id);
  ASSERT_TRUE(wait_for([&] { return page_->findChildren<QLabel*>("history_thumbnail").size() == 2; }));
  settle();
  for (QLabel* thumb : page_->findChildren<QLabel*>("history_thumbnail")) {
    const QSize image = thumb->pixmap().size();
    // The pages have a ratio of 566 / 400 = 1.415. The tolerance covers rounding to whole pixels
    // at thumbnail size.
    EXPECT_NEAR(static_cast<double>(image.height()) / image.width(), 566.0 / 400.0, 0.03);
    // The 2 extra pixels are the one-pixel border on both sides.
    EXPECT_EQ(thumb->size(), image + QSize(2, 2));  // the whole page and its edge, never squeezed
    EXPECT_TRUE(thumb->styleSheet().contains(QStringLiteral("border: 1px solid")));
  }
  QTest::mouseClick(page_->findChildren<QLabel*>("history_thumbnail")[0], Qt::LeftButton);
  PageViewer* viewer = page_->viewer();
  ASSERT_NE(viewer, nullptr);
  auto* in = viewer->findChild<QPushButton*>("viewer_zoom_in");
  auto* out = viewer->findChild<QPushButton*>("viewer_zoom_out");
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(in->text(), QStringLiteral("+"));
  // This is the true minus sign U+2212, not the hyphen from the keyboard.
  EXPECT_EQ(out->text(), QStringLiteral("\u2212"));
  EXPECT_NE(in->findChild<Tooltip*>(), nullptr);
  EXPECT_NE(out->findChild<Tooltip*>(), nullptr);
}

}  // namespace
}  // namespace penrova::ui
