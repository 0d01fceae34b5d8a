/*
 * Builds the History page's texts from an entry, without changing the entry. Small helpers turn
 * stored JSON values, which may be text, numbers or null, into readable strings, and list_row()
 * and history_detail() assemble the larger pieces. fit_list_row() tries ever shorter forms of a
 * row, using measuring and cutting functions its caller supplies, so no font is needed here.
 */
#include "penrova/history/detail_view.h"

#include <algorithm>
#include <utility>

#include "penrova/foundation/numbers.h"
#include "penrova/reports/format_date.h"
#include "penrova/reports/report_export.h"
#include "penrova/storage/history_reading.h"

namespace penrova::history_view {

namespace {

// A stored value as the teacher reads it: text as it is, a number as stored.
std::string value_text(const Json& value) {
  // Text must be taken out before dump() is reached, since dump() would put it in quotes. Arrays
  // and objects do fall through to dump() and appear as JSON.
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return format_json_number(value);
  if (value.is_null()) return {};
  if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
  return value.dump();
}

std::string or_text(const Json& value, const char* absent) {
  // Only null gets the replacement; a stored empty string stays empty.
  return value.is_null() ? std::string(absent) : value_text(value);
}

std::string totals(const GradingResult& result, const char* separator) {
  return format_score(result.total_awarded()) + separator + format_score(result.total_possible());
}

std::string earlier_line(const EarlierResult& earlier) {
  std::string line = totals(earlier.result, " / ");
  if (!earlier.timestamp.empty()) {
    std::string when = earlier.timestamp;
    // "2025-10-13T14:05" becomes "2025-10-13 14:05".
    std::replace(when.begin(), when.end(), 'T', ' ');
    line += "   \u00b7   " + when;
  }
  return line;
}

}  // namespace

std::string display_name(const HistoryEntry& entry) {
  const std::string name = entry.student_name();
  return name.empty() ? "(no name)" : name;
}

ListRow list_row(const HistoryEntry& entry) {
  // The values must follow the order of ListRow's fields; all four are strings, so a swap would
  // still compile.
  return {display_name(entry), entry.rubric_name(), totals(entry.result(), "/"), format_minute(entry.timestamp())};
}

std::string list_row_text(const ListRow& row, const std::string& rubric) {
  // A paper graded without a rubric shows no empty place for one.
  std::string text = row.name + "  \u00b7  " + (rubric.empty() ? std::string() : rubric + "  \u00b7  ") + row.score;
  if (!row.when.empty()) text += "  \u00b7  " + row.when;
  return text;
}

std::string list_row_text(const HistoryEntry& entry) {
  const ListRow row = list_row(entry);
  return list_row_text(row, row.rubric);
}

std::string fit_list_row(const ListRow& row, int room, const TextWidth& width, const CutText& cut) {
  const std::string whole = list_row_text(row, row.rubric);
  if (width(whole) <= room) return whole;
  // The room for the rubric is found by measuring the row with only an ellipsis in its place and
  // adding the ellipsis back. With a room of 40 and such a row 31 wide, the ellipsis being 1, the
  // rubric may take 10.
  const std::string ellipsis = "\u2026";
  // The rubric gets whatever the rest leaves, while a little of it still shows.
  const int rubric_room = room - width(list_row_text(row, ellipsis)) + width(ellipsis);
  // "ab" is only a sample width: when fewer than about two letters and the ellipsis would fit, the
  // rubric is dropped instead of cut.
  if (!row.rubric.empty() && rubric_room >= width("ab" + ellipsis))
    return list_row_text(row, cut(row.rubric, rubric_room));
  // Without the rubric: "name · score · date time", tighter each step.
  const auto joined = [&row](const std::string& sep, const std::string& when, const std::string& name) {
    return name + sep + row.score + (when.empty() ? std::string() : sep + when);
  };
  const std::string wide = "  \u00b7  ";
  const std::string tight = " \u00b7 ";
  // Keeps what stands before the first space, "2025-10-13" out of "2025-10-13 14:05". Without a
  // space the whole text is kept, so an empty time stays empty.
  const std::string day = row.when.substr(0, row.when.find(' '));
  // Ordered from the least loss to the most; the first form that fits is returned.
  for (const auto& [sep, when] : {std::pair{wide, row.when}, std::pair{tight, row.when}, std::pair{tight, day}}) {
    const std::string text = joined(sep, when, row.name);
    if (width(text) <= room) return text;
  }
  // Last, the name gives way: the score and the day tell papers apart.
  const int name_room = std::max(0, room - width(joined(tight, day, std::string())));
  // The name's room is never below 0. The score and the day are not cut, so in a very narrow room
  // the row can still be wider than `room`.
  return joined(tight, day, cut(row.name, name_room));
}

std::string detail_header(const HistoryEntry& entry) { return display_name(entry) + " \u2014 " + entry.rubric_name(); }

std::string pages_line(std::size_t existing_pages) {
  return existing_pages > 1 ? std::to_string(existing_pages) + " pages" : std::string();
}

// An entry without pages is treated like one with a single page.
int thumbnail_box(std::size_t existing_pages) { return existing_pages > 1 ? MULTI_PAGE_BOX : SINGLE_PAGE_BOX; }

std::string earlier_scores_heading(std::size_t count) {
  return "Regraded " + std::to_string(count) + (count == 1 ? " time" : " times") + " \u2014 earlier scores";
}

HistoryDetail history_detail(const HistoryEntry& entry, const GradeScale& scale) {
  const GradingResult result = entry.result();
  HistoryDetail detail;
  detail.entry_id = entry.id();
  detail.header = detail_header(entry);
  detail.pages = entry.pages();
  detail.score_line = score_line_text(result, scale);
  const std::vector<EarlierResult> earlier = earlier_results(entry);
  // Without earlier results the heading and the lines both stay empty.
  if (!earlier.empty()) {
    detail.earlier_heading = earlier_scores_heading(earlier.size());
    for (const EarlierResult& item : earlier) detail.earlier_lines.push_back(earlier_line(item));
  }
  for (const CriterionScore& c : result.criterion_scores()) {
    // Missing points read as 0 here, so a criterion worth 5 without an award shows "0 / 5".
    detail.criteria.push_back({value_text(c.name), or_text(c.points_awarded, "0") + " / " + or_text(c.max_points, "0"),
                               value_text(c.feedback)});
  }
  detail.overall_feedback = result.overall_feedback();
  detail.flags = result.flags();
  detail.transcription = result.transcription();
  detail.transcription_edited = entry.transcription_edited_by_teacher();
  return detail;
}

std::string export_file_name(const HistoryEntry& entry) {
  std::string name = entry.student_name();
  // The fallback is set before the extension is added, so the offered name is never just ".docx".
  if (name.empty()) name = "report";
  std::replace(name.begin(), name.end(), ' ', '_');
  return name + ".docx";
}

std::string export_done_text(const std::string& path) { return "Report saved to " + path; }

}  // namespace penrova::history_view
