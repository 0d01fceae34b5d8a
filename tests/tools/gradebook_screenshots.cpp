/*
 * Fills the gradebook with a class of 30 students, its assignments and their scores, then opens
 * the classes page at several depths for pictures. Each state first calls make_records(), which
 * creates the levels and classes once and remembers two ids, but writes the scores on every call.
 * The states then go from level to class to view, and wait until the page is idle. Scores come
 * from a formula, not from random numbers, so the marks are the same in every run.
 */
#include "tools/gradebook_screenshots.h"

#include <cmath>
#include <string>
#include <vector>

#include "penrova/app/app_window.h"
#include "penrova/gui/gradebook/classes_page.h"
#include "penrova/storage/stores.h"
#include "tools/screenshot_states.h"

namespace penrova::ui {

namespace {

ClassesPage* gradebook_page(PenrovaApp& window) { return dynamic_cast<ClassesPage*>(window.page("classes")); }

// Both stay empty until make_records() has run; a filled g_class_id is also its sign that the
// classes exist.
std::string g_level_id;
std::string g_class_id;

// FIRST and LAST are joined by position ("Mei Chen", "Ben Wu"), and the loops count to 30, so both
// arrays need 30 names.
const char* const FIRST[] = {"Mei",   "Ben",  "Ana",  "Omar", "Lucía", "Kenji", "Priya", "Tom",  "Zoe",  "Ivan",
                             "Sofia", "Liam", "Hana", "Noah", "Aisha", "Jonas", "Yuki",  "Emma", "Ravi", "Chloe",
                             "Mateo", "Lena", "Wei",  "Sara", "Diego", "Nora",  "Ali",   "Ella", "Finn", "Maya"};
const char* const LAST[] = {"Chen",  "Wu",     "Silva",  "Haddad", "García", "Sato",  "Nair",   "Baker",
                            "Kim",   "Petrov", "Rossi",  "Murphy", "Tanaka", "Cohen", "Rahman", "Berg",
                            "Ito",   "Brown",  "Patel",  "Martin", "López",  "Vogel", "Zhang",  "Ahmed",
                            "Reyes", "Olsen",  "Hassan", "Clark",  "Byrne",  "Das"};

// A max of 0 marks an assignment that gets no scores, as "Poetry" does. The date is a bare day, to
// which a time is added where it is used.
struct Def {
  const char* name;
  const char* category;
  double max;
  const char* date;
  double multiplier;
};
const Def DEFS[] = {{"Diagnostic", "Tests", 20, "2025-09-08", 1},
                    {"Book Review", "Writing", 30, "2025-09-22", 1},
                    {"Unit 1 Test", "Tests", 50, "2025-10-06", 2},
                    {"Persuasive Essay", "Writing", 40, "2025-10-13", 1},
                    {"Vocabulary Quiz", "Tests", 10, "2025-10-20", 1},
                    {"Narrative", "Writing", 25, "2025-10-27", 1.5},
                    {"Poetry", "", 0, "2025-11-03", 1}};

std::vector<std::string> roster() {
  std::vector<std::string> out;
  for (int i = 0; i < 30; ++i) out.push_back(std::string(FIRST[i]) + " " + LAST[i]);
  return out;
}

// Needs g_class_id to be set, since every entry carries it.
void save_scores() {
  const std::vector<std::string> names = roster();
  int n = 0;
  // Scores for most students and columns, a few left empty.
  int entry = 0;
  for (int s = 0; s < 30; ++s) {
    n = 0;
    for (const auto& d : DEFS) {
      ++n;
      // Leaves gaps in a fixed pattern: student 1 has none for column 5, because 1 * 7 + 5 * 3 =
      // 22 divides by 11.
      if (d.max == 0 || (s * 7 + n * 3) % 11 == 0) continue;
      HistoryEntry e = HistoryEntry::graded_paper();
      // The part before the underscore repeats after 50 entries (10 to 59), so the running number
      // at the end is what keeps ids unique. A later call produces the same ids again.
      e.set_id("20251101_0900" + std::to_string(10 + entry % 50) + "_" + std::to_string(100000 + entry));
      ++entry;
      e.set_student_name(names[static_cast<std::size_t>(s)]);
      e.set_class_id(g_class_id);
      e.set_class_name("8.2 English");
      e.set_assignment_name(d.name);
      e.set_weight_category(d.category);
      e.set_timestamp(std::string(d.date) + "T10:00:00");
      GradingResult r;
      // The remainder runs from 0 to 16, which gives 55% to 100% of the maximum, rounded to half
      // points. Student 0 in column 2 (out of 30) has remainder 7: 22.41 becomes 22.5.
      const double awarded = std::round(d.max * (0.55 + 0.45 * ((s * 13 + n * 29) % 17) / 16.0) * 2) / 2;
      r.set_totals(awarded, d.max);
      e.set_result(r);
      save_history_entry(e);
    }
  }
}

void make_records() {
  // Other pages' states clear the history, so the scores are written again each time.
  if (!g_class_id.empty()) {
    save_scores();
    return;
  }
  GradeLevel grade = GradeLevel::named("Grade 8");
  g_level_id = save_grade_level(grade);
  GradeLevel other = GradeLevel::named("Grade 9");
  save_grade_level(other);
  ClassRecord cls = ClassRecord::new_class("8.2 English", g_level_id, roster());
  // The new class is never saved itself: its document is extended with the term, the weights and
  // the assignments, and the record built from that is the one stored.
  Json doc = cls.document();
  doc["term_name"] = "Semester 1";
  doc["weight_categories"] =
      Json::array({{{"name", "Writing"}, {"weight_pct", 60.0}}, {{"name", "Tests"}, {"weight_pct", 40.0}}});
  Json list = Json::array();
  int n = 0;
  // Counting from 10 keeps the ids equally long, a0000010 to a0000016.
  for (const auto& d : DEFS)
    list.push_back({{"id", "a00000" + std::to_string(10 + n++)},
                    {"name", d.name},
                    {"weight_category", d.category},
                    {"max_points", d.max},
                    {"date", std::string(d.date) + "T09:00:00"},
                    {"weight_multiplier", d.multiplier}});
  doc["assignments"] = list;
  ClassRecord full(doc);
  // The id has to be stored before save_scores() below, which writes it into the entries.
  g_class_id = save_class(full);
  for (const char* name : {"8.1 English", "8.3 English"}) {
    ClassRecord more = ClassRecord::new_class(name, g_level_id, {"A Student", "B Student"});
    save_class(more);
  }
  save_scores();
}

// Gives up after five seconds, so a page that stays busy cannot hang the tool.
void wait_idle(PenrovaApp& window) {
  process_events_while([&] { return gradebook_page(window)->busy(); }, 5000);
}

}  // namespace

void register_gradebook_screenshot_states() {
  register_screenshot_state({"classes",
                             "grade_levels",
                             [](PenrovaApp& window) {
                               make_records();
                               // Passing through "home" makes this a real change of page even if
                               // "classes" was already open.
                               window.show_page("home");
                               window.show_page("classes");
                               wait_idle(window);
                             },
                             {}});
  register_screenshot_state({"classes",
                             "class_list",
                             [](PenrovaApp& window) {
                               make_records();
                               gradebook_page(window)->open_level(g_level_id);
                               wait_idle(window);
                             },
                             {}});
  register_screenshot_state({"classes",
                             "gradebook",
                             [](PenrovaApp& window) {
                               make_records();
                               gradebook_page(window)->open_level(g_level_id);
                               gradebook_page(window)->open_class(g_class_id);
                               wait_idle(window);
                             },
                             {}});
  for (const char* view : {"categories", "summary"}) {
    // The state runs long after this loop has ended, so the lambda captures its own copy of the
    // key.
    const std::string key = view;
    register_screenshot_state(
        {"classes", key == "categories" ? "category_breakdown" : "student_summary",
         [key](PenrovaApp& window) {
           make_records();
           ClassesPage* page = gradebook_page(window);
           page->open_level(g_level_id);
           page->open_class(g_class_id);
           page->switch_gradebook_view(key);
           wait_idle(window);
         },
         [](PenrovaApp& window) { gradebook_page(window)->switch_gradebook_view("assignments"); }});
  }
  register_screenshot_state({"classes", "class_settings",
                             [](PenrovaApp& window) {
                               make_records();
                               ClassesPage* page = gradebook_page(window);
                               page->open_level(g_level_id);
                               page->open_class(g_class_id);
                               page->open_class_settings();
                               wait_idle(window);
                             },
                             [](PenrovaApp& window) { gradebook_page(window)->close_class_settings(); }});
}

}  // namespace penrova::ui
