/*
 * Checks the sizing, caching and redraw timing of drop shadows without drawing anything. A level
 * name gives a margin and a pixel geometry, and the geometry and a bitmap size give the rectangle
 * to fill. Sizes snapped to steps of four and scalings counted in thousandths form the values that
 * decide whether an image can be reused or a redraw is due. The cache, the gate and the debounce
 * hold state, so the order of calls inside their tests matters, while the other functions are
 * checked call by call.
 */
#include "penrova/design/shadow_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace penrova::shadow {
namespace {

TEST(ShadowGeometry, MarginIsTheWholePartOfBlurTimesOnePointSixPlusOffsetPlusFour) {
  // For "md", blur 12 and offset 4 give 12 x 1.6 + 4 + 4 = 27.2, cut to 27. The last three names
  // match no level and get the "md" margin; "SM" is among them because the lookup is
  // case-sensitive.
  const std::pair<const char*, int> cases[] = {
      {"xs", 9}, {"sm", 15}, {"md", 27}, {"lg", 44}, {"xl", 64}, {"huge", 27}, {"", 27}, {"SM", 27},
  };
  for (const auto& [level, margin] : cases) EXPECT_EQ(padding_for(level), margin) << level;
  EXPECT_EQ(level_named("nope").name, "md");
}

TEST(ShadowGeometry, SizesSnapToFourWithTiesToTheMultipleOfEight) {
  // 10 lies midway between 8 and 12 and goes to 8, while 14 lies midway between 12 and 16 and goes
  // to 16. Small and negative sizes are lifted to 4, so a snapped size is never zero.
  const std::pair<int, int> cases[] = {
      {-5, 4},  {0, 4},   {1, 4},   {2, 4},   {3, 4},     {4, 4},     {5, 4},     {6, 8},
      {7, 8},   {8, 8},   {9, 8},   {10, 8},  {11, 12},   {12, 12},   {13, 12},   {14, 16},
      {15, 16}, {18, 16}, {22, 24}, {26, 24}, {401, 400}, {402, 400}, {403, 404}, {406, 408},
  };
  for (const auto& [size, snapped] : cases) EXPECT_EQ(snap_size(size), snapped) << size;
}

TEST(ShadowGeometry, ScalingOfZeroOrLessReadsAsOneAndCountsInThousandths) {
  EXPECT_EQ(scaling_millis(0), 1000);
  EXPECT_EQ(scaling_millis(-2), 1000);
  EXPECT_EQ(scaling_millis(1.25), 1250);
  // 1250.4 thousandths round to 1250, so tiny differences in the reported scaling do not count as
  // a new scaling.
  EXPECT_EQ(scaling_millis(1.2504), 1250);
  EXPECT_EQ(scaling_millis(1.5), 1500);
}

TEST(ShadowGeometry, ColoursReadOnlyAsHashAndSixHexDigits) {
  EXPECT_EQ(parse_hex("#F9FAFB"), (Rgb{0xF9, 0xFA, 0xFB}));
  EXPECT_EQ(parse_hex("#1f2937"), (Rgb{0x1F, 0x29, 0x37}));
  for (const char* bad : {"", "F9FAFB", "#F9FAF", "#F9FAFBB", "#G9FAFB", "transparent"})
    EXPECT_FALSE(parse_hex(bad).has_value()) << bad;
}

TEST(ShadowGeometry, MaskValueAndRectangleOfEachLevel) {
  struct Case {
    const char* level;
    int mask;
    ShadowRect rect;  // of a 200 x 100 bitmap at scaling 1
  };
  // For "md" the margin 27 and spread -1 inset each side by 28, then the offset 4 moves the
  // rectangle down: left 28, top 28 + 4 = 32, right 200 - 28 = 172, bottom 100 - 28 + 4 = 76. For
  // "xl" the top, 80, lies below the bottom, 44, which is what counts as empty.
  const Case cases[] = {
      {"xs", 14, {9, 10, 191, 92}},  {"sm", 21, {15, 17, 185, 87}}, {"md", 25, {28, 32, 172, 76}},
      {"lg", 25, {46, 54, 154, 62}}, {"xl", 28, {68, 80, 132, 44}},
  };
  for (const Case& c : cases) {
    const PixelGeometry g = pixel_geometry(level_named(c.level), 12, 1.0);
    EXPECT_EQ(g.mask_value, c.mask) << c.level;
    EXPECT_EQ(shadow_rect(200, 100, g), c.rect) << c.level;
  }
  // "xl" leaves no room in a bitmap 100 high: the rectangle is empty.
  EXPECT_TRUE(shadow_rect(200, 100, pixel_geometry(level_named("xl"), 12, 1.0)).empty());
  EXPECT_FALSE(shadow_rect(200, 100, pixel_geometry(level_named("lg"), 12, 1.0)).empty());
}

TEST(ShadowGeometry, GeometryGrowsWithTheScalingLikeTheCardsMargin) {
  const PixelGeometry one = pixel_geometry(level_named("md"), 12, 1.0);
  EXPECT_DOUBLE_EQ(one.sigma, 12);
  EXPECT_EQ(one.offset, 4);
  EXPECT_EQ(one.spread, -1);
  EXPECT_EQ(one.margin, 27);
  EXPECT_EQ(one.radius, 12);
  // The margin is the whole margin scaled, 27 x 1.5, and not the formula run again on scaled
  // values: 18 x 1.6 + 6 + 4 would give 38. Spread -1.5 becomes -2, and the mask value does not
  // depend on the scaling.
  const PixelGeometry big = pixel_geometry(level_named("md"), 12, 1.5);
  EXPECT_DOUBLE_EQ(big.sigma, 18);
  EXPECT_EQ(big.offset, 6);
  EXPECT_EQ(big.spread, -2);
  EXPECT_EQ(big.margin, 41);  // 40.5 rounded as the theme rounds pixels
  EXPECT_EQ(big.radius, 18);
  EXPECT_EQ(big.mask_value, one.mask_value);
}

TEST(ShadowCache, EvictsTheFirstInsertedAndAHitDoesNotRefreshIt) {
  FifoCache<int, std::string> cache(3);
  cache.insert(1, "one");
  cache.insert(2, "two");
  cache.insert(3, "three");
  ASSERT_NE(cache.find(1), nullptr);  // a hit on the oldest...
  EXPECT_EQ(*cache.find(1), "one");
  cache.insert(4, "four");  // ...does not save it
  EXPECT_EQ(cache.find(1), nullptr);
  EXPECT_NE(cache.find(2), nullptr);
  EXPECT_NE(cache.find(4), nullptr);
  EXPECT_EQ(cache.size(), 3u);

  // The value changes in place and the key stays the oldest of 2, 3 and 4, so inserting 5 evicts
  // it next.
  cache.insert(2, "TWO");  // a held key keeps its age
  EXPECT_EQ(*cache.find(2), "TWO");
  cache.insert(5, "five");
  EXPECT_EQ(cache.find(2), nullptr);
  EXPECT_EQ(cache.size(), 3u);

  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.find(4), nullptr);
}

