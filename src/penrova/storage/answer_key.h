// The answer-key record and its questions, with the defaults older files lack.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "penrova/storage/json_record.h"

namespace penrova {

inline constexpr double DEFAULT_QUESTION_POINTS = 1.0;

/// How a question's answer is judged: the same word or term, or the same meaning.
enum class MatchStrategy { exact, idea };

/// The stored word: "exact" or "idea".
std::string_view match_strategy_text(MatchStrategy strategy);
/// "exact" gives exact; anything else, absent and empty included, the default "idea".
MatchStrategy match_strategy_from_text(std::string_view text);

/// One question of an answer key.
class Question : public JsonDocument {
 public:
  Question() = default;
  explicit Question(Json doc) : JsonDocument(std::move(doc)) {}

  bool has_number() const;     // the member is there at all
  std::string number() const;  // "" when absent
  std::string answer() const;
  /// The stored `max_points`, or 1.0 when absent, zero or not a number.
  double max_points() const;
  std::string section() const;
  /// The stored identifier ("short_answer" when absent or empty); identifiers
  /// this version does not know are kept and shown as they are.
  std::string type() const;
  MatchStrategy match_strategy() const;
  std::string answer_text() const;
  std::string work_shown() const;
  /// Whether the question was read or guessed and wants the teacher's look.
  bool needs_review() const;

  // Members are written in the order first set, so callers set them in the
  // order the file lists them.
  void set_number(const std::string& number);
  void set_answer(const std::string& answer);
  void set_max_points(double points);
  void set_section(const std::string& section);
  void set_type(std::string_view type);
  void set_match_strategy(MatchStrategy strategy);
  void set_needs_review(bool needs_review);
  void set_answer_text(const std::string& answer_text);
  void set_work_shown(const std::string& work_shown);
};

class AnswerKey : public JsonRecord {
 public:
  AnswerKey() = default;
  /// Implicit: answer keys also travel as copies inside queue items and grading requests.
  AnswerKey(Json doc) : JsonRecord(std::move(doc)) {}  // NOLINT(google-explicit-constructor)

  std::string name() const;
  void set_name(const std::string& name);
  /// The question objects (non-objects skipped); empty when absent.
  std::vector<Question> questions() const;
  void set_questions(const std::vector<Question>& questions);
  double min_grade_pct() const;
  void set_min_grade_pct(double pct);
  std::string exam_document_text() const;
  std::string exam_document_filename() const;
  void set_exam_document(const std::string& text, const std::string& filename);
  /// The blank test a generated key came from; "" when it was not generated.
  std::string source_test_path() const;
  void set_source_test_path(const std::string& path);
  /// A key not saved yet: `id` null until the store gives it one.
  void clear_id() { member("id") = nullptr; }
};

/// Lower-cased, keeping only a-z and 0-9: "3b", " 3B " and "3-b" are one
/// question, "Q3b." folds to "q3b".
std::string normalize_question_number(const std::string& number);

}  // namespace penrova
