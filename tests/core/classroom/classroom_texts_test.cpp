/*
 * Pins the texts of the classroom pages: class menus, signed points, dates, attendance lines and
 * message headings. Each test passes small literal values to the text functions and compares the
 * exact string, including fallbacks for empty or unreadable input.
 */
#include <gtest/gtest.h>

#include "penrova/classroom/classroom_texts.h"

namespace penrova::classroom {
namespace {

TEST(ClassroomTexts, ClassMenuLabelsAndSelection) {
  const std::vector<ClassSummary> classes = {
      {"c1", "9.1A", std::string("g1"), {}}, {"c2", "Art", std::nullopt, {}}, {"c3", "Drama", std::string("gone"), {}}};
  const ClassMenu menu = class_menu(classes, {{"g1", "Grade 9", {}}});
  // Only c1 has a known level. Art has none and Drama's "gone" is not in the list, so both keep
  // their bare names.
  EXPECT_EQ(menu.values, (std::vector<std::string>{"Grade 9 \u2014 9.1A", "Art", "Drama"}));
  EXPECT_EQ(menu.ids.at("Grade 9 \u2014 9.1A"), "c1");
  EXPECT_EQ(menu_selection(menu, "Art"), "Art");
  EXPECT_EQ(menu_selection(menu, "Gone"), "Grade 9 \u2014 9.1A");
  const ClassMenu empty = class_menu({}, {});
  EXPECT_EQ(empty.values, (std::vector<std::string>{"(no classes yet \u2014 create one in Gradebook)"}));
  // The placeholder has no id, so a caller must not assume that every menu value can be looked up.
  EXPECT_TRUE(empty.ids.empty());
  // Two classes with one label: the last one is reachable.
  EXPECT_EQ(class_menu({{"x", "Art", std::nullopt, {}}, {"y", "Art", std::nullopt, {}}}, {}).ids.at("Art"), "y");
}

TEST(ClassroomTexts, SignedPoints) {
  EXPECT_EQ(points_total_text(3), "+3 pts");
  EXPECT_EQ(points_total_text(-2), "-2 pts");
  EXPECT_EQ(points_total_text(0), "0 pts");
  EXPECT_EQ(running_total_text(5), "Running total: +5 points");
  EXPECT_EQ(running_total_text(0), "Running total: 0 points");
  EXPECT_EQ(preset_button_text(POSITIVE_BEHAVIORS[1]), "+2  Great participation");
  EXPECT_EQ(preset_button_text(NEGATIVE_BEHAVIORS[1]), "-2  Disruptive");
  int sum = 0;
  for (const auto& p : POSITIVE_BEHAVIORS) sum += p.points;
  for (const auto& p : NEGATIVE_BEHAVIORS) sum += p.points;
  // Penalties are stored as negative points: the rewards add up to 8 and the penalties to -5.
  EXPECT_EQ(sum, 8 - 5);
}

TEST(ClassroomTexts, DatesOfEventsAndMessages) {
  EXPECT_EQ(event_date_text("2025-10-13T14:05:09"), "13 Oct 2025, 02:05 PM");
  // Hour 0 must read as 12 AM, and hour 12 below as 12 PM.
  EXPECT_EQ(event_date_text("2025-10-03T00:30:00"), "03 Oct 2025, 12:30 AM");
  EXPECT_EQ(event_date_text("2025-10-03T12:00:00"), "03 Oct 2025, 12:00 PM");
  // Text that is not a timestamp comes back unchanged.
  EXPECT_EQ(event_date_text("yesterday"), "yesterday");
  EXPECT_EQ(event_date_text(""), "");
  EXPECT_EQ(message_date_text("2025-10-13T14:05:09"), "13 Oct, 02:05 PM");
  EXPECT_EQ(message_date_text("13/10/2025"), "13/10/2025");
}

TEST(ClassroomTexts, AttendanceLinesAndMessageWords) {
  // Statuses with a zero count are left out.
  EXPECT_EQ(attendance_record_line("Anna", {{"Present", 2}, {"Absent", 0}, {"Tardy", 1}, {"Excused", 0}}),
            "Anna:  Present 2  \u00b7  Tardy 1");
  EXPECT_EQ(message_count_text(1), "1 message");
  EXPECT_EQ(message_count_text(0), "0 messages");
  EXPECT_EQ(message_count_text(2), "2 messages");
  // An empty sender name falls back to a word for the side that wrote; a given name wins, as with
  // Grandma.
  EXPECT_EQ(message_head(FamilyMessage("c", "s", "", FROM_FAMILY, "t", "")), "Family");
  EXPECT_EQ(message_head(FamilyMessage("c", "s", "", FROM_TEACHER, "t", "")), "Me");
  EXPECT_EQ(message_head(FamilyMessage("c", "s", "Grandma", FROM_FAMILY, "t", "")), "Grandma");
}

}  // namespace
}  // namespace penrova::classroom
