/*
 * Checks the trail of visited pages behind a back button: navigating stores the page being left,
 * and going back makes the newest stored page current again and removes it.
 */
#include "penrova/shell/back_history.h"

#include <gtest/gtest.h>

namespace penrova {
namespace {

TEST(BackHistory, KeepsTheLastTwentyAndBackEmptiesIt) {
  BackHistory h;
  h.navigate("home");  // nothing was current: nothing remembered
  EXPECT_TRUE(h.empty());
  // 25 changes alternate over pages p0..p24.
  for (int i = 0; i < 25; ++i) h.navigate("p" + std::to_string(i));
  // After "home", 25 changes store the 25 pages left, home and p0 to p23; the limit of 20 drops
  // the oldest five.
  ASSERT_EQ(h.entries().size(), 20u);
  EXPECT_EQ(h.entries().front(), "p4");  // home, p0..p3 dropped, oldest first
  EXPECT_EQ(h.entries().back(), "p23");
  EXPECT_EQ(h.current(), "p24");

  for (int i = 23; i >= 4; --i) {
    const auto key = h.back();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, "p" + std::to_string(i));
    EXPECT_EQ(h.current(), *key);
  }
  EXPECT_TRUE(h.empty());
  EXPECT_FALSE(h.back().has_value());
  EXPECT_EQ(h.current(), "p4");
}

TEST(BackHistory, SamePageOrForgetfulNavigationAddsNothing) {
  BackHistory h;
  h.navigate("home");
  h.navigate("camera");
  h.navigate("camera");
  EXPECT_EQ(h.entries(), std::vector<std::string>{"home"});
  // Passing false still changes the current page but does not store "camera", the page being left.
  h.navigate("rubrics", false);
  EXPECT_EQ(h.entries(), std::vector<std::string>{"home"});
  EXPECT_EQ(h.top(), "home");
  EXPECT_EQ(h.current(), "rubrics");
}

}  // namespace
}  // namespace penrova
