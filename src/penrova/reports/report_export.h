// Word reports of graded papers: one entry's report (grade first, then the
// transcription with its errors struck through in red and corrected lines
// below them, the criteria table, the comment and the flags), and the
// corrections document of one assignment for a whole class.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "penrova/docx/docx_writer.h"
#include "penrova/foundation/json_io.h"
#include "penrova/storage/class_record.h"
#include "penrova/storage/grade_scale.h"
#include "penrova/storage/grading_result.h"
#include "penrova/storage/history_entry.h"

namespace penrova {

/// Colour of struck-through errors and of the fixed words of a corrected line.
inline constexpr docx::Rgb CORRECTION_RED{192, 0, 0};
/// Colour of the explanatory note above the transcription.
inline constexpr docx::Rgb NOTE_GREY{96, 96, 96};
/// Said wherever a paper graded from a transcription the teacher corrected is
/// shown (its report, History), so the grade is not read as the model's own reading.
inline constexpr const char* TRANSCRIPTION_CORRECTED_NOTE = "Transcription corrected by the teacher";

/// Percentage and grade label of a GradingResult: a percentage only when
/// `total_possible` is present and non-zero and both totals read as numbers.
struct ResultScore {
  std::optional<double> pct;
  std::string label;  // empty without a percentage or with an empty scale
};
ResultScore result_score(const GradingResult& result, const GradeScale& scale);

/// "Total: {total} / {possible}" plus "  ({p}%)" and "  —  {label}" when known.
std::string score_line_text(const GradingResult& result, const GradeScale& scale);

/// Appends the annotated transcription: every line as written with each
/// usable correction's error struck through in red (first occurrence per line,
/// first match wins an overlap), followed, for lines with a fix, by the
/// corrected line in italics with the fixed words in red. `before_struck_text`,
/// when given, runs first, and only when some line has text struck through.
void add_annotated_transcription(docx::Document& doc, const std::string& transcription, const Json& corrections,
                                 const std::function<void()>& before_struck_text = {});

/// Appends the report of one history entry.
void add_entry_report(docx::Document& doc, const HistoryEntry& entry, const GradeScale& scale);

/// The report of one entry as the bytes of a .docx package.
std::string history_entry_docx_bytes(const HistoryEntry& entry, const GradeScale& scale);

/// Writes the report of one entry to `out_path`; every failure propagates.
void export_history_entry_docx(const HistoryEntry& entry, const GradeScale& scale,
                               const std::filesystem::path& out_path);

/// Writes one report per student graded on `assignment_name` in the class
/// (latest entry per student; roster students first), separated by page
/// breaks, and returns how many students it holds. The file is written even
/// when nobody was graded.
int export_assignment_corrections_docx(const ClassRecord& class_data, const std::vector<HistoryEntry>& history_entries,
                                       const std::string& assignment_name, const GradeScale& scale,
                                       const std::filesystem::path& out_path);

}  // namespace penrova
