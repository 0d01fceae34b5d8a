/*
 * Checks the warning text for closing the app during work, built from the queue's items and a flag
 * for a file being read. With neither unfinished papers nor a file there is no text, so nothing to
 * ask.
 */
#include "penrova/shell/close_question.h"

#include <gtest/gtest.h>

namespace penrova {
namespace {

TEST(CloseQuestion, CountsUnfinishedPapersAndAFileBeingRead) {
  std::vector<QueueItem> items;
  for (QueueStatus status : {QueueStatus::done, QueueStatus::error}) {
    items.push_back(QueueItem::pending("i" + std::to_string(items.size()), "t"));
    items.back().set_status(status);
  }
  EXPECT_EQ(close_while_busy_text(items, false), std::nullopt) << "finished and failed papers hold nothing up";

  const std::string carry_on = " If you close now, they carry on where they stopped the next time you start the app.";
  EXPECT_EQ(close_while_busy_text(items, true), "A file is still being read into papers." + carry_on);
  // The done and failed items stay in the list, so a count of 1 here shows that they are left out.
  items.push_back(QueueItem::pending("p1", "t"));
  EXPECT_EQ(close_while_busy_text(items, false), "1 paper is still being graded or waiting to be graded." + carry_on);
  items.push_back(QueueItem::pending("p2", "t"));
  items.back().set_status(QueueStatus::grading);
  EXPECT_EQ(
      close_while_busy_text(items, true),
      "2 papers are still being graded or waiting to be graded. A file is still being read into papers." + carry_on);
}

}  // namespace
}  // namespace penrova
