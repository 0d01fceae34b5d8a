// The suggestion set behind the editor's menu and the names it remembers.
#include <gtest/gtest.h>

#include "penrova/foundation/text.h"
#include "penrova/rubrics/suggestions.h"

namespace penrova {
namespace {

TEST(Suggestions, LabelsAndHints) {
  EXPECT_EQ(suggestion_label({"Evidence", "d", 12.5, 0}), "Evidence  (12.5 pts)");
  EXPECT_EQ(suggestion_label({"Tone", "d", 10.0, 0}), "Tone  (10 pts)");
  EXPECT_EQ(suggestion_hint({"Tone", "Short.", 10, 0}), "Tone — Short.");
  const std::string long_text(200, 'x');
  const std::string hint = suggestion_hint({"Tone", long_text, 10, 0});
  EXPECT_EQ(hint, "Tone — " + std::string(180, 'x') + "…");
  // Cut by characters, not bytes.
  std::string accented;
  for (int i = 0; i < 190; ++i) accented += "é";
  EXPECT_EQ(text::length(suggestion_hint({"T", accented, 1, 0})), text::length("T — ") + 181);
}

TEST(Suggestions, OfferTakeAndRemember) {
  SuggestionSet set;
  EXPECT_TRUE(set.empty());
  set.offer({{"Evidence", "e", 5, 0}, {"Tone", "t", 4, 0}, {"Evidence", "again", 5, 0}});
  EXPECT_EQ(set.labels(), (std::vector<std::string>{"Evidence  (5 pts)", "Tone  (4 pts)"}));
  ASSERT_NE(set.find("Evidence  (5 pts)"), nullptr);
  EXPECT_EQ(set.find("Evidence  (5 pts)")->description, "again");

  const auto taken = set.take("Tone  (4 pts)");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->name, "Tone");
  EXPECT_FALSE(set.take("Tone  (4 pts)"));
  EXPECT_EQ(set.labels().size(), 1u);

  // A new set replaces the old one; the offered names pile up until reset.
  set.offer({{"Voice", "v", 3, 0}});
  EXPECT_EQ(set.labels(), (std::vector<std::string>{"Voice  (3 pts)"}));
  EXPECT_EQ(set.offered(), (std::vector<std::string>{"Evidence", "Tone", "Evidence", "Voice"}));
  set.reset();
  EXPECT_TRUE(set.empty());
  EXPECT_TRUE(set.offered().empty());
}

}  // namespace
}  // namespace penrova
