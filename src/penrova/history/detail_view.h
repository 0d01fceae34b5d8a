// What the History page shows of one entry, as text: the list row, the
// detail panel's lines and the name an exported report is offered under.
// Built from the typed record, so the page never reads a member itself.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "penrova/storage/grade_scale.h"
#include "penrova/storage/history_entry.h"

namespace penrova::history_view {

/// Thumbnail boxes: a lone page is shown large, several side by side.
inline constexpr int SINGLE_PAGE_BOX = 360;
inline constexpr int MULTI_PAGE_BOX = 160;

/// `student_name`, or "(no name)" when empty.
std::string display_name(const HistoryEntry& entry);

/// A list row's parts. Cut to fit, the row gives up its rubric name first:
/// the name, the score and the date tell papers apart.
struct ListRow {
  std::string name;
  std::string rubric;
  std::string score;  // "{awarded}/{possible}", each total "?" when absent
  std::string when;   // "2025-10-13 14:05", empty when the entry has no time
};
ListRow list_row(const HistoryEntry& entry);

/// "{name}  ·  {rubric}  ·  {score}  ·  {when}" (without the last part when
/// there is no time), with `rubric` in place of the row's own.
std::string list_row_text(const ListRow& row, const std::string& rubric);
std::string list_row_text(const HistoryEntry& entry);

/// Measures a text's width; cuts a text to a width, ending it with "…".
using TextWidth = std::function<int(const std::string&)>;
using CutText = std::function<std::string(const std::string&, int width)>;

/// The row as it fits in `room`: the rubric name is cut first (kept while a
/// little of it fits), then left out, then the separators tighten, then the
/// time of day goes (the date stays), and only then is the name cut. The
/// score and the date always stay whole.
std::string fit_list_row(const ListRow& row, int room, const TextWidth& width, const CutText& cut);

/// "{name} — {rubric}".
std::string detail_header(const HistoryEntry& entry);

/// "{n} pages" for more than one page, else "".
std::string pages_line(std::size_t existing_pages);

/// The side of the square each thumbnail fits into.
int thumbnail_box(std::size_t existing_pages);

/// "Regraded {n} time(s) — earlier scores".
std::string earlier_scores_heading(std::size_t count);

struct CriterionLine {
  std::string name;
  std::string points;  // "{awarded} / {max}", 0 for an absent value
  std::string feedback;
};

struct HistoryDetail {
  std::string entry_id;
  std::string header;
  std::vector<std::string> pages;  // every page path the entry names
  std::string score_line;          // "Total: 17 / 20  (85.0%)  —  B"
  std::string earlier_heading;     // "" without earlier scores
  std::vector<std::string> earlier_lines;
  std::vector<CriterionLine> criteria;
  std::string overall_feedback;
  std::string flags;
  std::string transcription;
  bool transcription_edited = false;
};

/// Everything the detail panel shows of `entry`; `scale` labels the percentage.
HistoryDetail history_detail(const HistoryEntry& entry, const GradeScale& scale);

/// "{student}.docx" with spaces turned to underscores ("report" without a name).
std::string export_file_name(const HistoryEntry& entry);

/// "Report saved to {path}".
std::string export_done_text(const std::string& path);

}  // namespace penrova::history_view
