// One graded paper as stored in history/{id}.json. The type owns the member
// names, their defaults and the older single-page form; the document keeps
// members this version doesn't know and the order they were written in, so
// an entry read and saved again is written byte for byte as it was.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "penrova/foundation/json_io.h"
#include "penrova/storage/grading_result.h"
#include "penrova/storage/paper_record.h"

namespace penrova {

/// Earlier results an entry keeps when its paper is graded again.
inline constexpr std::size_t MAX_PREVIOUS_RESULTS = 5;

class HistoryEntry : public PaperRecord {
 public:
  /// An empty entry (no members at all).
  HistoryEntry() = default;
  /// A stored entry; a document that is not an object counts as empty.
  explicit HistoryEntry(Json document);
  /// The entry of a graded paper with every member written for one, in the
  /// stored order, holding its default; the setters then fill them in place.
  static HistoryEntry graded_paper();
  /// A score typed into the gradebook: `source` "manual", no rubric and no
  /// pages, a result holding only the two totals, empty feedback and no criteria.
  static HistoryEntry manual_score(const std::string& student_name, const std::string& class_id,
                                   const std::string& class_name, const std::string& assignment_name,
                                   const std::string& weight_category, const std::string& timestamp, double awarded,
                                   double possible);

  std::string id() const;  // "" until first saved
  void set_id(const std::string& id);

  bool gradebook_excluded() const;  // false when absent
  void set_gradebook_excluded(bool excluded);
  std::string rubric_name() const;
  void set_rubric_name(const std::string& name);
  std::string rubric_id() const;
  void set_rubric_id(const std::string& id);
  std::string answer_key_id() const;
  void set_answer_key_id(const std::string& id);
  /// Writes both `image_path` (the first page, "" without pages) and `image_paths`.
  void set_pages(const std::vector<std::string>& pages);
  bool has_result() const;       // present and not null
  GradingResult result() const;  // empty when absent
  /// The result's totals as stored (null when absent), read in place: the
  /// gradebook reads them for every cell and needs no copy of the result.
  const Json& total_awarded() const;
  const Json& total_possible() const;
  void set_result(const GradingResult& result);
  std::string timestamp() const;
  void set_timestamp(const std::string& timestamp);
  bool handwritten_only() const;  // true when absent (older entries)
  void set_handwritten_only(bool on);
  std::string source() const;  // "manual" for a score typed into the gradebook

  /// The teacher's own total for the paper, kept beside the model's result
  /// (never replacing it); nullopt when none was recorded.
  std::optional<double> teacher_score() const;
  /// Records it; nullopt removes the member.
  void set_teacher_score(std::optional<double> score);

  /// The earlier results, oldest first (empty when absent).
  Json previous_results() const;
  int regraded_count() const;
  /// For a paper graded again: the replaced entry's `previous_results` plus
  /// its own result and timestamp, the last MAX_PREVIOUS_RESULTS of them,
  /// with `regraded_count` set to how many were kept. The teacher's own score
  /// is about the paper, not the grading, so it is kept too.
  void carry_results_of(const HistoryEntry& replaced);
  /// For a grading taken up again after it was cut short: `replaced` was
  /// written by this same grading, so only what it carried is kept (its
  /// earlier results and the teacher's score).
  void keep_previous_results_of(const HistoryEntry& replaced);

  bool operator==(const HistoryEntry& other) const = default;

 private:
  void set_previous_results(Json results);
};

}  // namespace penrova
