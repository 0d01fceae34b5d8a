// Patterns over UTF-8 text in which \s, \d, \w and \b mean their Unicode
// classes (PCRE2 with UTF and UCP): a full-width digit is a digit, an
// ideographic space is white space. Named groups, optional case folding.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace penrova {

class UnicodeRegex {
 public:
  enum class Case { sensitive, insensitive };

  /// One successful match: the whole match and every group, by number or name.
  class Match {
   public:
    /// Group `number` (0 is the whole match); empty when it did not take part.
    std::string group(std::size_t number) const;
    std::string group(std::string_view name) const;
    /// Byte offsets of the whole match in the subject: [begin, end).
    std::size_t begin() const { return begin_; }
    std::size_t end() const { return end_; }

   private:
    friend class UnicodeRegex;
    std::vector<std::optional<std::string>> groups_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::shared_ptr<const void> code_;  // keeps the compiled pattern alive for name lookups
  };

  /// Compiles `pattern`. Throws std::invalid_argument naming the fault.
  explicit UnicodeRegex(std::string_view pattern, Case letter_case = Case::sensitive);

  /// The first match anywhere in `subject`.
  std::optional<Match> search(std::string_view subject) const;
  /// The first match starting at byte `start` or later; the text before
  /// `start` still counts for ^, \b and look-behinds.
  std::optional<Match> search(std::string_view subject, std::size_t start) const;
  /// A match of the whole of `subject`.
  std::optional<Match> full_match(std::string_view subject) const;

 private:
  std::optional<Match> run(std::string_view subject, bool whole, std::size_t start = 0) const;
  std::shared_ptr<const void> code_;
};

}  // namespace penrova
