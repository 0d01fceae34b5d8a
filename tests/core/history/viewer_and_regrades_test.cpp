// The page viewer's arithmetic and the History page's bookkeeping of the
// regrades it started.
#include <gtest/gtest.h>

#include <algorithm>

#include "penrova/history/history_texts.h"
#include "penrova/history/pending_regrades.h"
#include "penrova/history/viewer_zoom.h"

namespace penrova {
namespace {

using namespace history_view;

TEST(ViewerZoom, StepsStopExactlyAtTheLimits) {
  double zoom = 1.0;
  // Forty steps of 1.25 multiply the zoom by about 7500, so the loop ends by pressing against the
  // limit again and again. EXPECT_EQ asks for the limit itself, not for a value that rounding left
  // close to it.
  for (int i = 0; i < 40; ++i) zoom = zoom_by(zoom, ZOOM_STEP);
  EXPECT_EQ(zoom, MAX_ZOOM);
  for (int i = 0; i < 40; ++i) zoom = zoom_by(zoom, 1.0 / ZOOM_STEP);
  EXPECT_EQ(zoom, MIN_ZOOM);
  EXPECT_DOUBLE_EQ(zoom_by(1.0, ZOOM_STEP), 1.25);
  EXPECT_DOUBLE_EQ(zoom_by(1.0, 1.0 / ZOOM_STEP), 0.8);
}

TEST(ViewerZoom, FitUsesTheTighterSideWithinMarginAndLimits) {
  struct Case {
    int area_w, area_h, image_w, image_h;
    double zoom;
  };
  // Each side of the area loses 40, is then raised to at least 200, and the smaller ratio to the
  // image wins. In the first row 1000 / 2000 = 0.5 beats 800 / 1000 = 0.8; in the third, 60 is
  // raised to 200 and 200 / 400 = 0.5.
  const std::vector<Case> cases = {
      {1040, 840, 2000, 1000, 0.5},     // width decides: 1000 / 2000
      {1040, 540, 1000, 2000, 0.25},    // height decides: 500 / 2000
      {100, 100, 400, 400, 0.5},        // at least 200 of room each way
      {1040, 1040, 10, 10, MAX_ZOOM},   // a tiny image stops at the largest zoom
      {240, 240, 100000, 10, MIN_ZOOM}  // a huge one at the smallest
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(fit_zoom(c.area_w, c.area_h, c.image_w, c.image_h), c.zoom)
        << c.area_w << "x" << c.area_h << " " << c.image_w << "x" << c.image_h;
}

TEST(ViewerZoom, DrawnSizeRoundsDownAndKeepsAPixel) {
  EXPECT_EQ(drawn_size(1000, 501, 0.5), (DrawnSize{500, 250}));
  // 3 * 0.1 is 0.3, which rounds down to 0, so each side is raised to 1.
  EXPECT_EQ(drawn_size(3, 3, 0.1), (DrawnSize{1, 1}));
  EXPECT_EQ(drawn_size(10, 10, 6.0), (DrawnSize{60, 60}));
}

TEST(ViewerPages, StepsWrapAndIndexesClamp) {
  EXPECT_EQ(step_page(2, +1, 3), 0u);
  EXPECT_EQ(step_page(0, -1, 3), 2u);
  EXPECT_EQ(step_page(1, +1, 3), 2u);
  EXPECT_EQ(step_page(0, +1, 1), 0u);
  // With no pages there is no count to wrap around, so a remainder by it must be avoided. The 0
  // returned is then not a valid index.
  EXPECT_EQ(step_page(0, +1, 0), 0u);
  EXPECT_EQ(clamp_page(7, 3), 2u);
  EXPECT_EQ(clamp_page(-2, 3), 0u);
  EXPECT_EQ(clamp_page(1, 3), 1u);
  EXPECT_EQ(clamp_page(4, 0), 0u);
}

TEST(ViewerPages, CaptionNamesThePageOnlyWhenThereAreSeveral) {
  // The index counts from 0 and the caption from 1.
  EXPECT_EQ(viewer_caption("Ana", 1, 3), "Ana \u2014 page 2 of 3");
  EXPECT_EQ(viewer_caption("Ana", 0, 1), "Ana");
  EXPECT_EQ(viewer_caption("", 0, 2), "Student work \u2014 page 1 of 2");
  EXPECT_EQ(page_open_failure("not an image"), "Couldn't open this page: not an image");
}

QueueItem item(const std::string& id, QueueStatus status) {
  QueueItem q = QueueItem::pending(id, "2025-10-01T09:00:00");
  q.set_status(status);
  return q;
}

TEST(PendingRegrades, FinishedWhenDoneFailedOrGone) {
  PendingRegrades pending;
  pending.add("q1", "e1");
  pending.add("q2", "e2");
  pending.add("q3", "e3");
  pending.add("q4", "e4");
  EXPECT_TRUE(pending.waits_for_entry("e2"));
  EXPECT_FALSE(pending.waits_for_entry("e9"));

  // "other" is done but was never added, so it must not be reported.
  const std::vector<QueueItem> items = {item("q1", QueueStatus::pending), item("q2", QueueStatus::grading),
                                        item("q3", QueueStatus::done), item("other", QueueStatus::done)};
  std::vector<std::string> finished = pending.take_finished(items);
  std::sort(finished.begin(), finished.end());
  EXPECT_EQ(finished, (std::vector<std::string>{"e3", "e4"}));  // q4 left the queue
  EXPECT_EQ(pending.size(), 2u);
  // Taking an entry also forgets it, so the same queue reports nothing the second time.
  EXPECT_TRUE(pending.take_finished(items).empty());

  // An error ends the wait just as done does. q3 is missing here but was already taken, so it
  // isn't reported again, and q2 is still grading.
  const std::vector<QueueItem> later = {item("q1", QueueStatus::error), item("q2", QueueStatus::grading)};
  EXPECT_EQ(pending.take_finished(later), std::vector<std::string>{"e1"});
  EXPECT_FALSE(pending.empty());
}

TEST(TranscriptionRegrade, BlankTextIsRefused) {
  for (const char* blank : {"", "   ", "\n\t \n"}) EXPECT_EQ(transcription_refusal(blank), BLANK_TRANSCRIPTION_TEXT);
  // An empty refusal means the text is accepted.
  EXPECT_EQ(transcription_refusal(" I went home. "), "");
}

}  // namespace
}  // namespace penrova