TEST(ShadowCache, NinetySeventhSizeEvictsTheFirstEvenJustAfterItWasUsed) {
  FifoCache<ShadowKey, int, ShadowKeyHash> cache(SHADOW_CACHE_ENTRIES);
  auto key = [](int width) { return ShadowKey{width, 300, 12, "sm", 1000, "#F9FAFB", "#111827"}; };
  // Widths 4 to 384 fill the cache exactly. The next one, 388, pushes out width 4 although it was
  // looked up just before, and width 8 stays.
  for (int i = 0; i < 96; ++i) cache.insert(key(4 * (i + 1)), i);
  EXPECT_EQ(cache.size(), 96u);
  ASSERT_NE(cache.find(key(4)), nullptr);
  cache.insert(key(4 * 97), 96);
  EXPECT_EQ(cache.find(key(4)), nullptr);
  EXPECT_NE(cache.find(key(8)), nullptr);
  EXPECT_EQ(cache.size(), 96u);
}

TEST(ShadowCache, EveryPartOfTheKeyTellsImagesApart) {
  const ShadowKey base{400, 300, 12, "sm", 1000, "#F9FAFB", "#111827"};
  std::vector<ShadowKey> keys{base};
  // Each variant starts from a fresh copy of the base, so it differs from it in one field only. If
  // key comparison ignored that field, the variant would overwrite the base entry and both the
  // size and the stored index would be wrong.
  auto with = [&](auto change) {
    ShadowKey k = base;
    change(k);
    keys.push_back(k);
  };
  with([](ShadowKey& k) { k.width = 404; });
  with([](ShadowKey& k) { k.height = 304; });
  with([](ShadowKey& k) { k.radius = 16; });
  with([](ShadowKey& k) { k.level = "md"; });
  with([](ShadowKey& k) { k.scaling = 1250; });
  with([](ShadowKey& k) { k.base_light = "#FFFFFF"; });
  with([](ShadowKey& k) { k.base_dark = "#1F2937"; });
  FifoCache<ShadowKey, std::size_t, ShadowKeyHash> cache(SHADOW_CACHE_ENTRIES);
  for (std::size_t i = 0; i < keys.size(); ++i) cache.insert(keys[i], i);
  EXPECT_EQ(cache.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(*cache.find(keys[i]), i);
}

TEST(ShadowRedraw, SkipsTooSmallAndUnchangedSnappedSizes) {
  // The gate remembers the last size it let through and answers only when the snapped size or the
  // scaling differs from it. Refused calls leave that memory alone, so the order of the calls
  // below matters.
  RedrawGate gate;
  const int margin = 27;                                      // "md"
  EXPECT_FALSE(gate.next(20, 20, 1.0, margin).has_value());   // no room for a shadow
  EXPECT_FALSE(gate.next(61, 400, 1.0, margin).has_value());  // one side below 2 x 27 + 8
  EXPECT_EQ(gate.next(62, 400, 1.0, margin), (DrawSize{64, 400, 1000}));
  EXPECT_FALSE(gate.next(62, 400, 1.0, margin).has_value());               // unchanged
  EXPECT_FALSE(gate.next(63, 401, 1.0, margin).has_value());               // snaps to the same
  EXPECT_EQ(gate.next(63, 401, 1.25, margin), (DrawSize{64, 400, 1250}));  // new scaling
  EXPECT_FALSE(gate.next(63, 401, 1.2504, margin).has_value());            // same to 3 decimals
  EXPECT_FALSE(gate.next(66, 401, 1.25, margin).has_value());              // a tie snaps to 64
  EXPECT_EQ(gate.next(67, 401, 1.25, margin), (DrawSize{68, 400, 1250}));
  EXPECT_EQ(gate.last(), (DrawSize{68, 400, 1250}));
}

// Times are passed in as plain milliseconds, so the test never sleeps.
TEST(ShadowRedraw, DebounceFiresOnceSeventyMillisecondsAfterTheLastRequest) {
  Debounce d;
  EXPECT_EQ(d.delay(), 70);
  EXPECT_FALSE(d.pending());
  EXPECT_FALSE(d.fire(1000));

  // A resize storm: 50 requests 10 ms apart; nothing is due until it pauses.
  for (int i = 0; i < 50; ++i) {
    d.request(1000 + 10 * i);
    // Each request restarts the 70 ms wait. Counted from the first request, the wait would end at
    // 1070 and the check at 1079 would fire.
    EXPECT_FALSE(d.fire(1000 + 10 * i + 9)) << i;
  }
  const std::int64_t last = 1000 + 10 * 49;
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.remaining(last + 30), 40);
  // The last request is at 1490, so the limit is 1560 and counts as due itself: 1559 is too early,
  // 1560 fires.
  EXPECT_FALSE(d.fire(last + 69));
  EXPECT_TRUE(d.fire(last + 70));
  EXPECT_FALSE(d.pending());
  EXPECT_FALSE(d.fire(last + 200));  // once only
  EXPECT_EQ(d.remaining(last + 200), 0);

  d.request(5000);
  d.cancel();
  EXPECT_FALSE(d.pending());
  EXPECT_FALSE(d.fire(9000));
}

}  // namespace
}  // namespace penrova::shadow
