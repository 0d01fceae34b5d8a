// The History list's filters and its "Export to Excel": which papers a class,
// an assignment and a range of days let through, the menus' choices, and the
// workbook written of the papers shown, read back by openpyxl.
#include <gtest/gtest.h>

#include <algorithm>

#include "penrova/history/detail_view.h"
#include "penrova/history/history_filter.h"
#include "penrova/storage/grade_scale.h"
#include "support/test_support.h"

namespace penrova {
namespace {

using namespace history_view;
namespace fs = std::filesystem;

HistorySnapshot::EntryPtr paper(const std::string& student, const std::string& class_name,
                                const std::string& assignment, const std::string& timestamp, double awarded = 17) {
  return std::make_shared<const HistoryEntry>(Json{{"id", student},
                                                   {"student_name", student},
                                                   {"class_name", class_name},
                                                   {"assignment_name", assignment},
                                                   {"rubric_name", "Essay rubric"},
                                                   {"timestamp", timestamp},
                                                   {"result", {{"total_awarded", awarded}, {"total_possible", 20}}}});
}

// Newest first, as the index keeps them.
HistorySnapshot history() {
  return HistorySnapshot({paper("Ann", "7.1", "Book Review", "2026-12-21T09:05:13"),
                          paper("Ben", "7.2", "Book Review", "2026-12-20T23:59:59"),
                          paper("Cy", "7.1", "Unit 3 test", "2026-12-14T08:00:00"),
                          paper("Di", "", "", "2026-11-30T10:00:00"), paper("Eve", " 7.1 ", "Book Review", "garbled")},
                         4);
}

std::vector<std::string> names(const std::vector<HistorySnapshot::EntryPtr>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry->student_name());
  return out;
}

TEST(HistoryFilter, ClassAssignmentAndDaysTogether) {
  const HistorySnapshot all = history();
  struct Case {
    HistoryFilter filter;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {{}, {"Ann", "Ben", "Cy", "Di", "Eve"}},
      // A class name as stored with spaces around it is the same class.
      {{.class_name = "7.1"}, {"Ann", "Cy", "Eve"}},
      {{.class_name = ""}, {"Di"}},
      {{.assignment = "Book Review"}, {"Ann", "Ben", "Eve"}},
      {{.class_name = "7.1", .assignment = "Book Review"}, {"Ann", "Eve"}},
      // Both days are included; a time late in the day is still that day.
      {{.dates = {"2026-12-14", "2026-12-20"}}, {"Ben", "Cy"}},
      {{.dates = {"2026-12-21", ""}}, {"Ann"}},
      {{.dates = {"", "2026-11-30"}}, {"Di"}},
      // A paper whose time can't be read is in no range of days.
      {{.class_name = "7.1", .dates = {"2000-01-01", "2100-01-01"}}, {"Ann", "Cy"}},
      {{.class_name = "9.9"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(filter_entries(all, c.filter)), c.shown);
}

TEST(HistoryFilter, DatePresetsCountBackFromToday) {
  EXPECT_EQ(preset_range(DatePreset::all, "2026-12-21"), (DateRange{}));
  EXPECT_EQ(preset_range(DatePreset::today, "2026-12-21"), (DateRange{"2026-12-21", "2026-12-21"}));
  EXPECT_EQ(preset_range(DatePreset::last_7_days, "2026-12-21"), (DateRange{"2026-12-15", "2026-12-21"}));
  // Across a month, a year and a leap day.
  EXPECT_EQ(preset_range(DatePreset::last_30_days, "2026-03-01"), (DateRange{"2026-01-31", "2026-03-01"}));
  EXPECT_EQ(preset_range(DatePreset::last_7_days, "2028-03-02"), (DateRange{"2028-02-25", "2028-03-02"}));
  EXPECT_EQ(add_days("2026-01-01", -1), "2025-12-31");
  EXPECT_EQ(add_days("2024-02-28", 1), "2024-02-29");
  EXPECT_EQ(add_days("2026-02-30", 1), "");
  // Two days picked back to front still mean the days between them.
  EXPECT_EQ(preset_range(DatePreset::between, "2026-12-21", {"2026-12-20", "2026-12-01"}),
            (DateRange{"2026-12-01", "2026-12-20"}));
  EXPECT_EQ(preset_range(DatePreset::between, "2026-12-21", {"2026-12-01", ""}), (DateRange{"2026-12-01", ""}));
  // What the boxes hold, trimmed; a day they refuse sets no limit.
  EXPECT_EQ(typed_range(" 2026-12-01 ", "2026-13-40"), (DateRange{"2026-12-01", ""}));
  EXPECT_EQ(typed_range("", "  2026-12-20"), (DateRange{"", "2026-12-20"}));

  EXPECT_EQ(date_field_refusal(""), "");
  EXPECT_EQ(date_field_refusal(" 2026-12-01 "), "");
  for (const char* bad : {"2026-13-01", "1/12/2026", "yesterday"})
    EXPECT_NE(date_field_refusal(bad).find(bad), std::string::npos) << bad;
}

TEST(HistoryFilter, MenusOfferWhatTheHistoryHolds) {
  const HistorySnapshot all = history();
  EXPECT_EQ(class_choices(all),
            (std::vector<FilterChoice>{
                {ALL_CLASSES_CHOICE, std::nullopt}, {"7.1", "7.1"}, {"7.2", "7.2"}, {NO_CLASS_CHOICE, ""}}));
  // A class's menu of assignments holds only that class's.
  EXPECT_EQ(assignment_choices(all, std::string("7.2")),
            (std::vector<FilterChoice>{{ALL_ASSIGNMENTS_CHOICE, std::nullopt}, {"Book Review", "Book Review"}}));
  EXPECT_EQ(assignment_choices(all, std::nullopt).size(), 4u);  // all, two names, none
  EXPECT_EQ(shown_count_text(2, 5, true), "Showing 2 of 5 papers");
  EXPECT_EQ(shown_count_text(1, 1, false), "1 paper");
}

TEST(HistoryFilter, ExportWritesThePapersShownReadBackByOpenpyxl) {
  testing::TempDir dir;
  const HistorySnapshot all = history();
  const HistoryFilter filter{.class_name = "7.1", .dates = {"2026-12-01", "2026-12-31"}};
  const std::vector<HistorySnapshot::EntryPtr> shown = filter_entries(all, filter);
  EXPECT_EQ(export_sheet_name(filter, "2026-12-21"), "Results 7.1 2026-12-21.xlsx");
  EXPECT_EQ(export_sheet_name({.assignment = "Unit 3: test/B"}, "2026-12-21"),
            "Results Unit 3_ test_B 2026-12-21.xlsx");
  const fs::path out = dir.path() / "history.xlsx";
  EXPECT_EQ(export_shown_xlsx(shown, filter, out, default_scale()), 2u);

  const std::string script =
      "import openpyxl,sys,json; wb=openpyxl.load_workbook(sys.argv[1]); ws=wb.worksheets[0]; "
      "print(json.dumps({'title': ws.title, 'rows': [[c.value for c in r] for r in ws.iter_rows(min_row=2)]}))";
  const auto [status, output] = testing::run_command(testing::system_python() + " -c " + testing::shell_quote(script) +
                                                     " " + testing::shell_quote(out) + " 2>&1");
  ASSERT_EQ(status, 0) << output;
  const Json book = Json::parse(output);
  EXPECT_EQ(book["title"], "7.1");
  ASSERT_EQ(book["rows"].size(), 2u);  // Ann and Cy, each once; Ben (7.2) and Eve (no day) are not shown
  std::vector<std::string> students;
  for (const Json& row : book["rows"]) students.push_back(row[2].get<std::string>());
  std::sort(students.begin(), students.end());
  EXPECT_EQ(students, (std::vector<std::string>{"Ann", "Cy"}));
  EXPECT_EQ(book["rows"][0][1], "7.1");
  EXPECT_EQ(book["rows"][0][7], 85.0);
}

// The list row fitted to the room, measured one unit per byte so the cases read plainly.
TEST(HistoryRowFit, RubricFirstThenTheTimeThenTheName) {
  const ListRow row{"Anna Li", "ESL Writing - 5 Trait", "17/20", "2026-12-21 09:05"};
  const TextWidth width = [](const std::string& text) {
    int n = 0;
    for (const unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;  // code points
    return n;
  };
  const CutText cut = [&width](const std::string& text, int room) {
    std::string out = text;
    while (!out.empty() && width(out + "\u2026") > room) {
      out.pop_back();
      while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    }
    return out.empty() ? std::string() : out + "\u2026";
  };
  const std::string whole = list_row_text(row, row.rubric);
  const int full = width(whole);
  struct Case {
    int room;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {full, whole},
      {full - 9, "Anna Li  \u00b7  ESL Writing\u2026  \u00b7  17/20  \u00b7  2026-12-21 09:05"},
      // No room for any rubric: it goes, then the separators tighten.
      {41, "Anna Li  \u00b7  17/20  \u00b7  2026-12-21 09:05"},
      {37, "Anna Li \u00b7 17/20 \u00b7 2026-12-21 09:05"},
      // Then the time of day goes and the date stays whole.
      {30, "Anna Li \u00b7 17/20 \u00b7 2026-12-21"},
      // Only then is the name cut: score and date stay.
      {26, "Anna\u2026 \u00b7 17/20 \u00b7 2026-12-21"},
  };
  for (const Case& c : cases) {
    const std::string shown = fit_list_row(row, c.room, width, cut);
    EXPECT_EQ(shown, c.shown) << c.room;
    EXPECT_LE(width(shown), c.room) << c.room;
  }
}

}  // namespace
}  // namespace penrova
