// The main window's page navigation state: the current page and a short
// history of pages to go back to. GUI-free so the rules are tested alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace penrova {

class BackHistory {
 public:
  static constexpr std::size_t MAX_ENTRIES = 20;

  /// Makes `key` current. When `remember` is set and another page was current,
  /// that page is pushed (oldest entries dropped beyond MAX_ENTRIES).
  void navigate(const std::string& key, bool remember = true);

  /// Pops the most recent entry and makes it current; nullopt when empty.
  std::optional<std::string> back();

  const std::string& current() const { return current_; }
  /// Page keys, most recent last.
  const std::vector<std::string>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  /// The most recent entry ("" when empty).
  std::string top() const { return entries_.empty() ? std::string() : entries_.back(); }

 private:
  std::string current_;
  std::vector<std::string> entries_;
};

}  // namespace penrova
