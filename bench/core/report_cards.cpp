// Report cards for a class of 40 students and 30 assignments in three
// weighted categories (1,200 graded papers with a sentence of feedback
// each): the whole-class Word file written, one student per page.
// Target: at most 2 s for the class (worst_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "penrova/gradebook/report_cards.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace penrova;
using Clock = std::chrono::steady_clock;

// Builds one made-up class and its graded history in memory, then times only the export of the
// whole-class document. The two builders run apart and are tied by text alone: student names, task
// names and the class id "c1" must be spelled the same in both. The benchmark keeps the slowest
// export rather than an average, so one slow pass shows in worst_ms.
constexpr int STUDENTS = 40, ASSIGNMENTS = 30;
const char* const CATEGORIES[3] = {"Tests", "Writing", "Homework"};

ClassRecord bench_class() {
  Json students = Json::array(), assignments = Json::array();
  for (int s = 0; s < STUDENTS; ++s) students.push_back("Pupil " + std::to_string(s) + " Lastname");
  // Tasks cycle through the categories, ten in each, and every fifth counts double. The day is
  // padded to two digits: a = 8 gives "09" and a = 9 gives "10". October has 31 days, so a larger
  // ASSIGNMENTS would soon produce dates that do not exist.
  for (int a = 0; a < ASSIGNMENTS; ++a)
    assignments.push_back(
        {{"id", "a" + std::to_string(a)},
         {"name", "Task " + std::to_string(a)},
         {"weight_category", CATEGORIES[a % 3]},
         {"max_points", 20.0 + a},
         {"date", "2025-10-" + std::string(a + 1 < 10 ? "0" : "") + std::to_string(a + 1) + "T09:00:00"},
         {"weight_multiplier", a % 5 == 0 ? 2.0 : 1.0}});
  // The category names here must match CATEGORIES, and the three weights add up to 100.
  return ClassRecord(Json{{"id", "c1"},
                          {"name", "9A English"},
                          {"teacher_name", "Lee, Ana"},
                          {"term_name", "Semester 1"},
                          {"weight_categories", Json::array({{{"name", "Tests"}, {"weight_pct", 50.0}},
                                                             {{"name", "Writing"}, {"weight_pct", 30.0}},
                                                             {{"name", "Homework"}, {"weight_pct", 20.0}}})},
                          {"students", students},
                          {"assignments", assignments}});
}

std::vector<HistoryEntry> bench_history() {
  std::vector<HistoryEntry> out;
  // The id a * STUDENTS + s is unique, from e0 to e1199. The score stays below the points
  // possible, since it is at most 19 and the total at least 20: s = 39, a = 29 gives 68 % 20 = 8
  // out of 49.
  for (int a = 0; a < ASSIGNMENTS; ++a)
    for (int s = 0; s < STUDENTS; ++s)
      out.emplace_back(Json{{"id", "e" + std::to_string(a * STUDENTS + s)},
                            {"class_id", "c1"},
                            {"student_name", "Pupil " + std::to_string(s) + " Lastname"},
                            {"assignment_name", "Task " + std::to_string(a)},
                            {"timestamp", "2025-11-01T10:00:00"},
                            {"result",
                             {{"total_awarded", (s + a) % 20},
                              {"total_possible", 20 + a},
                              {"overall_feedback", "Task " + std::to_string(a) + ": a clear answer; check your " +
                                                       "spelling of the key words and explain each step."}}}});
  return out;
}

void BM_ClassReportCards(benchmark::State& state) {
  // The folder and the data are made before the loop, so their cost stays out of the timings.
  testing::TempDir dir;
  const ClassRecord record = bench_class();
  const std::vector<HistoryEntry> history = bench_history();
  const gradebook::ReportHeader header{"Northfield School", "1 High Street\nNorthfield", "2025-2026", "Lee, Ana",
                                       "Semester 1"};
  double worst = 0.0;
  for (auto _ : state) {
    // Timed by hand because the library reports a mean. The call to entries_of falls inside the
    // measured span too.
    const auto start = Clock::now();
    const std::size_t n = gradebook::export_class_summaries_docx(header, record, gradebook::entries_of(history),
                                                                 GradeScale(), dir.path() / "class.docx");
    worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    benchmark::DoNotOptimize(n);
  }
  state.counters["worst_ms"] = worst;
  // Read after the loop, from the file the last pass wrote to the same path.
  state.counters["file_kb"] = static_cast<double>(fs::file_size(dir.path() / "class.docx")) / 1024.0;
}
// A fixed count, so worst_ms is the slowest of five exports.
BENCHMARK(BM_ClassReportCards)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
