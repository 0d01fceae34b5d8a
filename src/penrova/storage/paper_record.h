// What a queue item and a history entry both say about a paper, read from and
// written to the one JSON document each of them wraps.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "penrova/foundation/json_io.h"

namespace penrova {

class PaperRecord {
 public:
  const Json& document() const { return doc_; }

  /// `image_paths`, or a lone `image_path` as one page, or none.
  std::vector<std::string> pages() const;
  std::string student_name() const;
  void set_student_name(const std::string& name);
  std::optional<std::string> class_id() const;  // nullopt when null, absent or not text
  void set_class_id(const std::optional<std::string>& class_id);
  std::string class_name() const;
  void set_class_name(const std::string& name);
  std::string assignment_name() const;
  void set_assignment_name(const std::string& name);
  std::string weight_category() const;
  void set_weight_category(const std::string& category);
  bool corrections() const;  // true when absent
  void set_corrections(bool on);
  /// Whether the paper was graded from a transcription the teacher corrected
  /// (false when absent). Only written when set, so other records keep their bytes.
  bool transcription_edited_by_teacher() const;
  void set_transcription_edited_by_teacher(bool on);

  bool operator==(const PaperRecord& other) const = default;

 protected:
  PaperRecord() = default;
  /// A document that is not an object counts as empty.
  explicit PaperRecord(Json document) : doc_(document.is_object() ? std::move(document) : Json::object()) {}

  Json doc_ = Json::object();
};

}  // namespace penrova
