// One queued paper as stored in capture_queue.json. The type owns the member
// names, their defaults and the older single-page form; the document keeps
// members this version doesn't know and the order they were written in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penrova/foundation/json_io.h"
#include "penrova/storage/answer_key.h"
#include "penrova/storage/grading_result.h"
#include "penrova/storage/paper_record.h"
#include "penrova/storage/paper_settings.h"
#include "penrova/storage/rubric.h"

namespace penrova {

enum class QueueStatus { pending, grading, done, error };

inline constexpr QueueStatus ALL_QUEUE_STATUSES[] = {QueueStatus::pending, QueueStatus::grading, QueueStatus::done,
                                                     QueueStatus::error};

/// The stored word: "pending", "grading", "done", "error".
std::string_view queue_status_text(QueueStatus status);
/// The status a stored word names; nullopt for any other text.
std::optional<QueueStatus> queue_status_from_text(std::string_view text);

/// What reading the name and class off page 1 found (the queue copies it
/// from the roster match).
struct DetectedIdentity {
  std::string raw_name;
  bool matched = false;
  std::vector<std::string> ambiguous_classes;
  std::vector<std::string> ambiguous_students;
  std::string raw_class;
  bool class_from_page = false;
  bool nearest_guess = false;
  double nearest_score = 0.0;
};

class QueueItem : public PaperRecord {
 public:
  /// An empty item (no members at all).
  QueueItem() = default;
  /// A stored item; a document that is not an object counts as empty.
  explicit QueueItem(Json document);
  /// A new pending item with every member written at enqueue, in the stored
  /// order, holding its default; the setters then fill them in place.
  static QueueItem pending(const std::string& id, const std::string& created_at);

  std::string id() const;
  /// The paper's settings, read from and written to the members they are
  /// stored in (target, student, class, assignment, weight category, the
  /// options); each member keeps its place in the document.
  PaperSettings settings() const;
  void set_settings(const PaperSettings& settings);
  void set_pages(const std::vector<std::string>& pages);
  std::optional<Rubric> rubric() const;  // nullopt when null or absent
  void set_rubric(const std::optional<Rubric>& rubric);
  std::optional<AnswerKey> answer_key() const;
  void set_answer_key(const std::optional<AnswerKey>& answer_key);
  bool auto_detect_name() const;  // false when absent
  void set_auto_detect_name(bool on);
  bool handwritten_only() const;  // false when absent
  void set_handwritten_only(bool on);
  std::string source_text() const;
  void set_source_text(const std::string& text);
  std::string batch_id() const;
  void set_batch_id(const std::string& id);
  std::string source_name() const;
  void set_source_name(const std::string& name);
  bool skip_gradebook() const;  // false when absent
  void set_skip_gradebook(bool on);
  /// Which paper of its upload this is (0 for the first); nullopt when absent.
  /// Only written when set, so items queued without it keep their form.
  std::optional<int> batch_position() const;
  void set_batch_position(int position);

  /// nullopt when the stored word is none of the four.
  std::optional<QueueStatus> status() const;
  /// The stored word as it is, also when it is none of the four.
  std::string status_text() const;
  bool is_unfinished() const;  // pending or grading
  void set_status(QueueStatus status);

  std::optional<GradingResult> result() const;  // nullopt when null or absent
  void set_result(const std::optional<GradingResult>& result);
  std::string error() const;  // "" when null or absent
  void set_error(const std::optional<std::string>& message);
  std::string created_at() const;

  std::string history_entry_id() const;
  void set_history_entry_id(const std::string& id);
  std::string regrade_entry_id() const;
  void set_regrade_entry_id(const std::string& id);
  /// The `timestamp` of the entry this item is writing, set just before the
  /// entry is saved: an entry found with it on a later run was written by
  /// this same grading, cut short before the item could record it as done.
  std::string saving_entry_timestamp() const;
  void set_saving_entry_timestamp(const std::string& timestamp);
  void clear_saving_entry_timestamp();

  std::optional<int> retry_attempt() const;  // only while a retry waits or runs
  std::string retry_note() const;
  void set_retry(int attempt, const std::string& note);
  bool has_retry() const;
  void clear_retry();

  /// `detected_name_raw` ("" until a name was read off the page).
  std::string detected_name_raw() const;
  DetectedIdentity detected() const;
  void set_detected(const DetectedIdentity& detected);

  bool operator==(const QueueItem& other) const = default;
};

}  // namespace penrova
