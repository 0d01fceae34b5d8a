// The rubric record and its criteria, with the defaults older files lack.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "penrova/storage/json_record.h"

namespace penrova {

inline constexpr double DEFAULT_CRITERION_POINTS = 10.0;  // a new editor row
inline constexpr int MAX_RUBRIC_PAGES = 12;

/// One criterion of a rubric.
class Criterion : public JsonDocument {
 public:
  Criterion() = default;
  explicit Criterion(Json doc) : JsonDocument(std::move(doc)) {}
  /// A criterion holding exactly these four members, in the stored order.
  Criterion(const std::string& name, Json max_points, const std::string& description, int page);

  std::string name() const;  // "" when absent
  /// Points as a real (absent, null or not a number: 0).
  double max_points() const;
  /// Points as stored (10 stays 10, 10.0 stays 10.0); null when absent.
  const Json& stored_max_points() const;
  std::string description() const;
  /// 0 = any page; an absent, null, zero or non-integer page also gives 0.
  int page() const;
};

class Rubric : public JsonRecord {
 public:
  Rubric() = default;
  /// Implicit: rubrics also travel as copies inside queue items and grading requests.
  Rubric(Json doc) : JsonRecord(std::move(doc)) {}  // NOLINT(google-explicit-constructor)

  std::string name() const;  // "" when absent
  void set_name(const std::string& name);
  /// The criterion objects (non-objects skipped); empty when absent.
  std::vector<Criterion> criteria() const;
  void set_criteria(const std::vector<Criterion>& criteria);
  double min_grade_pct() const;  // 0 = no floor
  void set_min_grade_pct(double pct);
  bool per_page_scoring() const;  // false when absent
  void set_per_page_scoring(bool on);
  /// The stored `page_points` values as they are (not every one need be a number); [] when absent.
  Json page_points_list() const;
  void set_page_points(const std::vector<double>& points);
  std::optional<double> total_points_override() const;  // set, numeric, non-zero
  /// Null while the total follows the pages' sum.
  void set_total_points_override(std::optional<double> total);
  std::string exam_document_text() const;
  std::string exam_document_filename() const;
  void set_exam_document(const std::string& text, const std::string& filename);
  /// A rubric not saved yet: `id` null until the store gives it one.
  void clear_id() { member("id") = nullptr; }
};

}  // namespace penrova
